#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "app/window/model_skinner.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"

namespace engine {
class Engine;
class MeshRenderer;
struct ViewSnapshot;
}  // namespace engine

namespace app {

class GlProgram;
class ShadowMap;

/// Draws the mesh renderers that show a model: its meshes uploaded once per model, lit by
/// the scene's lights like every other surface with the plain lit vertex stage. A skinned
/// mesh is bent on the GPU from the pose its object's animator (on the object or above it)
/// asks for, into world space and at most once a frame for each level of detail some view
/// draws (the first view that draws it bends it, the rest reuse that); a rigid mesh is placed
/// by its node. A model out of the view (or out of the sun's box, for its shadow) is
/// skipped; one in view is drawn at the level of detail its size in pixels calls for. Needs
/// the GL context for its life.
class ModelRenderer {
public:
    /// Most joints one skin may bend with on the GPU; larger skins draw in their rest pose.
    static constexpr int kMaxJoints = ModelSkinner::kMaxJoints;

    /// Null with `error` filled when a shader fails.
    [[nodiscard]] static std::unique_ptr<ModelRenderer> create(std::string& error);
    ~ModelRenderer();
    ModelRenderer(const ModelRenderer&) = delete;
    ModelRenderer& operator=(const ModelRenderer&) = delete;

    /// The program the scene's lights are set on before draw().
    [[nodiscard]] GlProgram& program() { return *program_; }
    /// Poses every model shown this frame; once a frame, before any camera draws.
    void update(const engine::Engine& engine, double dt);
    /// Draws the posed models `camera` sees (its program in use, lights set), each at the
    /// level of detail its size in pixels calls for in a view `view_height` pixels tall.
    void draw(const engine::Engine& engine, const engine::ViewSnapshot& camera, int view_height);
    /// Draws every posed model that casts shadows into the bound shadow map (between
    /// ShadowMap::begin and end) with the caster program: those within the map's box, at
    /// their coarsest level of detail.
    void draw_shadow_casters(const engine::Engine& engine, const ShadowMap& shadow);
    /// Frees the buffers of models and the poses of objects gone. Once a frame.
    void collect();
    [[nodiscard]] std::size_t triangles_drawn() const { return triangles_; }

private:
    struct GpuPrimitive {
        /// Draws the primitive as uploaded (with the lit vertex stage, placed rigidly), and
        /// feeds the skinning when it has joints.
        unsigned vao = 0;
        unsigned vbo = 0, ibo = 0;
        int index_count = 0;
        int vertex_count = 0;
        int material = -1;
        bool skinned = false;
        /// Its vertices by how many joints pull them (skinned only).
        std::vector<ModelSkinner::Group> groups;
    };
    struct GpuModel {
        std::weak_ptr<const engine::Model> model;
        /// Per mesh, its primitives.
        std::vector<std::vector<GpuPrimitive>> meshes;
        /// A sphere round the model in its rest pose (model space), grown for the poses.
        engine::vec3 centre{0.0f};
        float radius = 0.0f;
        int levels = 1;
    };
    /// A skinned primitive as one object's pose bends it: the bent vertices, and the vertex
    /// array that draws them with the primitive's colours and indices.
    struct BentPrimitive {
        unsigned vao = 0, buffer = 0;
    };
    /// One node's mesh (one level of detail) of one object, bent this frame or before.
    struct BentMesh {
        std::size_t node = 0;
        int mesh = -1;
        /// Per primitive of the mesh; empty entries for its rigid primitives.
        std::vector<BentPrimitive> primitives;
        std::uint64_t frame = 0;
    };
    struct Posed {
        engine::ModelAnimator animator;
        std::weak_ptr<const engine::Model> model;
        /// The hit points of the body it belongs to at the last update: a drop flinches.
        float hit_points = 0.0f;
        bool seen = false;
        std::vector<BentMesh> bent;
    };
    /// A model a view draws: where, and at which level of detail.
    struct Visible {
        const engine::MeshRenderer* renderer = nullptr;
        Posed* posed = nullptr;
        const GpuModel* gpu = nullptr;
        glm::mat4 world{1.0f};
        int level = 0;
    };
    ModelRenderer() = default;
    const GpuModel& upload(const std::shared_ptr<const engine::Model>& model);
    static GpuPrimitive upload(const engine::ModelPrimitive& primitive);
    static void release(GpuModel& gpu);
    static void release(Posed& posed);
    /// The model's bounding sphere (its finest meshes) into `gpu`.
    static void bound(const engine::Model& model, GpuModel& gpu);
    /// Whether node `n` bends with its skin on the GPU (a skin of at most kMaxJoints joints).
    [[nodiscard]] static bool bends(const engine::Model& model, std::size_t n);
    /// The bent buffers of node `n`'s `mesh` for `posed`, made the first time.
    static BentMesh& bent_mesh(Posed& posed, std::size_t n, int mesh, const std::vector<GpuPrimitive>& primitives);
    [[nodiscard]] static BentMesh* find_bent(Posed& posed, std::size_t n, int mesh);
    /// Bends what visible_ draws that has not been bent this frame.
    void bend_visible();
    /// Draws visible_ with `program` (the lit one, or the shadow casters'), bending first.
    void draw_visible(GlProgram& program, const glm::mat4& view_projection);
    /// Draws one model with `program` in use: each node's mesh, or its stand-in of the
    /// visible level of detail.
    void draw_model(GlProgram& program, const Visible& visible);
    /// The mesh that node `n` draws at `level`; -1 for none (a stand-in drawn in its
    /// node's place, or no mesh).
    [[nodiscard]] static int mesh_at_level(const engine::Model& model, std::size_t n, int level);

    std::unique_ptr<GlProgram> program_;
    std::unique_ptr<GlProgram> casters_;
    std::unique_ptr<ModelSkinner> skinner_;
    /// The joint matrices of the skin being bent, kept between calls.
    std::vector<glm::mat4> joints_;
    std::vector<Visible> visible_;
    std::unordered_map<const engine::Model*, GpuModel> models_;
    std::unordered_map<const engine::MeshRenderer*, Posed> posed_;
    std::uint64_t frame_ = 0;
    std::size_t triangles_ = 0;
};

}  // namespace app
