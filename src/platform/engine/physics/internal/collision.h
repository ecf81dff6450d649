#pragma once

#include "platform/engine/core/internal/math.h"

namespace engine {

class Collider;
class RigidBody;

/// One contact handed to `Component::on_collision_enter`, seen from the receiving object.
/// Transient: valid during the call only (the pointers stay valid until the end of the frame).
struct Collision {
    /// The collider that was hit (never null).
    Collider* collider = nullptr;
    /// The rigid body that collider belongs to, or null for a static collider or a mover.
    RigidBody* rigid_body = nullptr;
    /// World-space point of the deepest contact, in metres.
    vec3 point{0.0f};
    /// Unit world-space normal pointing from the other collider toward the receiver.
    vec3 normal{0.0f};
    /// Receiver's velocity minus the other's, just before the step that made the contact (m/s).
    vec3 relative_velocity{0.0f};
};

/// One hit of a ray or sphere cast.
struct RaycastHit {
    /// World-space hit point, in metres (for a sphere cast: the contact point on the collider).
    vec3 point{0.0f};
    /// Unit world-space surface normal at the hit.
    vec3 normal{0.0f};
    /// Distance along the cast direction from the origin, in metres.
    float distance = 0.0f;
    /// The collider hit (never null in a returned hit).
    Collider* collider = nullptr;
    /// The rigid body the collider belongs to, or null.
    RigidBody* rigid_body = nullptr;
    /// u, v in 0..1 across a terrain for terrain hits; (0, 0) for other colliders.
    vec2 texture_coord{0.0f};
};

}  // namespace engine
