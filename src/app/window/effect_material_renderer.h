#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"

namespace app {

class FogRenderer;
class GlProgram;
class RenderTargetRenderer;
struct GpuMesh;

/// Draws the scene materials whose shaders are effects rather than the plain lit surface:
/// "reflective" (mirrors "_CubeHDR" and "_CubeBlurHDR"), "car_paint" (two tones under a
/// clear coat mirroring "_Cube"), "illumination" (glows by "_IllumColor" × "_IllumAmount"),
/// "cubemap_cube" (a reflection probe's re-projecting cube) and "volumetric_fog" volumes.
/// Needs the GL context for its life.
class EffectMaterialRenderer {
public:
    using TextureId = std::function<unsigned(const std::shared_ptr<engine::Texture>&)>;

    /// Null with `error` filled when a shader fails.
    [[nodiscard]] static std::unique_ptr<EffectMaterialRenderer> create(RenderTargetRenderer& targets,
                                                                        TextureId texture_id, std::string& error);
    ~EffectMaterialRenderer();
    EffectMaterialRenderer(const EffectMaterialRenderer&) = delete;
    EffectMaterialRenderer& operator=(const EffectMaterialRenderer&) = delete;

    /// Whether this renderer draws meshes of `material` instead of the lit shader.
    [[nodiscard]] static bool draws(const engine::Material& material);
    /// Drawn with the see-through meshes, after everything opaque.
    [[nodiscard]] static bool see_through(const engine::Material& material);

    /// A new view begins: its camera, lights and the global cubemaps.
    void begin_view(const engine::Graphics& graphics, const engine::ViewSnapshot& view);
    /// Draws one mesh; the caller's program is no longer bound afterwards.
    void draw(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material);

private:
    struct Sun {
        engine::vec3 ambient{0.2f};
        engine::vec3 direction{0.0f, -1.0f, 0.0f};
        engine::vec3 color{0.85f};
    };
    explicit EffectMaterialRenderer(RenderTargetRenderer& targets);
    [[nodiscard]] static Sun sun_of(const engine::Graphics& graphics);
    void set_common(const GlProgram& program, const glm::mat4& model, const engine::Material& material) const;

    RenderTargetRenderer& targets_;
    std::unique_ptr<GlProgram> reflective_, car_paint_, illumination_, cube_;
    std::unique_ptr<FogRenderer> fog_;
    engine::ViewSnapshot view_;
    Sun sun_;
    unsigned cube_ldr_ = 0, cube_hdr_ = 0, cube_blur_ = 0;
};

}  // namespace app
