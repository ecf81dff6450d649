#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/render/internal/camera.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/render_request.h"
#include "platform/engine/render/internal/render_texture.h"

namespace engine {

class BodyModel;
class Engine;
class Light;
class Material;
class MeshRenderer;
class Minimap;
class ParticleSystem;
class TerrainCollider;
class Texture;
class TrailRenderer;

enum class FogMode { Linear, Exponential, ExponentialSquared };

template <>
struct EnumNames<FogMode> {
    static constexpr std::array<std::string_view, 3> names{"linear", "exponential", "exponential_squared"};
};

/// Scene-wide light and fog the window applies to every draw.
struct AmbientSettings {
    Color color{0.21f, 0.23f, 0.26f, 1.0f};
    /// Multiplies `color`.
    float intensity = 1.0f;
    bool fog = false;
    Color fog_color{0.5f, 0.5f, 0.5f, 1.0f};
    FogMode fog_mode = FogMode::ExponentialSquared;
    /// For the exponential modes.
    float fog_density = 0.01f;
    /// World distances from the camera where linear fog begins and is complete.
    float fog_start = 0.0f;
    float fog_end = 300.0f;
};

/// What the graphics device can do. The window fills it from the driver; tests lower it to
/// drive the game's fallbacks.
struct GraphicsCapabilities {
    /// Shader model times ten (30, 50, ...).
    int shader_level = 50;
    bool supports_render_textures = true;
    bool supports_half_float = true;

    /// Whether a render texture of `format` can be made.
    [[nodiscard]] bool supports(RenderTextureFormat format) const;
};

/// A line the window draws for debugging, kept until game time `expires_at` (and at least
/// for the frame it was drawn in).
struct DebugRay {
    vec3 origin{0.0f};
    /// Its length is the ray's length.
    vec3 direction{0.0f};
    Color color;
    double expires_at = 0.0;
    std::uint64_t frame = 0;
};

/// A request to render the scene into faces of a cube render texture, as the camera was
/// when asked (a snapshot, so the request outlives the camera).
struct CubeFaceRequest {
    std::shared_ptr<RenderTexture> target;
    int face_mask = kAllCubeFaces;
    vec3 position{0.0f};
    float near_clip = 0.3f;
    float far_clip = 1000.0f;
    int culling_mask = kEveryLayer;
    ClearMode clear_mode = ClearMode::Skybox;
    Color background_color;
};

/// The rendering model of one engine, which the window renderer reads each frame after
/// the frame ends (phase 10) and draws without changing anything; headless it only keeps
/// state. Lists hold what the renderer draws, enabled components in creation order: they
/// join in on_enable and leave in on_disable, so the renderer never searches the scene and a
/// listed pointer is valid until the component is disabled or destroyed.
class Graphics : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Graphics;
    static constexpr int kReferenceWidth = 1280;
    static constexpr int kReferenceHeight = 720;
    /// How far the reference screen is scaled to fit whole on a `screen` of these pixels.
    [[nodiscard]] static float reference_scale(vec2 screen) {
        return std::min(screen.x / kReferenceWidth, screen.y / kReferenceHeight);
    }
    /// The tag that makes an enabled camera the main one.
    static constexpr std::string_view kMainCameraTag = "MainCamera";

    explicit Graphics(Engine& engine) : engine_(engine) {}

    /// The screen in pixels; the window sets it when its size changes. 1280×720 by default.
    [[nodiscard]] int screen_width() const { return screen_width_; }
    [[nodiscard]] int screen_height() const { return screen_height_; }
    void set_screen_size(int width, int height);

    /// The first enabled camera (creation order) tagged "MainCamera", else the first enabled
    /// camera, else null.
    [[nodiscard]] Camera* main_camera() const;
    /// Enabled cameras in drawing order: by depth, then by creation.
    [[nodiscard]] std::vector<Camera*> cameras() const;
    [[nodiscard]] const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
    [[nodiscard]] const std::vector<Light*>& lights() const { return lights_; }
    [[nodiscard]] const std::vector<ParticleSystem*>& particle_systems() const { return particle_systems_; }
    [[nodiscard]] const std::vector<TrailRenderer*>& trails() const { return trails_; }
    /// Terrains the window draws from their samples (see TerrainCollider::revision).
    [[nodiscard]] const std::vector<TerrainCollider*>& terrains() const { return terrains_; }
    /// Roots of bodies drawn from their body-part colliders (see BodyModel).
    [[nodiscard]] const std::vector<BodyModel*>& bodies() const { return bodies_; }
    /// Radars on the screen; the window draws the first.
    [[nodiscard]] const std::vector<Minimap*>& minimaps() const { return minimaps_; }

    /// The sky cameras with the skybox clear mode draw; null draws the ambient colour.
    [[nodiscard]] const std::shared_ptr<Material>& skybox() const { return skybox_; }
    void set_skybox(std::shared_ptr<Material> material) { skybox_ = std::move(material); }
    [[nodiscard]] AmbientSettings& ambient() { return ambient_; }
    [[nodiscard]] const AmbientSettings& ambient() const { return ambient_; }

    /// A texture every shader can sample by name; a null pointer removes it.
    void set_global_texture(std::string_view name, std::shared_ptr<Texture> texture);
    void set_global_texture(std::string_view name, std::shared_ptr<RenderTexture> texture);
    /// Null when unset or when the name holds the other kind.
    [[nodiscard]] std::shared_ptr<Texture> global_texture(std::string_view name) const;
    [[nodiscard]] std::shared_ptr<RenderTexture> global_render_texture(std::string_view name) const;
    [[nodiscard]] const std::map<std::string, ShaderTexture, std::less<>>& global_textures() const {
        return global_textures_;
    }

    [[nodiscard]] const GraphicsCapabilities& capabilities() const { return capabilities_; }
    void set_capabilities(const GraphicsCapabilities& capabilities) { capabilities_ = capabilities; }

    /// Draws a line from `origin` to `origin + direction` for `duration` seconds of game
    /// time (0: this frame only). Any frame phase.
    void draw_debug_ray(const vec3& origin, const vec3& direction, const Color& color = {}, double duration = 0.0);
    /// Rays still shown.
    [[nodiscard]] const std::vector<DebugRay>& debug_rays() const { return debug_rays_; }
    /// Every ray ever drawn, expired ones included.
    [[nodiscard]] std::uint64_t debug_rays_drawn() const { return debug_rays_drawn_; }

    /// Queues rendering the scene from `camera` into the faces of `cube` in `face_mask`
    /// (bits of CubeFace). Asserts that `cube` is a cube target and the mask names faces.
    /// Returns false, queueing nothing, when render textures are unsupported.
    bool request_cube_face_render(const Camera& camera, const std::shared_ptr<RenderTexture>& cube, int face_mask);
    /// Requests not yet fulfilled, oldest first.
    [[nodiscard]] const std::vector<CubeFaceRequest>& cube_face_requests() const { return cube_requests_; }
    /// Requests fulfilled so far.
    [[nodiscard]] std::uint64_t cube_face_requests_completed() const { return cube_requests_completed_; }

    /// Whether a renderer draws this engine's render targets: the window, or a headless run
    /// that takes screenshots. Off (the default), render requests are only counted as done
    /// and nothing of them is kept, so a run without a renderer pays nothing for them.
    [[nodiscard]] bool renders_targets() const { return renders_targets_; }
    void set_renders_targets(bool on) { renders_targets_ = on; }
    /// Queues rendering the scene from `camera` into its target texture, then the overlay of
    /// a CameraOverlay on the camera's object. Asserts the camera has a flat target. Returns
    /// false, queueing nothing, when render textures are unsupported.
    bool request_camera_render(const Camera& camera);
    /// Queues drawing `material` (shader pass `pass`) over all of `target`, reading `source`
    /// as "_MainTex"; `source` may be `target`. Returns false when render textures are
    /// unsupported.
    bool blit(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& target,
              const Material& material, int pass = 0);
    /// What the renderer draws into render targets after the frame that ended last, in the
    /// order it was asked for (empty unless renders_targets()).
    [[nodiscard]] const std::vector<RenderRequest>& render_requests() const { return frame_requests_; }

    /// Phase 6: advances particle systems by `delta` and records trails.
    void animate(double delta) override;
    /// Drops expired debug rays and marks the frame's cube face requests done (each target's
    /// faces rendered), emptying the queue.
    void end_frame() override;

private:
    friend class Camera;
    friend class MeshRenderer;
    friend class Light;
    friend class ParticleSystem;
    friend class TrailRenderer;
    friend class TerrainCollider;
    friend class BodyModel;
    friend class Minimap;

    void join(Camera& camera);
    void leave(Camera& camera);
    void join(MeshRenderer& renderer);
    void leave(MeshRenderer& renderer);
    void join(Light& light);
    void leave(Light& light);
    void join(ParticleSystem& system);
    void leave(ParticleSystem& system);
    void join(TrailRenderer& trail);
    void leave(TrailRenderer& trail);
    void join(TerrainCollider& terrain);
    void leave(TerrainCollider& terrain);
    void join(BodyModel& body);
    void leave(BodyModel& body);
    void join(Minimap& minimap);
    void leave(Minimap& minimap);
    void complete_cube_face_requests();
    void complete_render_requests();
    /// The overlay of the camera's object's CameraOverlay, if any.
    [[nodiscard]] static std::optional<ScreenQuad> overlay_of(const Camera& camera);

    Engine& engine_;
    int screen_width_ = kReferenceWidth;
    int screen_height_ = kReferenceHeight;
    std::vector<Camera*> cameras_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particle_systems_;
    std::vector<TrailRenderer*> trails_;
    std::vector<TerrainCollider*> terrains_;
    std::vector<BodyModel*> bodies_;
    std::vector<Minimap*> minimaps_;
    std::shared_ptr<Material> skybox_;
    AmbientSettings ambient_;
    std::map<std::string, ShaderTexture, std::less<>> global_textures_;
    GraphicsCapabilities capabilities_;
    std::vector<DebugRay> debug_rays_;
    std::uint64_t debug_rays_drawn_ = 0;
    std::vector<CubeFaceRequest> cube_requests_;
    std::uint64_t cube_requests_completed_ = 0;
    bool renders_targets_ = false;
    std::vector<RenderRequest> pending_requests_;
    std::vector<RenderRequest> frame_requests_;
};

/// Registers the rendering components (Camera, MeshRenderer, Light, ParticleSystem,
/// TrailRenderer, BodyModel, TerrainMaterial, SceneFog) and the "material" and
/// "render_texture" asset kinds. Safe to call more than once.
void register_rendering_types();

}  // namespace engine
