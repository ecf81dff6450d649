/*
 * Poses, skins and draws the models that mesh renderers carry. update() comes first in a frame: it
 * advances each active renderer's animation and marks it seen, and the drawing passes skip the
 * unmarked. Each pass, for a camera or a shadow map, refills one shared list of visible models
 * with a level of detail chosen for each, bends their skinned meshes into world-space buffers,
 * then draws. A bent mesh is kept for the frame, so later passes reuse it. collect() frees the
 * poses left unmarked and the uploads of models that are gone.
 */
#include "app/window/model_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <glm/gtc/matrix_inverse.hpp>

#include "app/window/gl_program.h"
#include "app/window/mesh_cache.h"
#include "app/window/model_lod.h"
#include "app/window/shadow_map.h"
#include "platform/engine.h"
#include "platform/kit.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

/// A skinned primitive's vertex as uploaded: what the skinning reads, and the colour its
/// passes draw with. A rigid primitive is uploaded as the scene meshes' GlVertex.
struct SkinnedVertex {
    engine::vec3 position{0.0f};
    engine::vec3 normal{0.0f, 1.0f, 0.0f};
    engine::vec4 color{1.0f};
    std::uint16_t joints[4] = {0, 0, 0, 0};
    engine::vec4 weights{1.0f, 0.0f, 0.0f, 0.0f};
};

constexpr auto kSkinnedStride = static_cast<GLsizei>(sizeof(SkinnedVertex));

// The offset counts from the start of the array buffer bound at the time of the call, so callers
// bind the source buffer first.
void float_attribute(GLuint index, GLint size, GLsizei stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
}

/// Locations 0-2 as the lit vertex stage reads them, 4 and 5 for the skinning.
void describe_skinned_layout() {
    float_attribute(0, 3, kSkinnedStride, offsetof(SkinnedVertex, position));
    float_attribute(1, 3, kSkinnedStride, offsetof(SkinnedVertex, normal));
    float_attribute(2, 4, kSkinnedStride, offsetof(SkinnedVertex, color));
    glEnableVertexAttribArray(4);
    // The integer variant hands joint numbers to the shader unconverted; the plain call would turn
    // them into floats.
    glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, kSkinnedStride, reinterpret_cast<void*>(offsetof(SkinnedVertex, joints)));
    float_attribute(5, 4, kSkinnedStride, offsetof(SkinnedVertex, weights));
}

/// The vertex's influences heaviest first (so the first n hold all its weight), and how many
/// carry any weight (at least one).
int sort_influences(SkinnedVertex& v) {
    // An insertion sort that moves each joint along with its weight: weights 0.2, 0.5, 0, 0.3
    // become 0.5, 0.3, 0.2, 0, and the count returned is 3.
    for (int i = 1; i < 4; ++i)
        for (int k = i; k > 0 && v.weights[k] > v.weights[k - 1]; --k) {
            std::swap(v.weights[k], v.weights[k - 1]);
            std::swap(v.joints[k], v.joints[k - 1]);
        }
    // Counting starts at one, so a vertex without any weight still falls into the run for a single
    // joint.
    int used = 1;
    while (used < 4 && v.weights[used] > 0.0f) ++used;
    return used;
}

/// Reorders `vertices` into runs by how many joints pull them and renumbers `indices` to
/// match; the runs, in order.
std::vector<ModelSkinner::Group> group_by_influences(std::vector<SkinnedVertex>& vertices,
                                                     std::vector<std::uint32_t>& indices) {
    std::vector<int> used(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) used[i] = sort_influences(vertices[i]);
    std::vector<std::uint32_t> order(vertices.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts vertex numbers, not vertices, and keeps the original order within a run. With counts
    // 2, 1, 2 the order becomes 1, 0, 2, giving a run of one vertex for one joint and a run of two
    // for two joints.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return used[a] < used[b]; });
    std::vector<SkinnedVertex> sorted(vertices.size());
    std::vector<std::uint32_t> moved_to(vertices.size());
    std::vector<ModelSkinner::Group> groups;
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted[i] = vertices[order[i]];
        // The inverse of order, from old place to new one, which is what the indices need to keep
        // naming the same vertices.
        moved_to[order[i]] = static_cast<std::uint32_t>(i);
        const int n = used[order[i]];
        // The counts only rise along the sorted order, so a change of count starts a new run and
        // each count has at most one.
        if (groups.empty() || groups.back().influences != n)
            groups.push_back({.first = static_cast<int>(i), .count = 0, .influences = n});
        ++groups.back().count;
    }
    for (std::uint32_t& index : indices) index = moved_to[index];
    vertices = std::move(sorted);
    return groups;
}

/// Fills the bound array buffer with a skinned primitive's vertices, grouped by how many
/// joints pull them (renumbering `indices` to match), and describes them; the groups.
std::vector<ModelSkinner::Group> upload_skinned_vertices(const engine::ModelPrimitive& p,
                                                         std::vector<std::uint32_t>& indices) {
    std::vector<SkinnedVertex> vertices(p.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        SkinnedVertex& v = vertices[i];
        v.position = p.positions[i];
        // Missing normals and colours keep the defaults of SkinnedVertex. Joints and weights are
        // read for every vertex, so upload() takes this path only when both lists are long enough.
        if (i < p.normals.size()) v.normal = p.normals[i];
        if (i < p.colors.size()) v.color = p.colors[i];
        for (int k = 0; k < 4; ++k)
            v.joints[k] = std::min<std::uint16_t>(p.joints[i][k], ModelSkinner::kMaxJoints - 1);
        v.weights = p.weights[i];
    }
    // Has to run before the buffer is filled, since it reorders the vertices; the caller uploads
    // the renumbered indices afterwards.
    std::vector<ModelSkinner::Group> groups = group_by_influences(vertices, indices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SkinnedVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    describe_skinned_layout();
    return groups;
}

/// Fills the bound array buffer with a rigid primitive's vertices, laid out as scene meshes.
void upload_rigid_vertices(const engine::ModelPrimitive& p) {
    std::vector<GlVertex> vertices(p.positions.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].position = p.positions[i];
        if (i < p.normals.size()) vertices[i].normal = p.normals[i];
        if (i < p.colors.size()) vertices[i].color = p.colors[i];
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GlVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    MeshCache::describe_vertex_layout();
}

// Walks from the object itself up through its parents, so the nearest Animator wins; null when
// there is none.
const engine::Animator* animator_of(const engine::GameObject& object) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (const auto* animator = t->game_object().get_component<engine::Animator>()) return animator;
    return nullptr;
}

// The same upward walk for the damage receiver, so a model hung below a body's root still finds
// that body.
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
    // The longest axis of the matrix scales the radius, so uneven scaling can't shrink the sphere
    // too far: radius 3 under a scale of 1, 2, 1 becomes 6.
    out_radius = radius * std::max({glm::length(engine::vec3(world[0])), glm::length(engine::vec3(world[1])),
                                    glm::length(engine::vec3(world[2]))});
}

}  // namespace

// Stops at the first part that can't be made and returns null, leaving the reason in error. A
// renderer that is returned has both programs and the skinner.
std::unique_ptr<ModelRenderer> ModelRenderer::create(std::string& error) {
    std::unique_ptr<ModelRenderer> r(new ModelRenderer);
    // Models wear their materials' and vertices' colours, no textures: a software driver
    // would pay for the texture branch in every pixel, taken or not.
    r->program_ = make_program(lit_shader_sources(), "model", error, "#define LIT_UNTEXTURED\n");
    if (!r->program_) return nullptr;
    r->casters_ = make_program(shadow_shader_sources(), "model shadow caster", error);
    if (!r->casters_) return nullptr;
    r->skinner_ = ModelSkinner::create(error);
    if (!r->skinner_) return nullptr;
    return r;
}

// Both releases delete GL objects, so the GL context must still be current here.
ModelRenderer::~ModelRenderer() {
    for (auto& [key, posed] : posed_) release(posed);
    for (auto& [key, gpu] : models_) release(gpu);
}

ModelRenderer::GpuPrimitive ModelRenderer::upload(const engine::ModelPrimitive& p) {
    GpuPrimitive gpu;
    gpu.material = p.material;
    gpu.vertex_count = static_cast<int>(p.positions.size());
    // A primitive whose joints or weights don't cover all its positions is uploaded as rigid,
    // because the skinned path reads both lists by vertex number.
    gpu.skinned = p.skinned() && p.joints.size() >= p.positions.size() && p.weights.size() >= p.positions.size();
    // A copy, since grouping the skinned vertices renumbers the indices while the model itself
    // stays unchanged.
    std::vector<std::uint32_t> indices = p.indices;
    glGenVertexArrays(1, &gpu.vao);
    glGenBuffers(1, &gpu.vbo);
    glGenBuffers(1, &gpu.ibo);
    glBindVertexArray(gpu.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gpu.vbo);
    if (gpu.skinned) {
        gpu.groups = upload_skinned_vertices(p, indices);
    } else {
        upload_rigid_vertices(p);
    }
    // Comes after the vertices because the skinned upload renumbers the indices, and while the
    // vertex array is bound so that the array records this buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    gpu.index_count = static_cast<int>(indices.size());
    glBindVertexArray(0);
    return gpu;
}

const ModelRenderer::GpuModel& ModelRenderer::upload(const std::shared_ptr<const engine::Model>& model) {
    GpuModel& gpu = models_[model.get()];
    // A freshly inserted entry holds an empty weak pointer and also counts as expired, so new
    // models and reused addresses take the same path. The release before the refill does nothing
    // for a new entry.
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

// Takes the middle of the rest pose's box as centre and the furthest vertex as reach, which can be
// tighter than the box's corners. Points one unit out on either side along x and y reach 1, where
// the corners lie 1.41 away; the pose margin then makes the radius 1.25.
void ModelRenderer::bound(const engine::Model& model, GpuModel& gpu) {
    // A skinned mesh's vertices are in the skeleton's space; a rigid one's in its node's.
    const std::vector<glm::mat4> rest = model.node_matrices(model.rest_pose());
    engine::vec3 low(1e30f), high(-1e30f);
    std::vector<engine::vec3> points;
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const engine::ModelNode& node = model.nodes[n];
        // Nodes that stand in as a coarser level of another node are left out, so the sphere is
        // measured from the finest meshes.
        if (node.mesh < 0 || node.lod_of >= 0 || static_cast<std::size_t>(node.mesh) >= model.meshes.size()) continue;
        const glm::mat4 place = node.skin >= 0 ? glm::mat4(1.0f) : rest[n];
        for (const engine::ModelPrimitive& p : model.meshes[static_cast<std::size_t>(node.mesh)].primitives)
            for (const engine::vec3& v : p.positions) {
                points.push_back(engine::vec3(place * engine::vec4(v, 1.0f)));
                low = glm::min(low, points.back());
                high = glm::max(high, points.back());
            }
    }
    // A model without vertices has no box to measure, and the inverted starting limits must not
    // become a centre.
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
    // Emptying the list makes another release harmless and lets upload() fill the entry again from
    // the start.
    gpu.meshes.clear();
}

void ModelRenderer::release(Posed& posed) {
    for (BentMesh& mesh : posed.bent)
        for (BentPrimitive& p : mesh.primitives) {
            // Rigid primitives hold an empty slot here and own no GL objects.
            if (!p.vao) continue;
            glDeleteBuffers(1, &p.buffer);
            glDeleteVertexArrays(1, &p.vao);
        }
    posed.bent.clear();
}

// Run once a frame ahead of the drawing passes: the new frame number makes the bent meshes of the
// last frame stale, and the triangle count starts again from zero.
void ModelRenderer::update(const engine::Engine& engine, double dt) {
    ++frame_;
    triangles_ = 0;
    // Marks are cleared first and set again only for active renderers with a model, so whatever
    // stays unmarked can be collected.
    for (auto& [renderer, posed] : posed_) posed.seen = false;
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->is_active_and_enabled()) continue;
        Posed& posed = posed_[renderer];
        // A new entry has an empty weak pointer and takes this path too. The buffers have to be
        // released before the reset, which would otherwise lose their names.
        if (posed.model.lock() != renderer->model) {  // a new model starts from its rest pose
            release(posed);
            posed = Posed{};
        }
        posed.model = renderer->model;
        if (const kit::DamageReceiver* body = body_of(renderer->game_object())) {
            // Only a drop since the last update causes a flinch: from 80 to 65 it does, from 65
            // back to 80 it doesn't.
            if (body->hit_points < posed.hit_points) posed.animator.flinch();
            posed.hit_points = body->hit_points;
        }
        posed.animator.update(*renderer->model, animator_of(renderer->game_object()), dt);
        posed.seen = true;
    }
}

void ModelRenderer::draw(const engine::Engine& engine, const engine::ViewSnapshot& camera, int view_height) {
    const engine::ViewFrustum view(camera.projection * camera.view);
    visible_.clear();
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->is_active_and_enabled()) continue;
        if (!camera.sees_layer(renderer->game_object().layer())) continue;
        const auto posed = posed_.find(renderer);
        // A renderer switched on after update() has no pose for this frame and is skipped until
        // the next one.
        if (posed == posed_.end() || !posed->second.seen) continue;
        // Uploading comes before the visibility test because the bounding sphere is worked out
        // during the upload, so a model out of view is uploaded as well.
        const GpuModel& gpu = upload(renderer->model);
        const glm::mat4 world = renderer->game_object().transform().local_to_world();
        engine::vec3 centre;
        float radius = 0.0f;
        world_sphere(world, gpu.centre, gpu.radius, centre, radius);
        if (!view.sees(centre, radius) || !camera.may_see(centre, radius)) continue;
        // With a perspective scale of 2, a view 720 pixels tall and a radius of 1, a distance of
        // 10 gives 2 * 720 / 9 = 160 pixels and level 0. At a distance of 11 it is 144 pixels and
        // level 1, if the model has one.
        const float pixels = projected_pixels(camera.projection, view_height, glm::length(centre - camera.position), radius);
        visible_.push_back({renderer, &posed->second, &gpu, world, lod_for_pixels(pixels, gpu.levels)});
    }
    draw_visible(*program_, camera.projection * camera.view);
}

void ModelRenderer::draw_shadow_casters(const engine::Engine& engine, const ShadowMap& shadow) {
    // Both passes share this list, and its pointers lead into the pose and model tables. It is
    // refilled right before use and must not be relied on after collect().
    visible_.clear();
    for (const engine::MeshRenderer* renderer : engine.find_service<engine::Graphics>()->renderers()) {
        if (!renderer->model || !renderer->cast_shadows || !renderer->is_active_and_enabled()) continue;
        const auto posed = posed_.find(renderer);
        if (posed == posed_.end() || !posed->second.seen) continue;
        const GpuModel& gpu = upload(renderer->model);
        const glm::mat4 world = renderer->game_object().transform().local_to_world();
        engine::vec3 centre;
        float radius = 0.0f;
        world_sphere(world, gpu.centre, gpu.radius, centre, radius);
        // The shadow map's own coverage decides here, not the camera's view, so a model outside
        // the picture can still throw a shadow into it.
        if (!shadow.covers(centre, radius)) continue;
        // A shadow shows a silhouette, softened: the coarsest level gives it.
        visible_.push_back({renderer, &posed->second, &gpu, world, gpu.levels - 1});
    }
    draw_visible(*casters_, shadow.view_projection());
}

// Gives the mesh node n shows at a level, or -1 for a node that is itself another's coarser level,
// so no shape is drawn twice. With two coarser levels, level 0 gives the node's own mesh, level 1
// the first entry, and level 2 or above the second. Only the mesh is swapped: skin and placement
// stay those of node n.
int ModelRenderer::mesh_at_level(const engine::Model& model, std::size_t n, int level) {
    const engine::ModelNode& node = model.nodes[n];
    if (node.lod_of >= 0 || level <= 0 || node.lods.empty()) return node.lod_of >= 0 ? -1 : node.mesh;
    const std::size_t pick = std::min(static_cast<std::size_t>(level), node.lods.size()) - 1;
    return model.nodes[static_cast<std::size_t>(node.lods[pick])].mesh;
}

// A skin without joints, or with more than kMaxJoints, is not bent; draw_model() then draws the
// vertices as uploaded, placed by their node.
bool ModelRenderer::bends(const engine::Model& model, std::size_t n) {
    const int skin = model.nodes[n].skin;
    if (skin < 0 || static_cast<std::size_t>(skin) >= model.skins.size()) return false;
    const std::size_t joints = model.skins[static_cast<std::size_t>(skin)].joints.size();
    return joints > 0 && joints <= static_cast<std::size_t>(kMaxJoints);
}

// Looks up by node and mesh together, because one node can show different meshes in passes at
// different levels of detail.
ModelRenderer::BentMesh* ModelRenderer::find_bent(Posed& posed, std::size_t n, int mesh) {
    for (BentMesh& bent : posed.bent)
        if (bent.node == n && bent.mesh == mesh) return &bent;
    return nullptr;
}

ModelRenderer::BentMesh& ModelRenderer::bent_mesh(Posed& posed, std::size_t n, int mesh,
                                                  const std::vector<GpuPrimitive>& primitives) {
    if (BentMesh* found = find_bent(posed, n, mesh)) return *found;
    BentMesh& bent = posed.bent.emplace_back();
    bent.node = n;
    bent.mesh = mesh;
    for (const GpuPrimitive& p : primitives) {
        BentPrimitive& out = bent.primitives.emplace_back();
        // The empty slot stays in the list so that slot i here matches primitive i of the uploaded
        // mesh.
        if (!p.skinned) continue;
        glGenBuffers(1, &out.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, out.buffer);
        // Reserves room for every vertex without data. The skinner writes the contents and the
        // draw reads them, both on the GPU.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(static_cast<std::size_t>(p.vertex_count) * ModelSkinner::kVertexBytes),
                     nullptr, GL_STREAM_COPY);
        glGenVertexArrays(1, &out.vao);
        glBindVertexArray(out.vao);
        // Bent positions and normals from the buffer, the colours and indices as uploaded.
        constexpr auto stride = static_cast<GLsizei>(ModelSkinner::kVertexBytes);
        float_attribute(0, 3, stride, 0);
        float_attribute(1, 3, stride, 3 * sizeof(float));
        // Switching the array buffer leaves the two attributes above on the bent buffer, as each
        // keeps the buffer bound when it was set. Colours still match because vertex i is the same
        // vertex in both buffers.
        glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
        float_attribute(2, 4, kSkinnedStride, offsetof(SkinnedVertex, color));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ibo);
        glBindVertexArray(0);
    }
    return bent;
}

void ModelRenderer::bend_visible() {
    bool running = false;
    for (const Visible& v : visible_) {
        const engine::Model& model = *v.renderer->model;
        for (std::size_t n = 0; n < model.nodes.size(); ++n) {
            const int mesh = mesh_at_level(model, n, v.level);
            if (mesh < 0 || static_cast<std::size_t>(mesh) >= v.gpu->meshes.size() || !bends(model, n)) continue;
            const std::vector<GpuPrimitive>& primitives = v.gpu->meshes[static_cast<std::size_t>(mesh)];
            BentMesh& bent = bent_mesh(*v.posed, n, mesh, primitives);
            // The world matrix is baked into the bent vertices, so an object must not move between
            // the passes of one frame or the later ones show it at its earlier place.
            if (bent.frame == frame_) continue;  // another view bent it this frame
            bent.frame = frame_;
            // The skinner starts only when a first mesh needs bending and is ended once after the
            // loop, so a pass with nothing new to bend doesn't touch it.
            if (!running) skinner_->begin();
            running = true;
            v.posed->animator.joint_matrices(model, model.nodes[n].skin, joints_);
            // Putting the world matrix in front makes the skinner write world-space vertices,
            // which a camera and a shadow map can share.
            for (glm::mat4& joint : joints_) joint = v.world * joint;
            skinner_->set_joints(joints_);
            for (std::size_t i = 0; i < primitives.size(); ++i)
                if (primitives[i].skinned) skinner_->skin(primitives[i].vao, primitives[i].groups, bent.primitives[i].buffer);
        }
    }
    if (running) skinner_->end();
}

void ModelRenderer::draw_visible(GlProgram& program, const glm::mat4& view_projection) {
    // Bending fills the buffers that the draws below read, and it comes before program.use() so
    // that the drawing program is the current one afterwards.
    bend_visible();
    program.use();
    program.set("u_view_projection", view_projection);
    program.set("u_lit", 1);  // the casters' program has neither
    for (const Visible& v : visible_) draw_model(program, v);
    glBindVertexArray(0);
}

void ModelRenderer::draw_model(GlProgram& program, const Visible& v) {
    const engine::Model& model = *v.renderer->model;
    const std::vector<glm::mat4>& nodes = v.posed->animator.node_matrices();
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const int mesh = mesh_at_level(model, n, v.level);
        if (mesh < 0 || static_cast<std::size_t>(mesh) >= v.gpu->meshes.size()) continue;
        // Only looks the mesh up, since bend_visible() has already made it for this list; null
        // sends the primitives down the rigid path.
        const BentMesh* bent = bends(model, n) ? find_bent(*v.posed, n, mesh) : nullptr;
        // A node without a posed matrix is placed by the object's world matrix alone.
        const glm::mat4 placed = v.world * (n < nodes.size() ? nodes[n] : glm::mat4(1.0f));
        const std::vector<GpuPrimitive>& primitives = v.gpu->meshes[static_cast<std::size_t>(mesh)];
        for (std::size_t i = 0; i < primitives.size(); ++i) {
            const GpuPrimitive& p = primitives[i];
            const bool bent_here = bent && p.skinned;
            // Bent vertices are in world space already; the rest are placed by their node.
            program.set("u_model", bent_here ? glm::mat4(1.0f) : placed);
            // The inverse transpose keeps normals upright on unevenly scaled surfaces: a stretch
            // of 2 along x halves a normal's x part.
            program.set("u_normal_matrix", bent_here ? glm::mat3(1.0f) : glm::mat3(glm::inverseTranspose(placed)));
            const engine::Color c = p.material >= 0 && static_cast<std::size_t>(p.material) < model.materials.size()
                                        ? model.materials[static_cast<std::size_t>(p.material)].base_color
                                        : engine::Color{};
            program.set("u_color", engine::vec4(c.r, c.g, c.b, c.a));
            glBindVertexArray(bent_here ? bent->primitives[i].vao : p.vao);
            glDrawElements(GL_TRIANGLES, p.index_count, GL_UNSIGNED_INT, nullptr);
            // Adds up over all passes since the last update(), shadows included, so a model drawn
            // in two passes counts twice.
            triangles_ += static_cast<std::size_t>(p.index_count / 3);
        }
    }
}

// Relies on the marks of the latest update(). A renderer switched off loses its pose and bent
// buffers here, and starts with a new pose when it comes back.
void ModelRenderer::collect() {
    for (auto it = posed_.begin(); it != posed_.end();) {
        if (!it->second.seen) {
            release(it->second);
            it = posed_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = models_.begin(); it != models_.end();) {
        // Uploads outlast the renderers that used them and go only when nobody holds the model any
        // longer.
        if (it->second.model.expired()) {
            release(it->second);
            it = models_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace app
