#pragma once

#include <glm/mat3x3.hpp>

#include "platform/engine/core/internal/math.h"

namespace engine::overlap {

/// Exact "are these two shapes within `gap` metres of each other" tests for the trigger pass:
/// a yes or no, without contact points. Spheres are capsules whose ends coincide.

/// All points within `radius` of the segment from `a` to `b`, world space.
struct Capsule {
    vec3 a{0.0f};
    vec3 b{0.0f};
    float radius = 0.0f;
};

/// An oriented box: `axes` columns are its unit local axes in world space.
struct Box {
    vec3 center{0.0f};
    glm::mat3 axes{1.0f};
    vec3 half{0.0f};
};

struct Triangle {
    vec3 v[3];
};

/// A convex shape a trigger pair can hold.
struct Convex {
    enum class Kind { Capsule, Box } kind = Kind::Capsule;
    Capsule capsule;
    Box box;
};

[[nodiscard]] bool capsules_within(const Capsule& p, const Capsule& q, float gap);
[[nodiscard]] bool capsule_box_within(const Capsule& c, const Box& box, float gap);
/// Separating axes; within `gap` along every axis (at edges a gap may read a little larger).
[[nodiscard]] bool boxes_within(const Box& p, const Box& q, float gap);
[[nodiscard]] bool triangle_capsule_within(const Triangle& t, const Capsule& c, float gap);
/// Separating axes, as boxes_within.
[[nodiscard]] bool triangle_box_within(const Triangle& t, const Box& box, float gap);

[[nodiscard]] bool within(const Convex& p, const Convex& q, float gap);
[[nodiscard]] bool within(const Triangle& t, const Convex& c, float gap);

/// World bounds of a convex shape.
void bounds_of(const Convex& c, vec3& min, vec3& max);

/// Squared distances between primitives, the building blocks of the tests above; the
/// `closest` forms also give the nearest pair of points (one of them where several are).
[[nodiscard]] float segment_segment_distance2(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1);
float segment_segment_closest(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1, vec3& on_p, vec3& on_q);
[[nodiscard]] float segment_box_distance2(const vec3& p0, const vec3& p1, const Box& box);
float segment_box_closest(const vec3& p0, const vec3& p1, const Box& box, vec3& on_segment, vec3& on_box);
[[nodiscard]] float point_triangle_distance2(const vec3& p, const Triangle& t);
[[nodiscard]] float segment_triangle_distance2(const vec3& p0, const vec3& p1, const Triangle& t);
float segment_triangle_closest(const vec3& p0, const vec3& p1, const Triangle& t, vec3& on_segment, vec3& on_triangle);
[[nodiscard]] vec3 closest_on_triangle(const vec3& p, const Triangle& t);

}  // namespace engine::overlap
