/*
 * Turns the fields and transforms of box, sphere, capsule and terrain colliders into world-space
 * bounds and triangle lists, and ties a collider's enable, disable and destroy to the physics
 * service. Bounds and meshes are worked out afresh from the current fields on each call. For
 * boxes, spheres and capsules both start from one world-space helper, so they agree on pose and
 * size. Meshes are built vertices first, because the helper that winds each triangle reads the
 * positions already pushed. Terrain data is read through effective_resolution and sample, which
 * turn unusable heights into a flat two by two grid.
 */
#include "platform/engine/physics/internal/collider.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/render/internal/graphics.h"
#include "platform/engine/core/internal/transform.h"

namespace engine {

namespace {

/// Pushes one triangle wound so that cross(v1 - v0, v2 - v0) points along `outward`;
/// deciding per triangle keeps mirrored (negative) scales right too.
void add_triangle(const std::vector<vec3>& vertices, std::vector<int>& indices, int a, int b, int c,
                  const vec3& outward) {
    // The indices must already refer to pushed vertices. The cross product is the normal of the
    // order a, b, c; when it points against outward, swapping two corners reverses it. A triangle
    // without area gives a zero normal and is kept as passed.
    const vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
    indices.insert(indices.end(), {a, b, c});
}

/// For convex shapes: outward is away from the shape's centre.
void add_convex_triangle(const std::vector<vec3>& vertices, std::vector<int>& indices, int a, int b, int c,
                         const vec3& shape_center) {
    // The direction from the shape's centre to the triangle's centroid is enough to tell outside
    // from inside on a convex shape, so callers may pass the corners in either order.
    const vec3 centroid = (vertices[a] + vertices[b] + vertices[c]) / 3.0f;
    add_triangle(vertices, indices, a, b, c, centroid - shape_center);
}

/// Two unit vectors perpendicular to `axis` and to each other.
void perpendiculars(const vec3& axis, vec3& u, vec3& w) {
    // The helper must not be nearly parallel to the axis, or the cross product shrinks towards
    // zero and normalizing it fails. An upright axis therefore takes kRight instead of kUp.
    const vec3 helper = std::abs(axis.y) < 0.9f ? kUp : kRight;
    u = glm::normalize(glm::cross(axis, helper));
    // Needs no normalizing: the cross product of two perpendicular unit vectors is already of unit
    // length, provided the axis is.
    w = glm::cross(axis, u);
}

Bounds bounds_of_points(const vec3* points, int count) {
    // Starts from the first point, so count must be at least 1.
    Bounds b{points[0], points[0]};
    for (int i = 1; i < count; ++i) {
        b.min = glm::min(b.min, points[i]);
        b.max = glm::max(b.max, points[i]);
    }
    return b;
}

float max_abs(float a, float b) { return std::max(std::abs(a), std::abs(b)); }

}  // namespace

void append_capsule_triangles(std::vector<vec3>& vertices, std::vector<int>& indices, const vec3& center,
                              const vec3& axis, float half_segment, float radius) {
    constexpr int kSegments = 8;
    constexpr int kQuarterRings = 3;  // latitude steps from a pole to the equator
    vec3 u, w;
    perpendiculars(axis, u, w);
    struct Ring {
        float offset;  // along the axis from the centre
        float radius;
    };
    // Rings run in order from the +axis pole to the -axis pole, which lets the faces below join
    // each ring to the next. The poles are single vertices and not rings. With steps of 30 degrees
    // a capsule gets 6 rings, 50 vertices and 96 triangles; a sphere gets 5 rings, 42 vertices and
    // 80 triangles.
    std::vector<Ring> rings;
    const float step = std::numbers::pi_v<float> * 0.5f / kQuarterRings;
    for (int k = 1; k <= kQuarterRings; ++k)
        rings.push_back({half_segment + radius * std::cos(k * step), radius * std::sin(k * step)});
    // A sphere's two equators coincide: keep one.
    for (int k = half_segment > 0.0f ? kQuarterRings : kQuarterRings - 1; k >= 1; --k)
        rings.push_back({-half_segment - radius * std::cos(k * step), radius * std::sin(k * step)});

    // The caller's vertices may already hold other shapes, so every index is offset by what was
    // there before. The first pole sits at base and the rings follow it.
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(center + axis * (half_segment + radius));
    for (const Ring& ring : rings)
        for (int s = 0; s < kSegments; ++s) {
            const float phi = 2.0f * std::numbers::pi_v<float> * s / kSegments;
            vertices.push_back(center + axis * ring.offset + (u * std::cos(phi) + w * std::sin(phi)) * ring.radius);
        }
    vertices.push_back(center - axis * (half_segment + radius));
    const int bottom = static_cast<int>(vertices.size()) - 1;
    const int ring_count = static_cast<int>(rings.size());
    // The modulo closes the ring: segment 8 is segment 0 again, so the last face reuses the first
    // column of vertices.
    auto at = [&](int ring, int s) { return base + 1 + ring * kSegments + (s % kSegments); };
    for (int s = 0; s < kSegments; ++s) {
        add_convex_triangle(vertices, indices, base, at(0, s), at(0, s + 1), center);
        // Each gap between neighbouring rings is a band of quads, two triangles per segment. For a
        // capsule, the band between the two equators forms the straight part.
        for (int r = 0; r + 1 < ring_count; ++r) {
            add_convex_triangle(vertices, indices, at(r, s), at(r + 1, s), at(r + 1, s + 1), center);
            add_convex_triangle(vertices, indices, at(r, s), at(r + 1, s + 1), at(r, s + 1), center);
        }
        add_convex_triangle(vertices, indices, bottom, at(ring_count - 1, s), at(ring_count - 1, s + 1), center);
    }
}

// ---- Collider ----------------------------------------------------------------------------

RigidBody* Collider::attached_rigid_body() const { return physics() ? Physics::body_of(*this) : nullptr; }

vec3 Collider::world_center() const { return transform().position() + center; }

void Collider::on_enable() { engine().service<Physics>().add_collider(*this); }

void Collider::on_disable() {
    // Tests the physics_ pointer itself, so a collider that was never given a service is skipped.
    if (physics_) physics_->remove_collider(*this, true);
}

void Collider::on_destroy() {
    // Relies on physics_ being set whenever waiting_in_ is. Without this call the parked entry
    // would go on referring to a collider that is being destroyed.
    if (waiting_in_) physics_->drop_waiting_collider(*this);
}

void Collider::describe(TypeBuilder<Collider>& type) {
    type.base<Behaviour>().field("center", &Collider::center).field("is_trigger", &Collider::is_trigger);
}

// ---- BoxCollider -------------------------------------------------------------------------

namespace {

/// The box's eight corners in world space, bit 0/1/2 of the index choosing +x/+y/+z.
std::array<vec3, 8> box_corners(const BoxCollider& box) {
    // The full matrix is applied to each corner, so rotation and scale both reach the box,
    // including its center offset.
    const glm::mat4 m = box.transform().local_to_world();
    const vec3 h = box.size * 0.5f;
    std::array<vec3, 8> out;
    for (int i = 0; i < 8; ++i) {
        // For example, size (2, 4, 6) with no offset and i = 5 (bits 0 and 2 set) gives the local
        // corner (1, -2, 3).
        const vec3 local = box.center + vec3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        out[i] = vec3(m * vec4(local, 1.0f));
    }
    return out;
}

}  // namespace

Bounds BoxCollider::bounds() const {
    const auto corners = box_corners(*this);
    return bounds_of_points(corners.data(), 8);
}

void BoxCollider::append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const {
    const auto corners = box_corners(*this);
    const int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), corners.begin(), corners.end());
    // The corners lie symmetrically about the box's centre, so the middle of their bounds is that
    // centre even when the box is rotated.
    const vec3 mid = bounds_of_points(corners.data(), 8).center();
    // Each face: the four corners sharing one bit value, as a quad around the face.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            // The corners of a face share bit `axis`, and a and b are the other two bits. For axis
            // 0, side 1 this gives s = 1, a = 2, b = 4 and corners 1, 3, 7, 5: the +x face.
            // Successive corners differ in one bit, so the quad follows the edges and does not
            // cross itself.
            const int a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3), s = side << axis;
            const int q[4] = {base + s, base + (s | a), base + (s | a | b), base + (s | b)};
            add_convex_triangle(vertices, indices, q[0], q[1], q[2], mid);
            add_convex_triangle(vertices, indices, q[0], q[2], q[3], mid);
        }
}

void BoxCollider::describe(TypeBuilder<BoxCollider>& type) {
    type.base<Collider>().field("size", &BoxCollider::size);
}

// ---- SphereCollider ----------------------------------------------------------------------

namespace {

float sphere_world_radius(const SphereCollider& s) {
    const vec3 scale = s.transform().lossy_scale();
    // Absolute values keep the radius non-negative under mirrored scales: radius 0.5 with scale
    // (1, -3, 2) gives 1.5.
    return std::abs(s.radius) * std::max(max_abs(scale.x, scale.y), std::abs(scale.z));
}

}  // namespace

Bounds SphereCollider::bounds() const {
    const vec3 c = transform().transform_point(center);
    const float r = sphere_world_radius(*this);
    return {c - vec3(r), c + vec3(r)};
}

void SphereCollider::append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const {
    // A half segment of zero makes the capsule mesh a sphere, and kUp merely places its poles.
    append_capsule_triangles(vertices, indices, transform().transform_point(center), kUp, 0.0f,
                             sphere_world_radius(*this));
}

void SphereCollider::describe(TypeBuilder<SphereCollider>& type) {
    type.base<Collider>().field("radius", &SphereCollider::radius).invariant([](const SphereCollider& s) {
        std::vector<std::string> out;
        if (s.radius < 0.0f) out.push_back("radius " + std::to_string(s.radius) + " is negative");
        return out;
    });
}

// ---- CapsuleCollider ---------------------------------------------------------------------

namespace {

struct CapsuleWorld {
    vec3 center;
    vec3 axis;
    float half_segment;
    float radius;
};

CapsuleWorld capsule_world(const CapsuleCollider& c) {
    // An out-of-range direction still indexes a real axis here; describe reports it separately.
    const int d = std::clamp(c.direction, 0, 2);
    const vec3 scale = c.transform().lossy_scale();
    // The thickness follows the larger scale of the two axes across the capsule, the length the
    // scale along it. With direction 1, scale (2, 3, 1), radius 0.5 and height 2, r is 1 and half
    // is 6 / 2 - 1 = 2.
    const float r = std::abs(c.radius) * max_abs(scale[(d + 1) % 3], scale[(d + 2) % 3]);
    // When the height is below two radii the straight part becomes zero and the capsule a sphere.
    const float half = std::max(0.0f, std::abs(c.height * scale[d]) * 0.5f - r);
    vec3 local_axis(0.0f);
    local_axis[d] = 1.0f;
    // The axis is only rotated, never scaled, so it keeps the unit length that
    // append_capsule_triangles and bounds need.
    return {c.transform().transform_point(c.center), c.transform().rotation() * local_axis, half, r};
}

}  // namespace

Bounds CapsuleCollider::bounds() const {
    const CapsuleWorld w = capsule_world(*this);
    // A capsule is enclosed by the boxes of its two end spheres, so the cap centres widened by the
    // radius suffice.
    const vec3 a = w.center + w.axis * w.half_segment, b = w.center - w.axis * w.half_segment;
    return {glm::min(a, b) - vec3(w.radius), glm::max(a, b) + vec3(w.radius)};
}

void CapsuleCollider::append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const {
    const CapsuleWorld w = capsule_world(*this);
    append_capsule_triangles(vertices, indices, w.center, w.axis, w.half_segment, w.radius);
}

void CapsuleCollider::describe(TypeBuilder<CapsuleCollider>& type) {
    type.base<Collider>()
        .field("radius", &CapsuleCollider::radius)
        .field("height", &CapsuleCollider::height)
        .field("direction", &CapsuleCollider::direction)
        .invariant([](const CapsuleCollider& c) {
            std::vector<std::string> out;
            if (c.direction < 0 || c.direction > 2)
                out.push_back("direction " + std::to_string(c.direction) + " is not an axis (0 = x, 1 = y, 2 = z)");
            if (c.radius < 0.0f) out.push_back("radius " + std::to_string(c.radius) + " is negative");
            if (c.height < 0.0f) out.push_back("height " + std::to_string(c.height) + " is negative");
            return out;
        });
}

// ---- TerrainCollider ---------------------------------------------------------------------

namespace {

bool heights_usable(const TerrainCollider& t) {
    // The resolution is checked before the casts, so a negative value is never turned into a huge
    // unsigned one, and the product is taken in size_t to avoid int overflow.
    return t.resolution >= 2 && !t.heights.empty() &&
           t.heights.size() == static_cast<std::size_t>(t.resolution) * static_cast<std::size_t>(t.resolution);
}

}  // namespace

int TerrainCollider::effective_resolution() const { return heights_usable(*this) ? resolution : 2; }

float TerrainCollider::sample(int x, int z) const {
    if (!heights_usable(*this)) return 0.0f;
    // x and z are not range-checked: callers must stay within 0 to effective_resolution() - 1.
    const float h = heights[static_cast<std::size_t>(z) * resolution + x];
    // Finiteness is tested first because clamp would let NaN through. Infinity also reads as 0,
    // not as the top of the range.
    return std::isfinite(h) ? std::clamp(h, 0.0f, 1.0f) : 0.0f;
}

std::vector<std::string> TerrainCollider::problems() const {
    std::vector<std::string> out;
    if (resolution < 2) out.push_back("resolution " + std::to_string(resolution) + " is below 2");
    // With a resolution below 2 no sample count fits, so non-empty heights are reported as well.
    const std::size_t expected = resolution >= 2 ? static_cast<std::size_t>(resolution) * resolution : 0;
    if (!heights.empty() && heights.size() != expected)
        out.push_back("heights has " + std::to_string(heights.size()) + " values, expected resolution × resolution = " +
                      std::to_string(expected));
    // The negated range test also catches NaN. Only the first bad sample is reported, which keeps
    // the text short for a large grid.
    for (std::size_t i = 0; i < heights.size(); ++i)
        if (!(heights[i] >= 0.0f && heights[i] <= 1.0f)) {
            out.push_back("heights[" + std::to_string(i) + "] = " + std::to_string(heights[i]) + " is outside 0..1");
            break;
        }
    if (size.x <= 0.0f || size.z <= 0.0f || size.y < 0.0f)
        out.push_back("size must have positive width and length and a non-negative height range");
    return out;
}

float TerrainCollider::height_at(float x, float z) const {
    const int n = effective_resolution();
    const vec3 corner = origin();
    const float cells = static_cast<float>(n - 1);
    // Converts metres to grid units, with a floor on the size so that zero does not divide. On a
    // 100 m side with 5 samples, 30 m from the corner is 0.3 × 4 = 1.2: cell 1, fraction 0.2.
    const float gx = std::clamp((x - corner.x) / std::max(size.x, 1e-6f) * cells, 0.0f, cells);
    const float gz = std::clamp((z - corner.z) / std::max(size.z, 1e-6f) * cells, 0.0f, cells);
    // On the far edge gx equals n - 1, which has no cell beyond it. Capping at n - 2 uses the last
    // cell with a fraction of 1, so ix + 1 stays a valid sample.
    const int ix = std::min(static_cast<int>(gx), n - 2), iz = std::min(static_cast<int>(gz), n - 2);
    const float tx = gx - ix, tz = gz - iz;
    // Fractions summing to at most 1 lie in the triangle at h00, the others in the one at h11.
    // With h11 = 1, the other corners 0 and both fractions 0.75, the result is 1 - 0.25 - 0.25 =
    // 0.5.
    const float h00 = sample(ix, iz), h10 = sample(ix + 1, iz), h01 = sample(ix, iz + 1), h11 = sample(ix + 1, iz + 1);
    // Each cell is split along its (x+1, z)-(x, z+1) diagonal, as the simulation's shape is.
    const float h = tx + tz <= 1.0f ? h00 + tx * (h10 - h00) + tz * (h01 - h00)
                                    : h11 + (1.0f - tx) * (h01 - h11) + (1.0f - tz) * (h10 - h11);
    return corner.y + h * size.y;
}

vec2 TerrainCollider::texture_coord_at(const vec3& world) const {
    const vec3 corner = origin();
    return {std::clamp((world.x - corner.x) / std::max(size.x, 1e-6f), 0.0f, 1.0f),
            std::clamp((world.z - corner.z) / std::max(size.z, 1e-6f), 0.0f, 1.0f)};
}

Bounds TerrainCollider::bounds() const {
    const int n = effective_resolution();
    // Starts inverted; samples lie in 0..1, so the first one sets both limits. The scan visits the
    // whole grid on every call.
    float low = 1.0f, high = 0.0f;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            low = std::min(low, sample(x, z));
            high = std::max(high, sample(x, z));
        }
    const vec3 corner = origin();
    return {corner + vec3(0.0f, low * size.y, 0.0f), corner + vec3(size.x, high * size.y, size.z)};
}

void TerrainCollider::append_triangles(std::vector<vec3>& vertices, std::vector<int>& indices) const {
    const int n = effective_resolution();
    const vec3 corner = origin();
    const int base = static_cast<int>(vertices.size());
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            vertices.push_back(corner + vec3(size.x * x / (n - 1), sample(x, z) * size.y, size.z * z / (n - 1)));
    // Must match the row order in which the vertices were pushed, x running fastest.
    auto at = [&](int x, int z) { return base + z * n + x; };
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            // Both triangles share the (x+1, z)-(x, z+1) diagonal that height_at interpolates
            // across, so the mesh and the sampled heights agree. A heightfield has no centre to
            // face away from, so up serves as outward.
            add_triangle(vertices, indices, at(x, z), at(x + 1, z), at(x, z + 1), kUp);
            add_triangle(vertices, indices, at(x + 1, z), at(x, z + 1), at(x + 1, z + 1), kUp);
        }
}

void TerrainCollider::set_heights(int samples_per_side, std::vector<float> samples) {
    resolution = samples_per_side;
    // The count is not checked against the resolution here: a mismatch makes the terrain read as
    // flat and shows up in problems().
    heights = std::move(samples);
    mark_edited();
}

void TerrainCollider::on_enable() {
    // The base call must stay, since overriding it would otherwise leave the terrain unregistered
    // with physics.
    Collider::on_enable();
    engine().service<Graphics>().join(*this);
}

void TerrainCollider::on_disable() {
    Collider::on_disable();
    engine().service<Graphics>().leave(*this);
}

void TerrainCollider::describe(TypeBuilder<TerrainCollider>& type) {
    type.base<Collider>()
        .field("size", &TerrainCollider::size)
        .field("resolution", &TerrainCollider::resolution)
        .field("heights", &TerrainCollider::heights)
        .invariant([](const TerrainCollider& t) { return t.problems(); });
}

}  // namespace engine
