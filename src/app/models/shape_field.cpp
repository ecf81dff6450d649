/*
 * Answers distance, paint and bone questions about a description's shapes treated as one solid.
 * The constructor prepares each shape once: a matrix into its own axes, a bone index and a limited
 * rounding. distance() and sample() then fold the shapes in list order, so order is part of the
 * result: a subtracting shape cuts only what came before it. normal() reads the slope from
 * distance(), and bounds() gives the box a grid must cover. The description is held by reference
 * and must outlive the field.
 */
#include "app/models/shape_field.h"

#include <algorithm>
#include <cmath>

namespace models {

namespace {

/// Polynomial smooth minimum: joins two distances with a fillet of width `k`.
float smooth_min(float a, float b, float k) {
    if (k <= 0.0f) return std::min(a, b);
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    // Beyond k apart this is the plain minimum. At a = b = 0 with k = 0.1, h is 0.5 and the result
    // -0.025, so the surface swells where shapes meet.
    return b + (a - b) * h - k * h * (1.0f - h);
}

float smooth_max(float a, float b, float k) { return -smooth_min(-a, -b, k); }

/// A capsule whose radius runs from `ra` at `a` to `rb` at `b`.
float tapered_capsule(const vec3& p, const vec3& a, const vec3& b, float ra, float rb) {
    const vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-12f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t)) - (ra + (rb - ra) * t);
}

float cylinder(const vec3& p, const vec3& a, const vec3& b, float ra, float rb) {
    const vec3 ab = b - a;
    const float len = glm::length(ab);
    if (len < 1e-6f) return glm::length(p - a) - ra;
    const vec3 axis = ab / len;
    const float along = glm::dot(p - a, axis);
    const float t = std::clamp(along / len, 0.0f, 1.0f);
    const float radial = glm::length(p - a - axis * along) - (ra + (rb - ra) * t);
    // Distance past the nearer end plane, negative between the two: length 1 and along 1.2 give
    // 0.7 - 0.5 = 0.2.
    const float cap = std::abs(along - 0.5f * len) - 0.5f * len;
    // Inside, the nearer wall counts; outside past the rim both do, so radial 0.3 and cap 0.4 give
    // 0.5.
    return std::min(std::max(radial, cap), 0.0f) + glm::length(glm::max(vec3(radial, cap, 0.0f), vec3(0.0f)));
}

float ellipsoid(const vec3& p, const vec3& r) {
    const float k0 = glm::length(p / r);
    const float k1 = glm::length(p / (r * r));
    // An estimate that is exact for a ball: radius 2 and a point at 3 give 1.5 * 0.5 / 0.75 = 1.
    // At the centre k1 is 0, so the shortest half-axis answers.
    return k1 > 1e-9f ? k0 * (k0 - 1.0f) / k1 : -std::min({r.x, r.y, r.z});
}

float rounded_box(const vec3& p, const vec3& half, float round) {
    const vec3 q = glm::abs(p) - (half - vec3(round));
    return glm::length(glm::max(q, vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f) - round;
}

}  // namespace

ShapeField::ShapeField(const ModelDescription& description) : description_(description) {
    for (const ShapeDescription& s : description.shapes) {
        // A negative bone index falls back to 0, so sample() can use it to index bone_pull.
        Prepared p{s, glm::mat3(1.0f), std::max(0, description.bone_index(s.bone))};
        p.to_local = glm::transpose(glm::mat3_cast(engine::quat_from_euler(s.rotation)));
        // Rounding beyond the smallest half-size would turn the inner box of rounded_box inside
        // out.
        p.shape.round = std::min(s.round, std::min({s.size.x, s.size.y, s.size.z}));
        shapes_.push_back(p);
    }
}

float ShapeField::shape_distance(const Prepared& s, const vec3& p) const {
    const ShapeDescription& d = s.shape;
    switch (d.type) {
        case ShapeDescription::Type::Capsule: return tapered_capsule(p, d.from, d.to, d.radius_from, d.radius_to);
        case ShapeDescription::Type::Cylinder: return cylinder(p, d.from, d.to, d.radius_from, d.radius_to);
        case ShapeDescription::Type::Ellipsoid: return ellipsoid(s.to_local * (p - d.center), d.size);
        case ShapeDescription::Type::Box: return rounded_box(s.to_local * (p - d.center), d.size, d.round);
    }
    return 1e9f;
}

float ShapeField::distance(const vec3& p) const {
    float d = 1e9f;
    for (const Prepared& s : shapes_) {
        const float ds = shape_distance(s, p);
        d = s.shape.subtract ? smooth_max(d, -ds, s.shape.blend) : smooth_min(d, ds, s.shape.blend);
    }
    return d;
}

FieldSample ShapeField::sample(const vec3& p) const {
    FieldSample out;
    out.bone_pull.assign(std::max<std::size_t>(description_.bones.size(), 1), 0.0f);
    float d = 1e9f;
    float nearest = 1e9f;
    for (std::size_t i = 0; i < shapes_.size(); ++i) {
        const Prepared& s = shapes_[i];
        const float ds = shape_distance(s, p);
        d = s.shape.subtract ? smooth_max(d, -ds, s.shape.blend) : smooth_min(d, ds, s.shape.blend);
        // A cut neither paints nor pulls: its walls take the colour and bones of the added shapes
        // nearby.
        if (s.shape.subtract) continue;
        // Later shapes win ties, so details (eyes, horns) laid over a body show their paint.
        if (ds <= nearest + 1e-4f) {
            nearest = std::min(nearest, ds);
            out.paint_shape = static_cast<int>(i);
        }
        // A bone pulls the skin near its shapes, fading over a few centimetres past them.
        const float reach = std::max(0.04f, s.shape.blend * 1.5f);
        const float pull = std::exp(-std::max(ds, 0.0f) / reach);
        float& slot = out.bone_pull[static_cast<std::size_t>(s.bone)];
        // The largest pull, not the sum, so a bone with many shapes gains nothing by their number.
        slot = std::max(slot, pull);
    }
    out.distance = d;
    return out;
}

vec3 ShapeField::normal(const vec3& p, float step) const {
    // Undivided central differences: the missing 1 / (2 * step) is the same on each axis and drops
    // out when normalised.
    const vec3 g(distance(p + vec3(step, 0, 0)) - distance(p - vec3(step, 0, 0)),
                 distance(p + vec3(0, step, 0)) - distance(p - vec3(0, step, 0)),
                 distance(p + vec3(0, 0, step)) - distance(p - vec3(0, 0, step)));
    const float len = glm::length(g);
    return len > 1e-12f ? g / len : engine::kUp;
}

void ShapeField::bounds(vec3& low, vec3& high) const {
    low = vec3(1e9f);
    high = vec3(-1e9f);
    for (const Prepared& s : shapes_) {
        if (s.shape.subtract) continue;
        const ShapeDescription& d = s.shape;
        vec3 a, b;
        if (d.type == ShapeDescription::Type::Capsule || d.type == ShapeDescription::Type::Cylinder) {
            const float r = std::max(d.radius_from, d.radius_to);
            a = glm::min(d.from, d.to) - vec3(r);
            b = glm::max(d.from, d.to) + vec3(r);
        } else {
            const float r = glm::length(d.size);  // any rotation stays inside
            a = d.center - vec3(r);
            b = d.center + vec3(r);
        }
        // Smooth joins swell past the shapes, so the box grows by the blend width.
        low = glm::min(low, a - vec3(d.blend));
        high = glm::max(high, b + vec3(d.blend));
    }
}

}  // namespace models
