#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"

namespace engine {
class Camera;
class Engine;
class GameObject;
class Material;
class Texture;
class TerrainCollider;
struct Mesh;
struct ViewSnapshot;
}  // namespace engine

namespace app {

class EffectMaterialRenderer;
class GlProgram;
class MeshCache;
class RenderTargetRenderer;
class SkyRenderer;
struct GpuMesh;
struct GlVertex;

/// Draws one engine's world with OpenGL 3.3: for every enabled camera in depth order its
/// clear (sky, colour or depth), the mesh renderers with simple lighting, terrains, the
/// low-poly bodies built from their body-part colliders and animated from their animators,
/// particles as billboards, trails and debug rays, all from the rendering model's lists.
/// Reads the scene, changes nothing (frame phase 10). Needs the GL context for its life.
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
        std::uint64_t seen = 0;
    };
    struct TextureEntry {
        std::weak_ptr<const engine::Texture> texture;
        std::uint64_t revision = 0;
        unsigned id = 0;
    };
    GlRenderer() = default;
    void setup_lights(const engine::Engine& engine, const engine::ViewSnapshot& camera) const;
    void draw_camera(const engine::Engine& engine, const engine::Camera& camera, int width, int height);
    /// Everything a camera draws, from a camera as it was when asked (render targets too).
    void draw_view(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    enum class Pass { Opaque, Transparent };
    /// Depth test and write, back faces culled, no blending: the state every frame starts in.
    static void set_opaque_state();
    /// Blending on and culling off until the next set_opaque_state.
    static void begin_transparent_pass();
    void draw_sky_behind_geometry(const engine::Material& sky, const glm::mat4& view_projection);
    /// The renderers of `pass`: those whose colour is see-through in the transparent one.
    void draw_renderers(const engine::Engine& engine, const engine::ViewSnapshot& camera, Pass pass);
    void draw_terrains(const engine::Engine& engine, const engine::ViewSnapshot& camera);
    void draw_creatures(const engine::ViewSnapshot& camera);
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
    std::unique_ptr<SkyRenderer> sky_;
    std::unique_ptr<RenderTargetRenderer> targets_;
    std::unique_ptr<EffectMaterialRenderer> effects_;
    std::unique_ptr<MeshCache> meshes_;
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
