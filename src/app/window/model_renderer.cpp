#include "app/window/model_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "app/window/gl_program.h"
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

/// How much further than the rest pose a pose may reach (a stride, a tail's swing, a body
/// lying down).
constexpr float kPoseReach = 1.3f;

/// A sphere round every vertex of the model in its rest pose: rigid pieces placed by their
/// nodes, skinned ones where their bind pose has them.
void bounding_sphere(const engine::Model& model, engine::vec3& centre, float& radius) {
    const std::vector<glm::mat4> rest = model.node_matrices(model.rest_pose());
    engine::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const engine::ModelNode& node = model.nodes[n];
        if (node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= model.meshes.size()) continue;
        const glm::mat4 place = node.skin >= 0 || n >= rest.size() ? glm::mat4(1.0f) : rest[n];
        for (const engine::ModelPrimitive& p : model.meshes[static_cast<std::size_t>(node.mesh)].primitives)
            for (const engine::vec3& v : p.positions) {
                const engine::vec3 w(place * engine::vec4(v, 1.0f));
                low = glm::min(low, w);
                high = glm::max(high, w);
            }
    }
    if (low.x > high.x) return;
    centre = 0.5f * (low + high);
    radius = kPoseReach * 0.5f * glm::length(high - low);
}

/// The model's sphere in the world, placed by `world`.
bool in_view(const engine::ViewSnapshot& camera, const glm::mat4& world, const engine::vec3& centre, float radius) {
    const float scale = std::max({glm::length(engine::vec3(world[0])), glm::length(engine::vec3(world[1])),
                                  glm::length(engine::vec3(world[2]))});
    return camera.may_see(engine::vec3(world * engine::vec4(centre, 1.0f)), radius * scale);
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
    bounding_sphere(*model, gpu.centre, gpu.radius);
    return gpu;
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

void ModelRenderer::draw(const engine::Engine& engine, const engine::ViewSnapshot& camera, const glm::mat4& view_projection) {
    program_->use();
    program_->set("u_view_projection", view_projection);
    program_->set("u_lit", 1);
    program_->set("u_has_texture", 0);
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->is_active_and_enabled()) continue;
        if (!camera.sees_layer(renderer->game_object().layer())) continue;
        const auto posed = posed_.find(renderer);
        if (posed == posed_.end() || !posed->second.seen) continue;
        const GpuModel& gpu = upload(renderer->model);
        const glm::mat4 world = renderer->game_object().transform().local_to_world();
        if (!in_view(camera, world, gpu.centre, gpu.radius)) continue;  // a render target's view culls
        draw_model(*program_, *renderer->model, gpu, posed->second, world);
    }
}

void ModelRenderer::draw_shadow_casters(const engine::Engine& engine, const glm::mat4& light_view_projection) {
    casters_->use();
    casters_->set("u_view_projection", light_view_projection);
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->cast_shadows || !renderer->is_active_and_enabled()) continue;
        const auto posed = posed_.find(renderer);
        if (posed == posed_.end() || !posed->second.seen) continue;
        draw_model(*casters_, *renderer->model, upload(renderer->model), posed->second,
                   renderer->game_object().transform().local_to_world());
    }
}

void ModelRenderer::draw_model(GlProgram& program, const engine::Model& model, const GpuModel& gpu, const Posed& posed,
                               const glm::mat4& world) {
    program.set("u_model", world);
    const std::vector<glm::mat4>& nodes = posed.animator.node_matrices();
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const engine::ModelNode& node = model.nodes[n];
        if (node.mesh < 0 || static_cast<std::size_t>(node.mesh) >= gpu.meshes.size()) continue;
        posed.animator.joint_matrices(model, node.skin, joints_);
        if (joints_.empty() || joints_.size() > static_cast<std::size_t>(kMaxJoints))
            joints_.assign(kMaxJoints, n < nodes.size() ? nodes[n] : glm::mat4(1.0f));
        program.set("u_joints", joints_.data(), static_cast<int>(joints_.size()));
        for (const GpuPrimitive& p : gpu.meshes[static_cast<std::size_t>(node.mesh)]) {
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
