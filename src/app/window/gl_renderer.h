#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "app/window/frame_renderer.h"
#include "platform/engine/core/core.h"

namespace engine {
class Camera;
class Engine;
class GameObject;
class Graphics;
struct AmbientSettings;
class Light;
class Material;
class MeshRenderer;
class Texture;
class TerrainCollider;
struct Mesh;
struct ViewSnapshot;
}  // namespace engine

namespace app {

class GlProgram;
class EffectMaterialRenderer;
struct LightingFeatures;
class MeshCache;
class RenderTargetRenderer;
class ShadowMap;
class ModelRenderer;
class SkyRenderer;
struct GpuMesh;
struct GlVertex;

/// Draws one engine's world with OpenGL 3.3: for every enabled camera in depth order its
/// clear (sky, colour or depth), the mesh renderers lit by the sun (with its shadow map),
/// point lights and fog, terrains in their layered materials, the low-poly bodies built from
/// their body-part colliders and animated from their animators, particles as billboards,
/// trails and debug rays, all from the rendering model's lists. Opaque things out of view
/// are skipped and the rest drawn nearest first, so hidden pixels are not shaded. Reads the
/// scene, changes nothing (frame phase 10). Needs the GL context for its life.
class GlRenderer {
public:
    /// Null with `error` filled ("WINDOW: ...") when the shaders fail.
    [[nodiscard]] static std::unique_ptr<GlRenderer> create(std::string& error);
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    /// Renders into the bound framebuffer of `width` × `height` pixels. `real_time` (seconds)
    /// drives the walk cycles and idle sway.
    void render(const engine::Engine& engine, int width, int height, double real_time);

    /// Triangles drawn in the last render (for the frame counter).
    [[nodiscard]] std::size_t triangles_drawn() const { return triangles_; }
    /// The GL texture of an image, uploaded again when its revision changes; 0 for none.
    [[nodiscard]] unsigned texture_id(const std::shared_ptr<engine::Texture>& texture);

private:
    struct Creature {
        engine::vec3 last_position{0.0f};
        float phase = 0.0f;
        float speed = 0.0f;
        std::uint64_t seen = 0;
    };
    struct TerrainEntry {
        std::uint64_t revision = 0;
        engine::vec3 origin{0.0f};
        std::shared_ptr<const engine::Mesh> mesh;
        /// The material the mesh's layer colours came from (an edited material is not seen).
        const engine::Material* material = nullptr;
        std::uint64_t seen = 0;
    };
    /// One opaque mesh to draw this frame, in the scene pass and (when it casts) the shadow.
    struct DrawItem {
        const GpuMesh* gpu = nullptr;
        glm::mat4 model{1.0f};
        engine::vec4 color{1.0f};
        unsigned texture = 0;
        engine::vec3 centre{0.0f};
        float radius = 0.0f;
        float distance = 0.0f;
        bool casts_shadow = true;
    };
    static constexpr int kMaxPointLights = 4;
    struct NearLights {
        std::array<const engine::Light*, kMaxPointLights> lights{};
        int count = 0;
    };
    struct TextureEntry {
        std::weak_ptr<const engine::Texture> texture;
        std::uint64_t revision = 0;
        unsigned id = 0;
    };
    GlRenderer() = default;
    /// The sun, the point lights near the camera, the shadow map and the fog, into `program`.
    void setup_lights(const engine::Engine& engine, const engine::ViewSnapshot& camera, const GlProgram& program) const;
    /// The first enabled directional light, or null.
    [[nodiscard]] static const engine::Light* sun_of(const engine::Graphics& graphics);
    /// Whether the sun (or null) casts shadows into its map.
    [[nodiscard]] static bool sun_shadows(const engine::Light* sun);
    /// The enabled point and spot lights that may reach the view from `eye`, at most
    /// kMaxPointLights (the lighting shader's arrays).
    [[nodiscard]] static NearLights point_lights_near(const engine::Graphics& graphics, const engine::vec3& eye);
    /// The parts of the lighting this view's pixels need.
    [[nodiscard]] static LightingFeatures lighting_features(const engine::Engine& engine,
                                                            const engine::ViewSnapshot& camera);
    /// Fills items_ with the camera's opaque renderers and creature parts.
    void gather_opaque(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    /// Whether the renderer is drawn by this pass's meshes in this view (not as a model or a
    /// creature's posed part, not outside a render target's view).
    [[nodiscard]] bool drawn_here(const engine::MeshRenderer& renderer, const engine::ViewSnapshot& camera) const;
    /// Where the renderer is in this view: as posed when a render target's view was asked for.
    [[nodiscard]] static glm::mat4 world_of(const engine::MeshRenderer& renderer, const engine::ViewSnapshot& camera);
    /// The material's main texture, or the render target it shows; 0 for none.
    [[nodiscard]] unsigned material_texture(const engine::Material* material);
    void add_item(const GpuMesh& gpu, const glm::mat4& model, const engine::vec4& color, unsigned texture,
                  bool casts_shadow);
    /// Renders the sun's shadow map from items_ (once a frame, for the first camera drawn).
    void render_shadow_map(const engine::Engine& engine, const engine::Camera& camera, int width, int height);
    /// Every shadow caster of the frame into the bound shadow map: the one place where a mesh
    /// kind is added to the shadow pass.
    void draw_shadow_casters(const engine::Engine& engine);
    void draw_opaque_items(const engine::ViewSnapshot& camera);
    /// A window camera: its view, with the sun's shadow map fitted to the first one drawn.
    void draw_camera(const engine::Engine& engine, const engine::Camera& camera, int width, int height);
    /// A render target's view, from the camera as it was when its render was asked for.
    void draw_view(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    /// Everything a view draws, its opaque items gathered.
    void draw_gathered_view(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    /// The meshes whose material the effect-material renderer draws, opaque or see-through.
    void draw_effect_materials(const engine::Engine& engine, const engine::ViewSnapshot& camera, bool see_through);
    /// Depth test and write, back faces culled, no blending: the state every frame starts in.
    static void set_opaque_state();
    /// Blending on and culling off until the next set_opaque_state.
    static void begin_transparent_pass();
    void draw_sky_behind_geometry(const engine::Material& sky, const glm::mat4& view_projection,
                                  const engine::AmbientSettings& ambient);
    /// The renderers whose colour is see-through or whose material glows.
    void draw_see_through(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    void draw_terrains(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    void gather_creatures(const engine::ViewSnapshot& camera);
    /// The object is a creature found this frame, or a part of one.
    [[nodiscard]] bool in_creature(const engine::GameObject& object) const;
    void draw_effects(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    void draw_gpu(const GpuMesh& gpu, const glm::mat4& model, const engine::vec4& color, unsigned texture,
                  unsigned mode = 0x0004 /* GL_TRIANGLES */);
    /// A mesh whose material has a "_TintColor": drawn additively and unlit.
    void draw_glow(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material, unsigned texture);
    void draw_unlit(const std::vector<GlVertex>& vertices, const std::vector<std::uint32_t>& indices, unsigned mode);
    void update_creatures(const engine::Engine& engine, double dt);

    std::unique_ptr<GlProgram> lit_;
    std::unique_ptr<GlProgram> terrain_;
    std::unique_ptr<SkyRenderer> sky_;
    std::unique_ptr<ShadowMap> shadow_;
    std::unique_ptr<RenderTargetRenderer> targets_;
    std::unique_ptr<EffectMaterialRenderer> effects_;
    /// Tiling noise for ground grain and clouds, and its pixels for the terrain's vertices.
    unsigned detail_texture_ = 0;
    Image8 detail_noise_;
    std::vector<DrawItem> items_;
    /// The shadow map holds this frame's casters (it is drawn once a frame).
    bool shadow_ready_ = false;
    unsigned target_framebuffer_ = 0;
    std::unique_ptr<MeshCache> meshes_;
    std::unique_ptr<ModelRenderer> models_;
    std::unique_ptr<GpuMesh> dynamic_;
    std::unordered_map<const engine::TerrainCollider*, TerrainEntry> terrains_;
    std::unordered_map<const engine::GameObject*, Creature> creatures_;
    std::unordered_map<const engine::Texture*, TextureEntry> textures_;
    std::uint64_t frame_ = 0;
    double last_time_ = 0.0;
    float time_ = 0.0f;
    std::size_t triangles_ = 0;
};

}  // namespace app
