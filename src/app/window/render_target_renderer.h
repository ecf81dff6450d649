#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/window/probe_kernel.h"
#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"

namespace app {

class ProbeFaceRenderer;
class ProbePasses;
enum class ProbePassMode;

/// What the current GL context's driver can do: its shader level (GL 4 as 50, GL 3.3 as
/// 40, GL ES 3 as 35), render targets, and half-float targets (GL ES needs an extension).
[[nodiscard]] engine::GraphicsCapabilities driver_capabilities();

/// GL textures and framebuffers for the engine's render targets (flat and cube), and the
/// drawing of the rendering model's render requests into them: camera renders, cube-face
/// renders with their overlay quads, and material passes over a target (encode, copy,
/// blur, shadow); a reflection probe's face chains go to ProbeFaceRenderer, which draws a
/// frame's faces together. Frame phase 10, before the cameras that draw to the screen. Needs
/// the GL context for its life.
class RenderTargetRenderer {
public:
    /// Draws the scene as a camera saw it into whatever framebuffer is bound.
    using DrawScene = std::function<void(const engine::ViewSnapshot&)>;
    /// Draws a camera's view into the bound framebuffer's viewport for a target `width`
    /// pixels across: a new depth (within the scissor box when one is on), then the scene
    /// culled to what so many pixels show.
    using DrawView = std::function<void(const engine::ViewSnapshot&, int width)>;

    /// Null with `error` filled ("WINDOW: ...") when a pass shader fails.
    [[nodiscard]] static std::unique_ptr<RenderTargetRenderer> create(std::string& error);
    ~RenderTargetRenderer();
    RenderTargetRenderer(const RenderTargetRenderer&) = delete;
    RenderTargetRenderer& operator=(const RenderTargetRenderer&) = delete;

    /// The frame's render requests in order, then every enabled camera with a target
    /// texture; leaves the framebuffer and viewport bound as it found them.
    void render(const engine::Graphics& graphics, const DrawScene& draw_scene);
    /// The GL texture of a target (a cube map for a cube target), made on first use and
    /// black until drawn into.
    [[nodiscard]] unsigned texture(const std::shared_ptr<engine::RenderTexture>& target);
    /// A cube map of a global shader texture by name, else a black one.
    [[nodiscard]] unsigned global_cube(const engine::Graphics& graphics, std::string_view name);
    /// Frees the GL objects of targets nobody holds any more. Once a frame.
    void collect();
    /// A 2D texture as a flat target of `format` gets one, filtered and clamped at its edges;
    /// its pixels undefined. Leaves it bound.
    [[nodiscard]] static unsigned make_texture(int width, int height, engine::RenderTextureFormat format);

private:
    struct Target {
        std::weak_ptr<const engine::RenderTexture> owner;
        int width = 0, height = 0;
        bool cube = false;
        unsigned color = 0, depth = 0, fbo = 0;
        /// Flat targets: where a pass over the target itself draws; the two then swap.
        unsigned twin = 0, twin_fbo = 0;
    };
    /// A texture a pass reads and its size.
    struct Source {
        unsigned texture = 0;
        int width = 0, height = 0;
    };
    RenderTargetRenderer() = default;
    Target& target_of(const std::shared_ptr<engine::RenderTexture>& texture);
    void make(Target& t, const engine::RenderTexture& texture);
    static void release(Target& t);
    void bind_flat(Target& t);
    void bind_face(Target& t, int face);
    void draw_request(const engine::RenderRequest& request, const DrawScene& draw_scene);
    void draw_camera(const engine::RenderRequest& request, const DrawScene& draw_scene);
    static void draw_target_view(const engine::ViewSnapshot& camera, int width, const DrawScene& draw_scene);
    void draw_cube_faces(const engine::RenderRequest& request, const DrawScene& draw_scene);
    void draw_blit(const engine::RenderRequest& request);
    void draw_overlay(const engine::ScreenQuad& quad, bool into_cube_face);
    /// Runs `material`'s pass over the bound target, reading `source`.
    void draw_pass(const engine::Material& material, int pass, const Source& source, float inset, bool flip_v);
    [[nodiscard]] static ProbePassMode mode_of(const engine::Material& material);
    /// The texture a pass reads as "_MainTex".
    [[nodiscard]] Source readable(const std::shared_ptr<engine::RenderTexture>& source);
    void make_twin(Target& t, const engine::RenderTexture& texture);

    std::unique_ptr<ProbePasses> passes_;
    ProbeKernel kernel_;
    std::unique_ptr<ProbeFaceRenderer> faces_;
    std::unordered_map<const engine::RenderTexture*, Target> targets_;
    unsigned black_cube_ = 0;
};

}  // namespace app
