#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"

namespace app {

class GlProgram;

/// Bends skinned meshes into world space on the GPU by transform feedback: the skinning
/// vertex stage runs once per vertex, nothing is rasterised, and its outputs land in a
/// buffer that every pass of the frame draws with the plain lit vertex stage. A model seen in
/// several views (the sun's shadow map, the camera, reflection faces) is bent once a frame,
/// not once a view. Works alike on desktop GL 3.3 and GL ES 3.0 (points drawn as arrays, the
/// one form both capture). Needs the GL context for its life.
class ModelSkinner {
public:
    /// Most joints one skin may bend with (the skinning stage's uniform rows).
    static constexpr int kMaxJoints = 48;
    /// Bytes of one bent vertex in a target buffer: world position, then world normal.
    static constexpr std::size_t kVertexBytes = 6 * sizeof(float);

    /// A run of vertices that are each pulled by the same number of joints (1 to 4), their
    /// heaviest first.
    struct Group {
        int first = 0;
        int count = 0;
        int influences = 1;
    };

    /// Null with `error` filled when the skinning program fails.
    [[nodiscard]] static std::unique_ptr<ModelSkinner> create(std::string& error);
    ~ModelSkinner();
    ModelSkinner(const ModelSkinner&) = delete;
    ModelSkinner& operator=(const ModelSkinner&) = delete;

    /// Starts a run of skin() calls: the skinning program in use, rasterising off.
    void begin() const;
    /// The joint matrices the next meshes bend with, in world space (the object's world
    /// matrix times each joint's matrix and inverse bind); at most kMaxJoints.
    void set_joints(const std::vector<glm::mat4>& joints);
    /// Bends the vertices of the vertex array `source` (positions, normals, joints and
    /// weights at the model layout's locations), group by group, into `target`: a buffer of
    /// kVertexBytes per vertex, at least as many as the groups cover.
    void skin(unsigned source, const std::vector<Group>& groups, unsigned target) const;
    /// Ends the run: rasterising on again, no vertex array bound.
    void end() const;

private:
    ModelSkinner() = default;
    std::unique_ptr<GlProgram> program_;
    /// Three rows a joint, kept between calls.
    std::vector<engine::vec4> rows_;
};

}  // namespace app
