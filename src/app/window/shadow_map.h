#pragma once

#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"

namespace app {

class GlProgram;
struct GpuMesh;

/// The sun's shadow: a square depth map of the shadow casters in a box around the camera,
/// seen along the sun's direction, that the lit shaders compare against with filtering.
/// Every caster goes through `draw_caster` between `begin` and `end`; a mesh kind with a
/// vertex shader of its own (a skinned one, say) draws with its own program linked with
/// shadow_fragment_source(), using `view_projection()` as its u_view_projection, between
/// the same two calls. Needs the GL context for its life.
class ShadowMap {
public:
    /// A map of `size` × `size` texels. Null with `error` filled when GL refuses it.
    [[nodiscard]] static std::unique_ptr<ShadowMap> create(int size, std::string& error);
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    /// Places the box: `radius` metres round a point ahead of `eye` along `forward`, seen
    /// along `sun_direction` (the way the light travels). The box moves in whole texels so
    /// that shadow edges hold still while the camera moves.
    void fit(const engine::vec3& sun_direction, const engine::vec3& eye, const engine::vec3& forward, float radius);
    /// World to the map's clip space.
    [[nodiscard]] const glm::mat4& view_projection() const { return view_projection_; }
    /// World to the map's texture coordinates and depth (0..1), for the lit shaders.
    [[nodiscard]] glm::mat4 texture_matrix() const;
    /// Whether a sphere may cast into the box (casters outside it are skipped).
    [[nodiscard]] bool covers(const engine::vec3& centre, float radius) const;

    /// Makes the map the target, clears it and binds the caster program.
    void begin();
    /// Draws one caster with the caster program: the way every mesh the scene pass draws
    /// gets into the shadow.
    void draw_caster(const GpuMesh& gpu, const glm::mat4& model) const;
    /// Back to the framebuffer `previous` at `width` × `height`.
    void end(unsigned previous, int width, int height) const;

    [[nodiscard]] unsigned texture() const { return texture_; }
    [[nodiscard]] int size() const { return size_; }

private:
    ShadowMap() = default;
    std::unique_ptr<GlProgram> casters_;
    unsigned fbo_ = 0, texture_ = 0;
    int size_ = 0;
    float radius_ = 1.0f;
    engine::vec3 centre_{0.0f};
    glm::mat4 view_{1.0f};
    glm::mat4 view_projection_{1.0f};
};

}  // namespace app
