#include "platform/engine/terrain_sweep.h"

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

/// The direction from the triangle toward the capsule's axis at their nearest points.
vec3 toward_axis(const vec3& on_axis, const vec3& on_triangle, float distance, const vec3& face, const vec3& dir) {
    if (distance > kTinyDistance) return (on_axis - on_triangle) / distance;
    return face != vec3(0.0f) ? face : -dir;
}

/// The normal of a touch. The triangle bounds a solid behind its face: a capsule touching it
/// from behind, or whose axis crosses it, goes out the front.
vec3 touch_normal(const vec3& toward, const vec3& face) {
    return face != vec3(0.0f) && glm::dot(toward, face) < -1.0f + 1e-3f ? face : toward;
}

/// Whether the capsule comes within reach of the triangle's plane anywhere along its motion:
/// a cheap test that passes over the ground a capsule walks along without touching.
bool reaches_plane(const overlap::Triangle& t, const vec3& face, const overlap::Capsule& c, const vec3& motion) {
    if (face == vec3(0.0f)) return true;
    const float reach = c.radius + kContactTolerance;
    float lo = INFINITY, hi = -INFINITY;
    for (const vec3& p : {c.a, c.b, c.a + motion, c.b + motion}) {
        const float side = glm::dot(face, p - t.v[0]);
        lo = std::min(lo, side);
        hi = std::max(hi, side);
    }
    return lo <= reach && hi >= -reach;
}

/// The cells of one axis whose span meets [from, to], clamped to the grid: empty when first > last.
void cell_span(float from, float to, float origin, float cell, int cells, int& first, int& last) {
    const float limit = static_cast<float>(cells);
    first = static_cast<int>(std::clamp(std::floor((from - origin) / cell), -1.0f, limit));
    last = static_cast<int>(std::clamp(std::floor((to - origin) / cell), -1.0f, limit));
    first = std::max(first, 0);
    last = std::min(last, cells - 1);
}

bool sweep_triangle(const overlap::Capsule& c, const vec3& motion, const overlap::Triangle& t, const vec3& face,
                    Hit& hit) {
    const float len = glm::length(motion);
    if (!(len > 0.0f)) return false;
    const vec3 dir = motion / len;
    // Advancement by the gap over the closing speed toward the nearest pair: the distance from
    // the moving axis to the triangle is convex along the motion, so a step never passes the
    // touch, and near it each step closes most of what is left.
    float travelled = 0.0f;
    for (int step = 0;; ++step) {
        const vec3 offset = dir * travelled;
        vec3 on_axis, on_triangle;
        const float distance =
            std::sqrt(overlap::segment_triangle_closest(c.a + offset, c.b + offset, t, on_axis, on_triangle));
        const vec3 toward = toward_axis(on_axis, on_triangle, distance, face, dir);
        const float gap = distance - c.radius;
        const bool touching = gap <= kContactTolerance;
        const vec3 normal = touching ? touch_normal(toward, face) : toward;
        const float closing = -glm::dot(normal, dir);
        if (closing < kMinClosing) return false;
        if (touching || step + 1 == kMaxSteps) {
            hit = {travelled / len, on_triangle, normal};
            return true;
        }
        travelled += gap / closing;
        if (travelled > len) return false;
    }
}

}  // namespace

bool capsule_triangle(const overlap::Capsule& c, const vec3& motion, const overlap::Triangle& t, Hit& hit) {
    return sweep_triangle(c, motion, t, face_normal(t), hit);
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
    if (grid.samples < 2 || !grid.heights) return false;
    const vec3 reach(c.radius + kContactTolerance);
    const vec3 lo = glm::min(glm::min(c.a, c.b), glm::min(c.a, c.b) + motion) - reach;
    const vec3 hi = glm::max(glm::max(c.a, c.b), glm::max(c.a, c.b) + motion) + reach;
    int x0, x1, z0, z1;
    cell_span(lo.x, hi.x, grid.corner.x, grid.cell_x, grid.samples - 1, x0, x1);
    cell_span(lo.z, hi.z, grid.corner.z, grid.cell_z, grid.samples - 1, z0, z1);
    bool found = false;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            overlap::Triangle cell[2];
            grid.cell_triangles(x, z, cell[0], cell[1]);
            for (const overlap::Triangle& t : cell) {
                const vec3 face = face_normal(t);
                Hit h;
                if (!reaches_plane(t, face, c, motion) || !sweep_triangle(c, motion, t, face, h)) continue;
                if (!found || h.fraction < hit.fraction) hit = h;
                found = true;
            }
        }
    return found;
}

}  // namespace engine::sweep
