#include "platform/engine/physics/internal/terrain_sweep.h"

#include <algorithm>
#include <cmath>

namespace engine::sweep {

namespace {

// Steps of the advancement before the touch is taken where it has got to (it converges in a
// few; only a near graze needs more, and that stops at the closing-speed check first).
constexpr int kMaxSteps = 24;
// A closing speed below this (per metre of motion) is moving along the surface, not into it.
constexpr float kMinClosing = 1e-4f;
constexpr float kTinyDistance = 1e-6f;

/// The unit normal of the triangle's counterclockwise face, or zero for a sliver.
vec3 face_normal(const overlap::Triangle& t) {
    const vec3 n = glm::cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
    const float l = glm::length(n);
    return l > 1e-12f ? n / l : vec3(0.0f);
}

/// How far along unit `dir` the capsule first touches the triangle's plane, on either side: it
/// cannot touch the triangle sooner. Infinite when it never does. On a face the advancement
/// starts right at the touch.
float plane_reach(const overlap::Triangle& t, const vec3& face, const overlap::Capsule& c, const vec3& dir) {
    if (face == vec3(0.0f)) return 0.0f;
    const float reach = c.radius;
    const float side_a = glm::dot(face, c.a - t.v[0]), side_b = glm::dot(face, c.b - t.v[0]);
    const float lo = std::min(side_a, side_b), hi = std::max(side_a, side_b);
    const float speed = glm::dot(face, dir);
    if (lo > reach) return speed < 0.0f ? (lo - reach) / -speed : INFINITY;
    if (hi < -reach) return speed > 0.0f ? (-reach - hi) / speed : INFINITY;
    return 0.0f;
}

/// The cells of one axis whose span meets [from, to], clamped to the grid: empty when first > last.
void cell_span(float from, float to, float origin, float cell, int cells, int& first, int& last) {
    const float limit = static_cast<float>(cells);
    first = static_cast<int>(std::clamp(std::floor((from - origin) / cell), -1.0f, limit));
    last = static_cast<int>(std::clamp(std::floor((to - origin) / cell), -1.0f, limit));
    first = std::max(first, 0);
    last = std::min(last, cells - 1);
}

/// The triangle moved by -origin.
overlap::Triangle shifted(const overlap::Triangle& t, const vec3& origin) {
    return {{t.v[0] - origin, t.v[1] - origin, t.v[2] - origin}};
}

/// Conservative advancement along unit `dir` from `start` (no further than the first touch)
/// up to `limit` metres, for a capsule and triangle given relative to a point near the capsule
/// so that distances keep their precision far from the world's origin. The distance from the
/// moving axis to the triangle is convex along the motion, so a step of the gap over the
/// closing speed toward the nearest pair never passes the first touch, and near it each step
/// closes most of what is left.
bool sweep_triangle(const overlap::Capsule& c, const vec3& dir, float len, float start, float limit,
                    const overlap::Triangle& t, const vec3& face, Hit& hit) {
    if (start > limit) return false;
    float travelled = start;
    for (int step = 0;; ++step) {
        const vec3 offset = dir * travelled;
        vec3 on_axis, on_triangle;
        const float distance =
            std::sqrt(overlap::segment_triangle_closest(c.a + offset, c.b + offset, t, on_axis, on_triangle));
        // With the axis through the triangle the nearest pair has no direction: out of the face.
        const vec3 normal = distance > kTinyDistance ? (on_axis - on_triangle) / distance
                            : face != vec3(0.0f)     ? face
                                                     : -dir;
        const float closing = -glm::dot(normal, dir);
        if (closing < kMinClosing) return false;
        const float gap = distance - c.radius;
        if (gap <= kContactTolerance || step + 1 == kMaxSteps) {
            hit = {travelled / len, on_triangle, normal};
            return true;
        }
        travelled += gap / closing;
        if (travelled > limit) return false;
    }
}

}  // namespace

bool capsule_triangle(const overlap::Capsule& c, const vec3& motion, const overlap::Triangle& t, Hit& hit) {
    const float len = glm::length(motion);
    if (!(len > 0.0f)) return false;
    const vec3 origin = c.b, dir = motion / len;
    const overlap::Capsule local{c.a - origin, vec3(0.0f), c.radius};
    const overlap::Triangle near = shifted(t, origin);
    const vec3 face = face_normal(t);
    if (!sweep_triangle(local, dir, len, plane_reach(near, face, local, dir), len, near, face, hit)) return false;
    hit.point += origin;
    return true;
}

vec3 TerrainGrid::vertex(int x, int z) const {
    return corner + vec3(static_cast<float>(x) * cell_x, heights[static_cast<std::size_t>(z) * samples + x],
                         static_cast<float>(z) * cell_z);
}

void TerrainGrid::cell_triangles(int x, int z, overlap::Triangle& first, overlap::Triangle& second) const {
    const vec3 near_x = vertex(x + 1, z), near_z = vertex(x, z + 1);
    first = {{vertex(x, z), near_z, near_x}};
    second = {{near_x, near_z, vertex(x + 1, z + 1)}};
}

bool capsule_terrain(const overlap::Capsule& c, const vec3& motion, const TerrainGrid& grid, Hit& hit) {
    const float len = glm::length(motion);
    if (grid.samples < 2 || !grid.heights || !(len > 0.0f)) return false;
    const vec3 dir = motion / len;
    const vec3 reach(c.radius + kContactTolerance);
    const vec3 lo = glm::min(glm::min(c.a, c.b), glm::min(c.a, c.b) + motion) - reach;
    const vec3 hi = glm::max(glm::max(c.a, c.b), glm::max(c.a, c.b) + motion) + reach;
    int x0, x1, z0, z1;
    cell_span(lo.x, hi.x, grid.corner.x, grid.cell_x, grid.samples - 1, x0, x1);
    cell_span(lo.z, hi.z, grid.corner.z, grid.cell_z, grid.samples - 1, z0, z1);
    const vec3 origin = c.b;
    const overlap::Capsule local{c.a - origin, vec3(0.0f), c.radius};
    bool found = false;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            // The swept bounds in the cell's own units, clamped to it: the first triangle lies
            // where u + v <= 1, the second where u + v >= 1.
            const float u0 = std::max((lo.x - grid.corner.x) / grid.cell_x - static_cast<float>(x), 0.0f);
            const float v0 = std::max((lo.z - grid.corner.z) / grid.cell_z - static_cast<float>(z), 0.0f);
            const float u1 = std::min((hi.x - grid.corner.x) / grid.cell_x - static_cast<float>(x), 1.0f);
            const float v1 = std::min((hi.z - grid.corner.z) / grid.cell_z - static_cast<float>(z), 1.0f);
            overlap::Triangle cell[2];
            grid.cell_triangles(x, z, cell[0], cell[1]);
            const bool under[2] = {u0 + v0 <= 1.0f, u1 + v1 >= 1.0f};
            for (int i = 0; i < 2; ++i) {
                if (!under[i]) continue;
                const overlap::Triangle t = shifted(cell[i], origin);
                const vec3 face = face_normal(t);
                Hit h;
                if (!sweep_triangle(local, dir, len, plane_reach(t, face, local, dir), found ? hit.fraction * len : len,
                                    t, face, h))
                    continue;
                if (!found || h.fraction < hit.fraction) hit = h;
                found = true;
            }
        }
    if (found) hit.point += origin;
    return found;
}

}  // namespace engine::sweep
