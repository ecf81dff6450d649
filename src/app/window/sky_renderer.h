#pragma once

#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"

namespace engine {
class Material;
}

namespace app {

class GlProgram;

/// What the sky takes from the rest of the frame.
struct SkyFrame {
    /// The renderer's tiling noise the clouds are made of (bound to texture unit 1).
    unsigned detail_texture = 0;
    /// Seconds; the clouds drift with it.
    float time = 0.0f;
    /// The scene's fog (0 none), which the sky takes on toward the horizon.
    int fog_mode = 0;
    engine::vec3 fog_color{0.0f};
};

/// The sky of a camera with the skybox clear mode: a gradient from the material's
/// "_GroundColor" below the horizon to its "_SkyTint" above, with a sun disc toward
/// "_SunDirection" (a vector to the sun) of angular radius "_SunSize" (radians), a drifting
/// cloud layer covering about "_CloudCover" (0..1) of it, and the fog's colour at the
/// horizon. Needs the GL context for its life.
class SkyRenderer {
public:
    /// Null with `error` filled when its shaders fail.
    [[nodiscard]] static std::unique_ptr<SkyRenderer> create(std::string& error);
    ~SkyRenderer();

    /// Draws the sky seen through `view_projection` on the far plane, under the depth test the
    /// caller set: where nothing nearer was drawn.
    void draw(const engine::Material& sky, const glm::mat4& view_projection, const SkyFrame& frame) const;

private:
    SkyRenderer() = default;
    std::unique_ptr<GlProgram> program_;
    unsigned vao_ = 0;
};

}  // namespace app
