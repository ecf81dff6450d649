#include "platform/engine/physics/internal/shape_sweep.h"

#include <cmath>

namespace engine::sweep {

namespace {

// Steps of the advancement before the touch is taken where it has got to: a face is met in
// one or two, an edge or a cap in a few; only a near graze needs more, and that usually stops
// at the closing-speed check first.
constexpr int kMaxSteps = 24;
// A closing speed below this (per metre of motion) is moving along the surface, not into it.
constexpr float kMinClosing = 1e-4f;
constexpr float kTinyDistance = 1e-6f;

/// The shape's core (a capsule's axis, or the box itself) and how far its surface lies
/// outside that core.
struct Core {
    overlap::Convex shape;
    float radius = 0.0f;
};

/// The shape moved by -origin, so that distances keep their precision far from the world's
/// origin.
Core core_near(const overlap::Convex& shape, const vec3& origin) {
    Core core{shape, 0.0f};
    if (shape.kind == overlap::Convex::Kind::Capsule) {
        core.shape.capsule.a -= origin;
        core.shape.capsule.b -= origin;
        core.radius = shape.capsule.radius;
    } else {
        core.shape.box.center -= origin;
    }
    return core;
}

/// Squared distance from the segment to the core, with the nearest pair.
float core_closest(const vec3& a, const vec3& b, const Core& core, vec3& on_segment, vec3& on_core) {
    if (core.shape.kind == overlap::Convex::Kind::Capsule)
        return overlap::segment_segment_closest(a, b, core.shape.capsule.a, core.shape.capsule.b, on_segment, on_core);
    return overlap::segment_box_closest(a, b, core.shape.box, on_segment, on_core);
}

}  // namespace

// Conservative advancement: the distance between two convex shapes is convex along a straight
// motion, so a step of the gap over the closing speed toward the nearest pair never passes the
// first touch, and a closing speed of zero or less means the shapes only part from there on.
bool capsule_convex(const overlap::Capsule& c, const vec3& motion, const overlap::Convex& shape, Hit& hit) {
    const float len = glm::length(motion);
    if (!(len > 0.0f)) return false;
    const vec3 origin = c.b, dir = motion / len, top = c.a - origin;
    const Core core = core_near(shape, origin);
    const float reach = c.radius + core.radius;
    float travelled = 0.0f;
    for (int step = 0;; ++step) {
        const vec3 offset = dir * travelled;
        vec3 on_axis, on_core;
        const float distance = std::sqrt(core_closest(top + offset, offset, core, on_axis, on_core));
        // With the axis inside the core the nearest pair has no direction: it stops head on.
        const vec3 normal = distance > kTinyDistance ? (on_axis - on_core) / distance : -dir;
        const float closing = -glm::dot(normal, dir);
        if (closing < kMinClosing) return false;
        const float gap = distance - reach;
        if (gap <= kContactTolerance || step + 1 == kMaxSteps) {
            hit = {travelled / len, on_core + normal * core.radius + origin, normal};
            return true;
        }
        travelled += gap / closing;
        if (travelled > len) return false;
    }
}

}  // namespace engine::sweep
