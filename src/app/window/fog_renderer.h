#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"

namespace app {

class GlProgram;
struct GpuMesh;

/// Draws fog volumes (meshes of the "volumetric_fog" material): a ray march through each
/// volume's box that stops at the scene, read from a copy of the depth buffer taken once
/// per view after the opaque pass. Needs the GL context for its life.
class FogRenderer {
public:
    using TextureId = std::function<unsigned(const std::shared_ptr<engine::Texture>&)>;

    /// Null with `error` filled when the shader fails.
    [[nodiscard]] static std::unique_ptr<FogRenderer> create(TextureId texture_id, std::string& error);
    ~FogRenderer();
    FogRenderer(const FogRenderer&) = delete;
    FogRenderer& operator=(const FogRenderer&) = delete;

    /// A new view begins: the depth copy of the last one is stale.
    void begin_view(const engine::ViewSnapshot& view) {
        view_ = view;
        depth_ready_ = false;
    }
    /// Blends one volume over the bound framebuffer; leaves the transparent pass's state.
    void draw(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material);

private:
    FogRenderer() = default;
    /// Copies the bound framebuffer's depth into a texture; false when it cannot be read.
    bool capture_depth();

    std::unique_ptr<GlProgram> program_;
    TextureId texture_id_;
    engine::ViewSnapshot view_;
    bool depth_ready_ = false;
    bool depth_usable_ = false;
    unsigned depth_texture_ = 0, depth_fbo_ = 0;
    int depth_width_ = 0, depth_height_ = 0;
    int depth_format_ = 0;
    int viewport_[4] = {};
};

}  // namespace app
