/*
 * Answers whether two shapes come within a gap of each other, and supplies the nearest points
 * behind those answers. The within overloads pick a test by shape kind. Tests involving a capsule
 * compare the squared distance from its axis to the other shape with the square of radius plus
 * gap. Box against box and triangle against box instead look for an axis along which the two lie
 * too far apart, and answer yes when none is found. Nothing is kept between calls.
 */
#include "platform/engine/physics/internal/shape_overlap.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine::overlap {

namespace {

// Against a squared length, this treats anything shorter than about 1e-6 as a point.
constexpr float kTiny = 1e-12f;

float length2(const vec3& v) { return glm::dot(v, v); }

float square(float x) { return x * x; }

/// The segment pierces the triangle, at `at`.
bool segment_crosses_triangle(const vec3& p0, const vec3& p1, const Triangle& t, vec3& at) {
    const vec3 n = glm::cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
    const float s0 = glm::dot(n, p0 - t.v[0]), s1 = glm::dot(n, p1 - t.v[0]);
    // Equal signs put both ends on one side of the plane. s0 == s1 also catches a segment lying in
    // the plane, where both are zero and the division below would fail. With s0 = 2 and s1 = -6
    // the crossing is at 2 / 8 = 0.25 of the way.
    if ((s0 > 0.0f && s1 > 0.0f) || (s0 < 0.0f && s1 < 0.0f) || s0 == s1) return false;
    at = p0 + (p1 - p0) * (s0 / (s0 - s1));
    for (int i = 0; i < 3; ++i)
        if (glm::dot(glm::cross(t.v[(i + 1) % 3] - t.v[i], at - t.v[i]), n) < 0.0f) return false;
    return true;
}

/// Half the extent of the box along an axis given in the box's own frame.
float box_reach(const vec3& half, const vec3& local_axis) {
    // The farthest corner takes each half with the sign of the axis component, hence the absolute
    // values. The result scales with the axis length: half (1, 2, 3) along (0, -1, 1) gives 5.
    return half.x * std::abs(local_axis.x) + half.y * std::abs(local_axis.y) + half.z * std::abs(local_axis.z);
}

}  // namespace

// By the region of the triangle the point projects into.
vec3 closest_on_triangle(const vec3& p, const Triangle& t) {
    const vec3 &a = t.v[0], &b = t.v[1], &c = t.v[2];
    const vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    // Corners are ruled out before the edges that meet there, and edges before the face; the later
    // tests rely on that order.
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    // vc is the unnormalised weight of corner c, so zero or less puts the point on or beyond edge
    // ab. For a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4, d3 = -12 and vc =
    // -128, giving 4 / 16 = 0.25 along ab, the point (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (!(sum > kTiny)) return a;  // degenerate: only reached for a zero-area triangle
    // Divided by their sum the three weights add up to one, so the weight of a is implied by
    // starting from it.
    return a + ab * (vb / sum) + ac * (vc / sum);
}

float segment_segment_closest(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1, vec3& on_p, vec3& on_q) {
    const vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = length2(d1), e = length2(d2), f = glm::dot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= kTiny && e <= kTiny) {
        on_p = p0;
        on_q = q0;
        return length2(r);
    }
    if (a <= kTiny) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= kTiny) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denom = a * e - b * b;
            // denom nears zero for parallel segments, where many pairs can be nearest; s = 0 is
            // then a starting guess that the clamping of t corrects. For (0,0,0)-(4,0,0) and
            // (2,1,0)-(6,1,0), t comes out as -0.5, is set to 0, and s becomes 8 / 16 = 0.5, which
            // pairs (2,0,0) with (2,1,0).
            s = denom > kTiny ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Once t is held at an end of the second segment, the earlier s no longer fits, so it
            // is solved again for that fixed end.
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    on_p = p0 + d1 * s;
    on_q = q0 + d2 * t;
    return length2(on_p - on_q);
}

float segment_segment_distance2(const vec3& p0, const vec3& p1, const vec3& q0, const vec3& q1) {
    vec3 on_p, on_q;
    return segment_segment_closest(p0, p1, q0, q1, on_p, on_q);
}

// The squared distance from a point moving along the segment to the box is, axis by axis, zero
// inside the slab and a square outside it: a convex piecewise quadratic in the segment's
// parameter, minimised exactly piece by piece between the points where it crosses a face.
float segment_box_closest(const vec3& p0, const vec3& p1, const Box& box, vec3& on_segment, vec3& on_box) {
    const glm::mat3 to_local = glm::transpose(box.axes);
    const vec3 p = to_local * (p0 - box.center), d = to_local * (p1 - p0);
    // Room for both ends of the segment and two face crossings on each of three axes.
    std::array<float, 8> cuts{0.0f, 1.0f};
    int n = 2;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) <= kTiny) continue;
        for (float face : {-box.half[i], box.half[i]}) {
            const float t = (face - p[i]) / d[i];
            if (t > 0.0f && t < 1.0f) cuts[n++] = t;
        }
    }
    // At most eight cuts: sort them in place (std::sort here trips a false bounds warning).
    for (int a = 1; a < n; ++a)
        for (int b = a; b > 0 && cuts[b] < cuts[b - 1]; --b) std::swap(cuts[b], cuts[b - 1]);
    float best = INFINITY, best_t = 0.0f;
    for (int k = 0; k + 1 < n; ++k) {
        const float lo = cuts[k], hi = cuts[k + 1], mid = 0.5f * (lo + hi);
        float qa = 0.0f, qb = 0.0f, qc = 0.0f;  // qa t² + qb t + qc on this piece
        for (int i = 0; i < 3; ++i) {
            // No face is crossed inside a piece, so its midpoint tells which side of each slab the
            // whole piece lies on.
            const float x = p[i] + mid * d[i];
            if (x >= -box.half[i] && x <= box.half[i]) continue;
            const float k0 = p[i] - (x > box.half[i] ? box.half[i] : -box.half[i]);
            qa += d[i] * d[i];
            qb += 2.0f * k0 * d[i];
            qc += k0 * k0;
        }
        // Takes the parabola's lowest point, held to the piece; without a square term the lowest
        // value is at an end. For a box of half 1 at the origin and a segment (-3,2,0)-(1,2,0),
        // the piece 0 to 0.5 has 16t² - 16t + 5, lowest at t = 0.5 with value 1.
        const float t = qa > kTiny ? std::clamp(-qb / (2.0f * qa), lo, hi) : (qb > 0.0f ? lo : hi);
        if (const float dist = (qa * t + qb) * t + qc; dist < best) {
            best = dist;
            best_t = t;
        }
    }
    const vec3 local = p + d * best_t;
    on_segment = p0 + (p1 - p0) * best_t;
    on_box = box.center + box.axes * glm::clamp(local, -box.half, box.half);
    // Rounding can leave the polynomial slightly below zero, which would break a caller's square
    // root.
    return std::max(best, 0.0f);
}

float segment_box_distance2(const vec3& p0, const vec3& p1, const Box& box) {
    vec3 on_segment, on_box;
    return segment_box_closest(p0, p1, box, on_segment, on_box);
}

float point_triangle_distance2(const vec3& p, const Triangle& t) { return length2(p - closest_on_triangle(p, t)); }

float segment_triangle_closest(const vec3& p0, const vec3& p1, const Triangle& t, vec3& on_segment,
                               vec3& on_triangle) {
    // A failed test may still have written the plane crossing to on_segment, so the search below
    // starts by overwriting it.
    if (segment_crosses_triangle(p0, p1, t, on_segment)) {
        on_triangle = on_segment;
        return 0.0f;
    }
    // Apart, the nearest pair has an end of the segment or a point of an edge in it.
    on_segment = p0;
    on_triangle = closest_on_triangle(p0, t);
    float best = length2(on_segment - on_triangle);
    auto consider = [&](const vec3& p, const vec3& q) {
        if (const float d = length2(p - q); d < best) {
            best = d;
            on_segment = p;
            on_triangle = q;
        }
    };
    consider(p1, closest_on_triangle(p1, t));
    for (int i = 0; i < 3; ++i) {
        vec3 p, q;
        segment_segment_closest(p0, p1, t.v[i], t.v[(i + 1) % 3], p, q);
        consider(p, q);
    }
    return best;
}

float segment_triangle_distance2(const vec3& p0, const vec3& p1, const Triangle& t) {
    vec3 on_segment, on_triangle;
    return segment_triangle_closest(p0, p1, t, on_segment, on_triangle);
}

bool capsules_within(const Capsule& p, const Capsule& q, float gap) {
    // Comparing squares avoids a root but drops the sign, so radii plus gap must not be negative.
    return segment_segment_distance2(p.a, p.b, q.a, q.b) <= square(p.radius + q.radius + gap);
}

bool capsule_box_within(const Capsule& c, const Box& box, float gap) {
    return segment_box_distance2(c.a, c.b, box) <= square(c.radius + gap);
}

bool boxes_within(const Box& p, const Box& q, float gap) {
    // Rotation of q into p's frame, with a little added to its magnitudes so that near
    // parallel edges, whose cross product is almost zero, do not report a false gap.
    float r[3][3], abs_r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r[i][j] = glm::dot(p.axes[i], q.axes[j]);
            abs_r[i][j] = std::abs(r[i][j]) + 1e-6f;
        }
    const vec3 d = q.center - p.center;
    const vec3 t(glm::dot(d, p.axes[0]), glm::dot(d, p.axes[1]), glm::dot(d, p.axes[2]));
    const vec3 &a = p.half, &b = q.half;
    for (int i = 0; i < 3; ++i) {
        const float rb = b[0] * abs_r[i][0] + b[1] * abs_r[i][1] + b[2] * abs_r[i][2];
        if (std::abs(t[i]) > a[i] + rb + gap) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a[0] * abs_r[0][j] + a[1] * abs_r[1][j] + a[2] * abs_r[2][j];
        if (std::abs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + b[j] + gap) return false;
    }
    for (int i = 0; i < 3; ++i) {
        // Axis i of p crossed with axis j of q. Each box's own axis in that product is
        // perpendicular to it and adds no extent, leaving two terms per box.
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = a[i1] * abs_r[i2][j] + a[i2] * abs_r[i1][j];
            const float rb = b[j1] * abs_r[i][j2] + b[j2] * abs_r[i][j1];
            // The cross product is as long as the sine of the angle between the axes, so the gap
            // must shrink with it: r = 0.8 gives 0.6, and a gap of 0.5 counts as 0.3. The max
            // guards against r rounding past 1.
            const float axis_length = std::sqrt(std::max(0.0f, 1.0f - r[i][j] * r[i][j]));
            if (std::abs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb + gap * axis_length) return false;
        }
    }
    return true;
}

bool triangle_capsule_within(const Triangle& t, const Capsule& c, float gap) {
    return segment_triangle_distance2(c.a, c.b, t) <= square(c.radius + gap);
}

bool triangle_box_within(const Triangle& t, const Box& box, float gap) {
    const glm::mat3 to_local = glm::transpose(box.axes);
    const vec3 v[3] = {to_local * (t.v[0] - box.center), to_local * (t.v[1] - box.center),
                       to_local * (t.v[2] - box.center)};
    // Apart along `axis` (box frame) when the triangle's span misses the box's by more than the gap.
    auto apart_along = [&](const vec3& axis) {
        const float len = std::sqrt(length2(axis));
        // A near-zero axis, as from an edge parallel to a box axis, cannot prove separation and is
        // passed over.
        if (len <= 1e-6f) return false;
        const float p0 = glm::dot(axis, v[0]), p1 = glm::dot(axis, v[1]), p2 = glm::dot(axis, v[2]);
        const float reach = box_reach(box.half, axis) + gap * len;
        return std::min({p0, p1, p2}) > reach || std::max({p0, p1, p2}) < -reach;
    };
    const vec3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    for (int i = 0; i < 3; ++i) {
        vec3 face(0.0f);
        face[i] = 1.0f;
        if (apart_along(face)) return false;
    }
    if (apart_along(glm::cross(edges[0], edges[1]))) return false;
    // These are the box's x, y and z axes crossed with the edge, with the zero terms written out.
    for (const vec3& f : edges)
        if (apart_along({0.0f, -f.z, f.y}) || apart_along({f.z, 0.0f, -f.x}) || apart_along({-f.y, f.x, 0.0f}))
            return false;
    return true;
}

bool within(const Convex& p, const Convex& q, float gap) {
    using Kind = Convex::Kind;
    if (p.kind == Kind::Capsule && q.kind == Kind::Capsule) return capsules_within(p.capsule, q.capsule, gap);
    if (p.kind == Kind::Capsule) return capsule_box_within(p.capsule, q.box, gap);
    if (q.kind == Kind::Capsule) return capsule_box_within(q.capsule, p.box, gap);
    return boxes_within(p.box, q.box, gap);
}

bool within(const Triangle& t, const Convex& c, float gap) {
    return c.kind == Convex::Kind::Capsule ? triangle_capsule_within(t, c.capsule, gap)
                                           : triangle_box_within(t, c.box, gap);
}

void bounds_of(const Convex& c, vec3& min, vec3& max) {
    if (c.kind == Convex::Kind::Capsule) {
        min = glm::min(c.capsule.a, c.capsule.b) - vec3(c.capsule.radius);
        max = glm::max(c.capsule.a, c.capsule.b) + vec3(c.capsule.radius);
        return;
    }
    const glm::mat3& m = c.box.axes;
    // Each argument is a row of the axes matrix, which is a world axis seen in the box's frame. A
    // box of half (2,1,1) turned 90° about z reaches 1 along world x and 2 along world y.
    const vec3 reach(box_reach(c.box.half, {m[0][0], m[1][0], m[2][0]}), box_reach(c.box.half, {m[0][1], m[1][1], m[2][1]}),
                     box_reach(c.box.half, {m[0][2], m[1][2], m[2][2]}));
    min = c.box.center - reach;
    max = c.box.center + reach;
}

}  // namespace engine::overlap
