#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"

namespace engine {
class Engine;
class MeshRenderer;
struct ViewSnapshot;
}  // namespace engine

namespace app {

class GlProgram;

/// Draws the mesh renderers that show a model: its meshes uploaded once per model, skinned
/// on the GPU from the pose its object's animator (on the object or above it) asks for,
/// lit by the scene's lights like every other surface. Needs the GL context for its life.
class ModelRenderer {
public:
    /// Most joints one skin may bend with on the GPU; larger skins draw in their rest pose.
    static constexpr int kMaxJoints = 48;

    /// Null with `error` filled when the shader fails.
    [[nodiscard]] static std::unique_ptr<ModelRenderer> create(std::string& error);
    ~ModelRenderer();
    ModelRenderer(const ModelRenderer&) = delete;
    ModelRenderer& operator=(const ModelRenderer&) = delete;

    /// The program the scene's lights are set on before draw().
    [[nodiscard]] GlProgram& program() { return *program_; }
    /// Poses every model shown this frame; once a frame, before any camera draws.
    void update(const engine::Engine& engine, double dt);
    /// Draws the posed models `camera` sees (its program in use, lights set).
    void draw(const engine::Engine& engine, const engine::ViewSnapshot& camera, const glm::mat4& view_projection);
    /// Draws every posed model that casts shadows into the bound shadow map (between
    /// ShadowMap::begin and end) with the caster program, by the map's `light_view_projection`.
    void draw_shadow_casters(const engine::Engine& engine, const glm::mat4& light_view_projection);
    /// Frees the buffers of models and the poses of objects gone. Once a frame.
    void collect();
    [[nodiscard]] std::size_t triangles_drawn() const { return triangles_; }

private:
    struct GpuPrimitive {
        unsigned vao = 0, vbo = 0, ibo = 0;
        int index_count = 0;
        int material = -1;
    };
    struct GpuModel {
        std::weak_ptr<const engine::Model> model;
        /// Per mesh, its primitives.
        std::vector<std::vector<GpuPrimitive>> meshes;
        /// A sphere in model space round the rest pose, with room for the limbs' swing.
        engine::vec3 centre{0.0f};
        float radius = 0.0f;
    };
    struct Posed {
        engine::ModelAnimator animator;
        std::weak_ptr<const engine::Model> model;
        /// The hit points of the body it belongs to at the last update: a drop flinches.
        float hit_points = 0.0f;
        bool seen = false;
    };
    ModelRenderer() = default;
    const GpuModel& upload(const std::shared_ptr<const engine::Model>& model);
    static GpuPrimitive upload(const engine::ModelPrimitive& primitive);
    static void release(GpuModel& gpu);
    /// Draws one model with `program` in use: the lit one, or the shadow casters'.
    void draw_model(GlProgram& program, const engine::Model& model, const GpuModel& gpu, const Posed& posed,
                    const glm::mat4& world);

    std::unique_ptr<GlProgram> program_;
    std::unique_ptr<GlProgram> casters_;
    /// The joint matrices of the skin being drawn, kept between draws.
    std::vector<glm::mat4> joints_;
    std::unordered_map<const engine::Model*, GpuModel> models_;
    std::unordered_map<const engine::MeshRenderer*, Posed> posed_;
    std::size_t triangles_ = 0;
};

}  // namespace app
