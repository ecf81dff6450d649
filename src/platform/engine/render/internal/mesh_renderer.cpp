#include "platform/engine/render/internal/mesh_renderer.h"

#include <cassert>
#include <cmath>
#include <limits>

#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

namespace {

constexpr int kSegments = 24;  // around the y axis
constexpr int kRings = 16;     // from pole to pole

std::uint32_t index_of(const Mesh& m) { return static_cast<std::uint32_t>(m.vertices.size()); }

void add_vertex(Mesh& m, const vec3& position, const vec3& normal, const vec2& uv) {
    m.vertices.push_back(position);
    m.normals.push_back(normal);
    m.uvs.push_back(uv);
}

/// A flat rectangle facing `normal`, spanned by half-axes `u` and `v` with cross(u, v)
/// along `normal`. Seen from the front, `v` points right and `u` up, so the texture's
/// x follows `v` and its y follows `u`.
void add_rect(Mesh& m, const vec3& center, const vec3& u, const vec3& v, const vec3& normal) {
    const std::uint32_t a = index_of(m);
    add_vertex(m, center - u - v, normal, {0, 0});
    add_vertex(m, center + u - v, normal, {0, 1});
    add_vertex(m, center + u + v, normal, {1, 1});
    add_vertex(m, center - u + v, normal, {1, 0});
    m.indices.insert(m.indices.end(), {a, a + 1, a + 2, a, a + 2, a + 3});
}

Mesh make_cube() {
    Mesh m;
    const vec3 x = kRight * 0.5f, y = kUp * 0.5f, z = kForward * 0.5f;
    // Each (u, v) pair has cross(u, v) along the face normal; the sides keep y as up.
    add_rect(m, x, y, z, kRight);
    add_rect(m, -x, y, -z, -kRight);
    add_rect(m, y, z, x, kUp);
    add_rect(m, -y, x, z, -kUp);
    add_rect(m, z, y, -x, kForward);
    add_rect(m, -z, y, x, -kForward);
    return m;
}

/// A grid of `rows` rings of `kSegments + 1` vertices each, starting at vertex `first`; a
/// pole's ring has all its vertices in one point.
struct RingGrid {
    std::uint32_t first = 0;
    int rows = 0;
    bool bottom_pole = false;
    bool top_pole = false;
};

/// Joins the grid's rings. Along a ring the angle grows and rings go upwards, which makes
/// cross(d/dangle, d/dup) point outwards. Triangles that would collapse on a pole are left out.
void join_rings(Mesh& m, const RingGrid& grid) {
    const std::uint32_t stride = kSegments + 1;
    for (int j = 0; j + 1 < grid.rows; ++j)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kSegments); ++i) {
            const std::uint32_t a = grid.first + j * stride + i, b = a + 1, c = b + stride, d = a + stride;
            if (!(grid.bottom_pole && j == 0)) m.indices.insert(m.indices.end(), {a, b, c});
            if (!(grid.top_pole && j + 2 == grid.rows)) m.indices.insert(m.indices.end(), {a, c, d});
        }
}

/// The unit-sphere direction at `angle` around y and `elevation` above the equator.
vec3 sphere_direction(float angle, float elevation) {
    return {std::cos(elevation) * std::sin(angle), std::sin(elevation), std::cos(elevation) * std::cos(angle)};
}

/// A band of sphere rings of radius 0.5: `count` steps (count + 1 rings) from elevation
/// `from` to `to` (radians), moved up by `lift`, with the texture's y going from `v0` to `v1`.
struct SphereBand {
    float from = 0.0f;
    float to = 0.0f;
    int count = 1;
    float lift = 0.0f;
    float v0 = 0.0f;
    float v1 = 1.0f;
};

void add_sphere_rings(Mesh& m, const SphereBand& band) {
    const auto [from, to, count, lift, v0, v1] = band;
    for (int j = 0; j <= count; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(count);
        const float elevation = from + (to - from) * t;
        for (int i = 0; i <= kSegments; ++i) {
            const float s = static_cast<float>(i) / kSegments;
            const vec3 n = sphere_direction(s * glm::two_pi<float>(), elevation);
            add_vertex(m, n * 0.5f + kUp * lift, n, {1.0f - s, v0 + (v1 - v0) * t});
        }
    }
}

Mesh make_sphere() {
    Mesh m;
    add_sphere_rings(m, {.from = -glm::half_pi<float>(), .to = glm::half_pi<float>(), .count = kRings});
    join_rings(m, {.rows = kRings + 1, .bottom_pole = true, .top_pole = true});
    return m;
}

Mesh make_capsule() {
    Mesh m;
    // Two hemispheres 1 apart; the equator ring appears twice so the side joins them.
    add_sphere_rings(m, {.from = -glm::half_pi<float>(), .to = 0.0f, .count = kRings / 2, .lift = -0.5f, .v1 = 0.25f});
    add_sphere_rings(m, {.from = 0.0f, .to = glm::half_pi<float>(), .count = kRings / 2, .lift = 0.5f, .v0 = 0.75f});
    join_rings(m, {.rows = kRings + 2, .bottom_pole = true, .top_pole = true});
    return m;
}

void add_cap(Mesh& m, float y, const vec3& normal) {
    const std::uint32_t center = index_of(m);
    add_vertex(m, {0, y, 0}, normal, {0.5f, 0.5f});
    for (int i = 0; i <= kSegments; ++i) {
        const float angle = static_cast<float>(i) / kSegments * glm::two_pi<float>();
        const vec3 d{std::sin(angle), 0.0f, std::cos(angle)};
        add_vertex(m, d * 0.5f + kUp * y, normal, {0.5f + d.x * 0.5f, 0.5f + d.z * 0.5f});
    }
    for (std::uint32_t i = 1; i <= static_cast<std::uint32_t>(kSegments); ++i) {
        // Seen from above the angle runs clockwise; from below, counter-clockwise.
        if (normal.y > 0.0f)
            m.indices.insert(m.indices.end(), {center, center + i, center + i + 1});
        else
            m.indices.insert(m.indices.end(), {center, center + i + 1, center + i});
    }
}

Mesh make_cylinder() {
    Mesh m;
    for (int j = 0; j <= 1; ++j)
        for (int i = 0; i <= kSegments; ++i) {
            const float s = static_cast<float>(i) / kSegments;
            const vec3 n = sphere_direction(s * glm::two_pi<float>(), 0.0f);
            add_vertex(m, n * 0.5f + kUp * (j == 0 ? -1.0f : 1.0f), n, {1.0f - s, static_cast<float>(j)});
        }
    join_rings(m, {.rows = 2});
    add_cap(m, 1.0f, kUp);
    add_cap(m, -1.0f, -kUp);
    return m;
}

Mesh make_plane() {
    Mesh m;
    add_rect(m, vec3(0.0f), kForward * 5.0f, kRight * 5.0f, kUp);
    return m;
}

Mesh make_quad() {
    Mesh m;
    add_rect(m, vec3(0.0f), kUp * 0.5f, kRight * 0.5f, -kForward);
    return m;
}

std::shared_ptr<const Mesh> build(PrimitiveMesh shape) {
    switch (shape) {
        case PrimitiveMesh::Cube: return std::make_shared<const Mesh>(make_cube());
        case PrimitiveMesh::Sphere: return std::make_shared<const Mesh>(make_sphere());
        case PrimitiveMesh::Capsule: return std::make_shared<const Mesh>(make_capsule());
        case PrimitiveMesh::Cylinder: return std::make_shared<const Mesh>(make_cylinder());
        case PrimitiveMesh::Plane: return std::make_shared<const Mesh>(make_plane());
        case PrimitiveMesh::Quad: return std::make_shared<const Mesh>(make_quad());
    }
    assert(false && "unknown primitive mesh");
    return nullptr;
}

}  // namespace

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    vec3 lo = vertices.front(), hi = vertices.front();
    for (const vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return Bounds{lo, hi};
}

bool Mesh::is_valid() const {
    const std::size_t n = vertices.size();
    if (normals.size() != n || uvs.size() != n || (!colors.empty() && colors.size() != n)) return false;
    if (indices.size() % 3 != 0) return false;
    for (std::uint32_t i : indices)
        if (i >= n) return false;
    return true;
}

void Mesh::append(const Mesh& part, const glm::mat4& transform, std::optional<Color> tint) {
    assert(part.is_valid() && "appended mesh part is malformed");
    const auto base = index_of(*this);
    const glm::mat3 normal_matrix = glm::transpose(glm::inverse(glm::mat3(transform)));
    // Keep colours one per vertex as soon as either side has any.
    const bool coloured = tint || !colors.empty() || !part.colors.empty();
    if (coloured && colors.empty()) colors.assign(vertices.size(), Color{});
    for (std::size_t i = 0; i < part.vertices.size(); ++i) {
        vertices.push_back(vec3(transform * vec4(part.vertices[i], 1.0f)));
        normals.push_back(glm::normalize(normal_matrix * part.normals[i]));
        uvs.push_back(part.uvs[i]);
        if (coloured) colors.push_back(tint ? *tint : part.colors.empty() ? Color{} : part.colors[i]);
    }
    // A mirroring transform turns the triangles inside out unless their order flips too.
    const bool mirrored = glm::determinant(glm::mat3(transform)) < 0.0f;
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const std::uint32_t a = base + part.indices[t], b = base + part.indices[t + 1], c = base + part.indices[t + 2];
        if (mirrored)
            indices.insert(indices.end(), {a, c, b});
        else
            indices.insert(indices.end(), {a, b, c});
    }
}

void Mesh::recalculate_normals() {
    normals.assign(vertices.size(), vec3(0.0f));
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const vec3& a = vertices[indices[t]];
        const vec3 face = glm::cross(vertices[indices[t + 1]] - a, vertices[indices[t + 2]] - a);
        for (int k = 0; k < 3; ++k) normals[indices[t + k]] += face;
    }
    for (vec3& n : normals) n = glm::length(n) > 0.0f ? glm::normalize(n) : kUp;
}

const std::shared_ptr<const Mesh>& Mesh::primitive(PrimitiveMesh shape) {
    static const std::array<std::shared_ptr<const Mesh>, 6> meshes = [] {
        std::array<std::shared_ptr<const Mesh>, 6> all;
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = build(static_cast<PrimitiveMesh>(i));
        return all;
    }();
    return meshes.at(static_cast<std::size_t>(shape));
}

void MeshRenderer::describe(TypeBuilder<MeshRenderer>& type) {
    type.base<Behaviour>();
    type.field("mesh", &MeshRenderer::primitive);
    type.field("materials", &MeshRenderer::materials);
    type.field("model", &MeshRenderer::model);
    type.field("cast_shadows", &MeshRenderer::cast_shadows);
    type.field("receive_shadows", &MeshRenderer::receive_shadows);
}

const std::shared_ptr<const Mesh>& MeshRenderer::shared_mesh() const {
    return generated_ ? generated_ : Mesh::primitive(primitive);
}

const Mesh& MeshRenderer::mesh() const { return *shared_mesh(); }

std::shared_ptr<Material> MeshRenderer::material() const { return materials.empty() ? nullptr : materials.front(); }

void MeshRenderer::set_material(std::shared_ptr<Material> material) {
    instanced_ = false;
    if (materials.empty())
        materials.push_back(std::move(material));
    else
        materials.front() = std::move(material);
}

std::shared_ptr<Material> MeshRenderer::instance_material() {
    if (materials.empty() || !materials.front()) return nullptr;
    if (!instanced_) {
        materials.front() = materials.front()->clone();
        instanced_ = true;
    }
    return materials.front();
}

Bounds MeshRenderer::bounds() const {
    const Bounds local = mesh().bounds();
    const glm::mat4 to_world = transform().local_to_world();
    Bounds world{vec3(std::numeric_limits<float>::max()), vec3(std::numeric_limits<float>::lowest())};
    for (int corner = 0; corner < 8; ++corner) {
        const vec3 p{corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
                     corner & 4 ? local.max.z : local.min.z};
        const vec3 w = vec3(to_world * vec4(p, 1.0f));
        world.min = glm::min(world.min, w);
        world.max = glm::max(world.max, w);
    }
    return world;
}

void MeshRenderer::on_enable() { engine().service<Graphics>().join(*this); }
void MeshRenderer::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine
