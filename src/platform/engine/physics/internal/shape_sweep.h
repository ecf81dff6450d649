#pragma once

#include "platform/engine/core/internal/math.h"
#include "platform/engine/physics/internal/shape_overlap.h"

namespace engine::sweep {

/// Where a capsule moving by a straight motion first touches something it moves into.
struct Hit {
    float fraction = 1.0f;  // of the motion
    vec3 point{0.0f};       // on the surface met
    vec3 normal{0.0f};      // unit, from that surface toward the capsule
};

/// How near the capsule's surface comes to a shape before the touch is reported (m).
inline constexpr float kContactTolerance = 1e-5f;

/// Moves capsule `c` by `motion` against a box, sphere or capsule. A shape the capsule moves
/// along or away from at the touch does not stop it; one it starts touching (or inside) and
/// moves into stops it at once. False when nothing is touched within the motion.
[[nodiscard]] bool capsule_convex(const overlap::Capsule& c, const vec3& motion, const overlap::Convex& shape,
                                  Hit& hit);

}  // namespace engine::sweep
