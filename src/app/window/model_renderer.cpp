#include "app/window/model_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "app/window/gl_program.h"
#include "app/window/model_lod.h"
#include "app/window/shadow_map.h"
#include "platform/engine.h"
#include "platform/kit.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

/// What skinned.vert reads per vertex.
struct SkinnedVertex {
    engine::vec3 position{0.0f};
    engine::vec3 normal{0.0f, 1.0f, 0.0f};
    engine::vec4 color{1.0f};
    engine::vec2 uv{0.0f};
    std::uint16_t joints[4] = {0, 0, 0, 0};
    engine::vec4 weights{1.0f, 0.0f, 0.0f, 0.0f};
};

void describe_layout() {
    constexpr auto stride = static_cast<GLsizei>(sizeof(SkinnedVertex));
    auto floats = [](GLuint index, GLint size, std::size_t offset) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
    };
    floats(0, 3, offsetof(SkinnedVertex, position));
    floats(1, 3, offsetof(SkinnedVertex, normal));
    floats(2, 4, offsetof(SkinnedVertex, color));
    floats(3, 2, offsetof(SkinnedVertex, uv));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, stride, reinterpret_cast<void*>(offsetof(SkinnedVertex, joints)));
    floats(5, 4, offsetof(SkinnedVertex, weights));
}

const engine::Animator* animator_of(const engine::GameObject& object) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (const auto* animator = t->game_object().get_component<engine::Animator>()) return animator;
    return nullptr;
}

const kit::DamageReceiver* body_of(const engine::GameObject& object) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (const auto* body = t->game_object().get_component<kit::DamageReceiver>()) return body;
    return nullptr;
}

/// How far a pose may reach beyond the rest pose's bounding sphere (a tail's swing, a body
/// lying down), as a share of its radius.
constexpr float kPoseReach = 1.25f;

/// The world sphere of a model's model-space sphere under `world`.
void world_sphere(const glm::mat4& world, const engine::vec3& centre, float radius, engine::vec3& out_centre,
                  float& out_radius) {
    out_centre = engine::vec3(world * engine::vec4(centre, 1.0f));
    out_radius = radius * std::max({glm::length(engine::vec3(world[0])), glm::length(engine::vec3(world[1])),
                                    glm::length(engine::vec3(world[2]))});
}

}  // namespace

std::unique_ptr<ModelRenderer> ModelRenderer::create(std::string& error) {
    std::unique_ptr<ModelRenderer> r(new ModelRenderer);
    r->program_ = std::make_unique<GlProgram>(skinned_shader_sources(), error);
    if (!r->program_->valid()) {
        error = "WINDOW: model shader: " + error;
        return nullptr;
    }
    r->casters_ = std::make_unique<GlProgram>(
        ShaderSources{.vertex = skinned_shader_sources().vertex, .fragment = shadow_fragment_source()}, error);
    if (!r->casters_->valid()) {
        error = "WINDOW: model shadow caster shader: " + error;
        return nullptr;
    }
    return r;
}

ModelRenderer::~ModelRenderer() {
    for (auto& [key, gpu] : models_) release(gpu);
}

ModelRenderer::GpuPrimitive ModelRenderer::upload(const engine::ModelPrimitive& p) {
    std::vector<SkinnedVertex> vertices(p.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SkinnedVertex& v = vertices[i];
        v.position = p.positions[i];
        if (i < p.normals.size()) v.normal = p.normals[i];
        if (i < p.colors.size()) v.color = p.colors[i];
        if (i < p.joints.size() && i < p.weights.size()) {
            for (int k = 0; k < 4; ++k) v.joints[k] = std::min<std::uint16_t>(p.joints[i][k], kMaxJoints - 1);
            v.weights = p.weights[i];
        }
    }
    GpuPrimitive gpu;
    gpu.material = p.material;
    gpu.index_count = static_cast<int>(p.indices.size());
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glGenBuffers(1, &gpu.ibo);
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SkinnedVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    describe_layout();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.indices.size() * sizeof(std::uint32_t)),
                 p.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    return gpu;
}

const ModelRenderer::GpuModel& ModelRenderer::upload(const std::shared_ptr<const engine::Model>& model) {
    GpuModel& gpu = models_[model.get()];
    if (!gpu.model.expired()) return gpu;
    release(gpu);
    gpu.model = model;
    for (const engine::ModelMesh& mesh : model->meshes) {
        std::vector<GpuPrimitive> primitives;
        for (const engine::ModelPrimitive& p : mesh.primitives) primitives.push_back(upload(p));
        gpu.meshes.push_back(std::move(primitives));
    }
    bound(*model, gpu);
    gpu.levels = model->lod_count();
    return gpu;
}

void ModelRenderer::bound(const engine::Model& model, GpuModel& gpu) {
    // A skinned mesh's vertices are in the skeleton's space; a rigid one's in its node's.
    const std::vector<glm::mat4> rest = model.node_matrices(model.rest_pose());
    engine::vec3 low(1e30f), high(-1e30f);
    std::vector<engine::vec3> points;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const engine::ModelNode& node = model.nodes[n];
        if (node.mesh < 0 || node.lod_of >= 0 || static_cast<std::size_t>(node.mesh) >= model.meshes.size()) continue;
        const glm::mat4 place = node.skin >= 0 ? glm::mat4(1.0f) : rest[n];
        for (const engine::ModelPrimitive& p : model.meshes[static_cast<std::size_t>(node.mesh)].primitives)
            for (const engine::vec3& v : p.positions) {
                points.push_back(engine::vec3(place * engine::vec4(v, 1.0f)));
                low = glm::min(low, points.back());
                high = glm::max(high, points.back());
            }
    }
    if (points.empty()) return;
    gpu.centre = 0.5f * (low + high);
    float reach = 0.0f;
    for (const engine::vec3& p : points) reach = std::max(reach, glm::length(p - gpu.centre));
    gpu.radius = reach * kPoseReach;
}

void ModelRenderer::release(GpuModel& gpu) {
    for (auto& primitives : gpu.meshes)
        for (GpuPrimitive& p : primitives) {
            glDeleteBuffers(1, &p.vbo);
            glDeleteBuffers(1, &p.ibo);
            glDeleteVertexArrays(1, &p.vao);
        }
    gpu.meshes.clear();
}

void ModelRenderer::update(const engine::Engine& engine, double dt) {
    triangles_ = 0;
    for (auto& [renderer, posed] : posed_) posed.seen = false;
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->is_active_and_enabled()) continue;
        Posed& posed = posed_[renderer];
        if (posed.model.lock() != renderer->model) posed = Posed{};  // a new model starts from its rest pose
        posed.model = renderer->model;
        if (const kit::DamageReceiver* body = body_of(renderer->game_object())) {
            if (body->hit_points < posed.hit_points) posed.animator.flinch();
            posed.hit_points = body->hit_points;
        }
        posed.animator.update(*renderer->model, animator_of(renderer->game_object()), dt);
        posed.seen = true;
    }
}

void ModelRenderer::draw(const engine::Engine& engine, const engine::ViewSnapshot& camera, int view_height) {
    const engine::ViewFrustum view(camera.projection * camera.view);
    program_->use();
    program_->set("u_view_projection", camera.projection * camera.view);
    program_->set("u_lit", 1);
    program_->set("u_has_texture", 0);
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->is_active_and_enabled()) continue;
        if (!camera.sees_layer(renderer->game_object().layer())) continue;
        const auto posed = posed_.find(renderer);
        if (posed == posed_.end() || !posed->second.seen) continue;
        const GpuModel& gpu = upload(renderer->model);
        const glm::mat4 world = renderer->game_object().transform().local_to_world();
        engine::vec3 centre;
        float radius = 0.0f;
        world_sphere(world, gpu.centre, gpu.radius, centre, radius);
        if (!view.sees(centre, radius) || !camera.may_see(centre, radius)) continue;
        const float pixels = projected_pixels(camera.projection, view_height, glm::length(centre - camera.position), radius);
        draw_model(*program_, *renderer->model, gpu, posed->second, world, lod_for_pixels(pixels, gpu.levels));
    }
}

void ModelRenderer::draw_shadow_casters(const engine::Engine& engine, const ShadowMap& shadow) {
    casters_->use();
    casters_->set("u_view_projection", shadow.view_projection());
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->cast_shadows || !renderer->is_active_and_enabled()) continue;
        const auto posed = posed_.find(renderer);
        if (posed == posed_.end() || !posed->second.seen) continue;
        const GpuModel& gpu = upload(renderer->model);
        const glm::mat4 world = renderer->game_object().transform().local_to_world();
        engine::vec3 centre;
        float radius = 0.0f;
        world_sphere(world, gpu.centre, gpu.radius, centre, radius);
        if (!shadow.covers(centre, radius)) continue;
        // A shadow shows a silhouette, softened: the coarsest level gives it.
        draw_model(*casters_, *renderer->model, gpu, posed->second, world, gpu.levels - 1);
    }
}

int ModelRenderer::mesh_at_level(const engine::Model& model, std::size_t n, int level) {
    const engine::ModelNode& node = model.nodes[n];
    if (node.lod_of >= 0 || level <= 0 || node.lods.empty()) return node.lod_of >= 0 ? -1 : node.mesh;
    const std::size_t pick = std::min(static_cast<std::size_t>(level), node.lods.size()) - 1;
    return model.nodes[static_cast<std::size_t>(node.lods[pick])].mesh;
}

void ModelRenderer::draw_model(GlProgram& program, const engine::Model& model, const GpuModel& gpu, const Posed& posed,
                               const glm::mat4& world, int level) {
    program.set("u_model", world);
    const std::vector<glm::mat4>& nodes = posed.animator.node_matrices();
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const int mesh = mesh_at_level(model, n, level);
        if (mesh < 0 || static_cast<std::size_t>(mesh) >= gpu.meshes.size()) continue;
        posed.animator.joint_matrices(model, model.nodes[n].skin, joints_);
        if (joints_.empty() || joints_.size() > static_cast<std::size_t>(kMaxJoints))
            joints_.assign(kMaxJoints, n < nodes.size() ? nodes[n] : glm::mat4(1.0f));
        program.set("u_joints", joints_.data(), static_cast<int>(joints_.size()));
        for (const GpuPrimitive& p : gpu.meshes[static_cast<std::size_t>(mesh)]) {
            const engine::Color c = p.material >= 0 && static_cast<std::size_t>(p.material) < model.materials.size()
                                        ? model.materials[static_cast<std::size_t>(p.material)].base_color
                                        : engine::Color{};
            program.set("u_color", engine::vec4(c.r, c.g, c.b, c.a));
            glBindVertexArray(p.vao);
            glDrawElements(GL_TRIANGLES, p.index_count, GL_UNSIGNED_INT, nullptr);
            triangles_ += static_cast<std::size_t>(p.index_count / 3);
        }
    }
    glBindVertexArray(0);
}

void ModelRenderer::collect() {
    std::erase_if(posed_, [](const auto& p) { return !p.second.seen; });
    for (auto it = models_.begin(); it != models_.end();) {
        if (it->second.model.expired()) {
            release(it->second);
            it = models_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace app
