#pragma once

#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

namespace engine {
class Material;
}

namespace app {

class GlProgram;

/// The sky of a camera with the skybox clear mode: a gradient from the material's
/// "_GroundColor" below the horizon to its "_SkyTint" above, with a sun disc toward
/// "_SunDirection" (a vector to the sun) of angular radius "_SunSize" (radians). Needs the
/// GL context for its life.
class SkyRenderer {
public:
    /// Null with `error` filled when its shaders fail.
    [[nodiscard]] static std::unique_ptr<SkyRenderer> create(std::string& error);
    ~SkyRenderer();

    /// Draws the sky seen through `view_projection` on the far plane, under the depth test the
    /// caller set: where nothing nearer was drawn.
    void draw(const engine::Material& sky, const glm::mat4& view_projection) const;

private:
    SkyRenderer() = default;
    std::unique_ptr<GlProgram> program_;
    unsigned vao_ = 0;
};

}  // namespace app
