#include "app/models/model_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <glm/gtc/matrix_transform.hpp>

#include "app/models/creature_clips.h"
#include "app/models/glb_writer.h"
#include "app/models/surface_mesher.h"

namespace models {

namespace {

/// A repeatable pseudo-random value in [0, 1) for an integer cell.
float hash01(int x, int y, int z) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Keeps 24 bits because a float holds those exactly: the largest result is 16777215 /
    // 16777216, still below 1.
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

/// Distance to the nearest of the jittered points, one per cell of size 1.
float cellular(const vec3& p) {
    // Floor, not a plain cast: -0.3 belongs to cell -1, and truncation would merge it into cell 0.
    const glm::ivec3 base(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)),
                          static_cast<int>(std::floor(p.z)));
    float nearest = 10.0f;
    // A point in a neighbouring cell can be nearer than the cell's own, so all 27 cells are tried.
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const glm::ivec3 c = base + glm::ivec3(dx, dy, dz);
                const vec3 point = vec3(c) + vec3(hash01(c.x, c.y, c.z), hash01(c.y, c.z, c.x), hash01(c.z, c.x, c.y));
                nearest = std::min(nearest, glm::length(p - point));
            }
    return nearest;
}

vec3 rgb(const engine::Color& c) { return {c.r, c.g, c.b}; }

vec3 palette_or(const ModelDescription& d, const std::string& name, const vec3& fallback) {
    const engine::Color c = d.color_of(name);
    return c.a < 0.0f ? fallback : rgb(c);
}

/// The skin's colour at a point: pattern on the flanks and back, lighter underneath.
vec3 skin_color(const ModelDescription& d, const vec3& p, const vec3& n) {
    const vec3 skin = palette_or(d, "skin", vec3(0.5f));
    vec3 color = skin;
    const vec3 marks = palette_or(d, "pattern", skin * 0.5f);
    const float topside = std::clamp(n.y * 0.5f + 0.7f, 0.0f, 1.0f);
    float mark = 0.0f;
    const PatternDescription& pattern = d.pattern;
    if (pattern.type == "stripes") {
        // Stripes across the body, wavy, fading out down the flanks.
        const float wave = std::sin((p.z / pattern.scale + 0.35f * std::sin(p.y * 9.0f + p.x * 4.0f)) * 6.2831853f);
        // The amount sets the sine's threshold: 0 marks nothing, 0.5 marks where the sine is above
        // 0, about half the length.
        mark = wave > 1.0f - 2.0f * pattern.amount ? 1.0f : 0.0f;
        mark *= std::clamp(n.y * 2.0f + 0.8f, 0.0f, 1.0f);
    } else if (pattern.type == "spots") {
        mark = cellular(p / pattern.scale) < 0.55f * pattern.amount + 0.1f ? 1.0f : 0.0f;
        mark *= topside;
    } else if (pattern.type == "bands") {
        // With scale 0.2 and amount 0.3, z = 0.25 gives 1.25, remainder 0.25, inside a band; z =
        // 0.35 gives 0.75, outside. The absolute value mirrors the bands about z = 0.
        mark = std::fmod(std::abs(p.z) / pattern.scale, 1.0f) < pattern.amount ? topside : 0.0f;
    }
    color = glm::mix(color, marks, mark);
    const vec3 belly = palette_or(d, "belly", glm::mix(skin, vec3(0.9f, 0.85f, 0.7f), 0.5f));
    // The belly is full at n.y -0.55 and below and gone by -0.05. It is mixed after the marks, so
    // it covers them.
    color = glm::mix(color, belly, 1.0f - std::clamp((n.y + 0.55f) / 0.5f, 0.0f, 1.0f));
    const vec3 back = palette_or(d, "back", skin * 0.75f);
    return glm::mix(color, back, std::clamp((n.y - 0.7f) / 0.3f, 0.0f, 1.0f) * 0.7f);
}

vec4 vertex_color(const ModelDescription& d, const FieldSample& s, const vec3& p, const vec3& n) {
    if (s.paint_shape < 0) return vec4(0.5f, 0.5f, 0.5f, 1.0f);
    const std::string& paint = d.shapes[static_cast<std::size_t>(s.paint_shape)].paint;
    const vec3 c = paint == "skin" ? skin_color(d, p, n) : rgb(d.color_of(paint));
    return {c, 1.0f};
}

/// The four bones that pull hardest, their weights summing to one.
void skin_weights(const FieldSample& s, glm::u16vec4& joints, vec4& weights) {
    std::vector<std::size_t> order(s.bone_pull.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so bones with equal pull keep their index order and the result does not depend on
    // the library's sort.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.bone_pull[a] > s.bone_pull[b]; });
    float total = 0.0f;
    std::array<float, 4> w{};
    for (std::size_t k = 0; k < 4; ++k) {
        if (k >= order.size()) break;
        joints[static_cast<int>(k)] = static_cast<std::uint16_t>(order[k]);
        // Sharpened so a joint bends over a short stretch of skin, not the whole limb.
        w[k] = std::pow(s.bone_pull[order[k]], 4.0f);
        // Pulls of 1 and 0.5 become 1 and 0.0625, so the first bone takes about 94 percent.
        total += w[k];
    }
    // Far from the bones' shapes the powers can underflow to zero; the first bone in the order
    // then takes the whole weight instead of a division by zero.
    if (total <= 0.0f) {
        weights = {1.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    weights = {w[0] / total, w[1] / total, w[2] / total, w[3] / total};
}

// Needs model.nodes to be empty: bone i must land at node i, because parents and joints are stored
// as bone indexes.
void add_skeleton(const ModelDescription& d, engine::Model& model) {
    engine::ModelSkin skin;
    for (std::size_t i = 0; i < d.bones.size(); ++i) {
        const BoneDescription& b = d.bones[i];
        engine::ModelNode node;
        node.name = b.name;
        node.parent = b.parent.empty() ? -1 : d.bone_index(b.parent);
        // Heads are in model space but a rest translation is relative to the parent: a head at
        // height 1.0 under one at 0.8 stores 0.2.
        node.rest.translation = node.parent < 0 ? b.head : b.head - d.bones[static_cast<std::size_t>(node.parent)].head;
        model.nodes.push_back(node);
        skin.joints.push_back(static_cast<int>(i));
        // Only a translation is set at rest, so undoing a bone's bind pose is a shift by minus its
        // head.
        skin.inverse_bind.push_back(glm::translate(glm::mat4(1.0f), -b.head));
    }
    model.skins.push_back(std::move(skin));
}

/// A surface as the model's one primitive: coloured from the palette and, with bones,
/// skinned to them.
engine::ModelPrimitive surface_primitive(const ModelDescription& d, const ShapeField& field, const SurfaceMesh& surface) {
    const bool skinned = !d.bones.empty();
    engine::ModelPrimitive primitive;
    primitive.material = 0;
    primitive.positions = surface.positions;
    primitive.normals = surface.normals;
    primitive.indices = surface.indices;
    for (std::size_t i = 0; i < surface.positions.size(); ++i) {
        const FieldSample s = field.sample(surface.positions[i]);
        primitive.colors.push_back(vertex_color(d, s, surface.positions[i], surface.normals[i]));
        if (!skinned) continue;
        glm::u16vec4 joints(0);
        vec4 weights(0.0f);
        skin_weights(s, joints, weights);
        primitive.joints.push_back(joints);
        primitive.weights.push_back(weights);
    }
    return primitive;
}

}  // namespace

std::shared_ptr<engine::Model> build_model(const ModelDescription& d) {
    const ShapeField field(d);
    auto model = std::make_shared<engine::Model>();
    model->materials.push_back({d.name, {1.0f, 1.0f, 1.0f, 1.0f}});
    const bool skinned = !d.bones.empty();
    model->meshes.push_back({d.name, {surface_primitive(d, field, mesh_surface(field, d.resolution))}});
    for (std::size_t k = 0; k < d.lod_resolutions.size(); ++k)
        model->meshes.push_back({d.name + "_lod" + std::to_string(k + 1),
                                 {surface_primitive(d, field, mesh_surface(field, d.lod_resolutions[k], d.lod_growth))}});
    if (skinned) add_skeleton(d, *model);
    engine::ModelNode body;
    body.name = d.name;
    body.mesh = 0;
    body.skin = skinned ? 0 : -1;
    // Kept as an index because later push_backs can move the nodes and void a reference.
    const int body_index = static_cast<int>(model->nodes.size());
    model->nodes.push_back(body);
    for (std::size_t k = 0; k < d.lod_resolutions.size(); ++k) {
        engine::ModelNode stand_in = body;
        stand_in.name = model->meshes[k + 1].name;
        stand_in.mesh = static_cast<int>(k + 1);
        stand_in.lod_of = body_index;
        model->nodes[static_cast<std::size_t>(body_index)].lods.push_back(static_cast<int>(model->nodes.size()));
        model->nodes.push_back(std::move(stand_in));
    }
    model->clips = creature_clips(d);
    return model;
}

std::vector<std::uint8_t> generate_glb(const ModelDescription& description) {
    return write_glb(*build_model(description));
}

}  // namespace models
