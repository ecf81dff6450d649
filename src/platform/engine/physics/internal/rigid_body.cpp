/*
 * Routes a body's motion calls to the physics service while entry_ is set, and otherwise falls
 * back on the pending velocities or, for forces, torques and waking, does nothing. Enabling
 * registers the body, disabling removes or parks it, and destruction releases an entry that is
 * still parked. These calls follow physics_ whenever entry_ is set, so entry_ must not be set
 * while physics_ is null.
 */
#include "platform/engine/physics/internal/rigid_body.h"

#include <string>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/core/internal/transform.h"

namespace engine {

vec3 RigidBody::velocity() const { return entry_ ? physics_->body_velocity(*this) : pending_velocity_; }

void RigidBody::set_velocity(const vec3& velocity) {
    if (entry_) physics_->set_body_velocity(*this, velocity);
    else pending_velocity_ = velocity;
}

vec3 RigidBody::angular_velocity() const {
    return entry_ ? physics_->body_angular_velocity(*this) : pending_angular_velocity_;
}

void RigidBody::set_angular_velocity(const vec3& angular_velocity) {
    if (entry_) physics_->set_body_angular_velocity(*this, angular_velocity);
    else pending_angular_velocity_ = angular_velocity;
}

void RigidBody::add_force(const vec3& force, ForceMode mode) {
    if (entry_) physics_->body_force(*this, force, mode, nullptr);
}

void RigidBody::add_force_at_position(const vec3& force, const vec3& world_point, ForceMode mode) {
    if (entry_) physics_->body_force(*this, force, mode, &world_point);
}

void RigidBody::add_torque(const vec3& torque, ForceMode mode) {
    if (entry_) physics_->body_torque(*this, torque, mode);
}

void RigidBody::add_relative_torque(const vec3& torque, ForceMode mode) {
    // Rotates the torque from the body's axes into world axes, so that it reaches body_torque in
    // the same frame as one from add_torque. With the body turned 90° about y, a torque along its
    // own x arrives as one along world -z.
    if (entry_) physics_->body_torque(*this, transform().rotation() * torque, mode);
}

bool RigidBody::is_sleeping() const { return entry_ && physics_->body_sleeping(*this); }

void RigidBody::wake_up() {
    if (entry_) physics_->body_wake(*this);
}

void RigidBody::on_enable() { engine().service<Physics>().add_body(*this); }

void RigidBody::on_disable() {
    // Without a service there is no entry to remove or park.
    if (!physics_) return;
    // Only an object going inactive comes back; a destroyed body lets go of everything.
    if (is_destroyed() || game_object().active_in_hierarchy()) physics_->remove_body(*this);
    else physics_->park_body(*this);
}

void RigidBody::on_destroy() {
    if (parked_) physics_->release_parked(*this);
}

void RigidBody::describe(TypeBuilder<RigidBody>& type) {
    type.field("mass", &RigidBody::mass)
        .field("use_gravity", &RigidBody::use_gravity)
        .field("is_kinematic", &RigidBody::is_kinematic)
        .field("drag", &RigidBody::drag)
        .field("angular_drag", &RigidBody::angular_drag)
        .field("max_angular_velocity", &RigidBody::max_angular_velocity)
        .field("freeze_rotation", &RigidBody::freeze_rotation)
        .field("debris", &RigidBody::debris)
        .invariant([](const RigidBody& b) {
            std::vector<std::string> out;
            // The negated comparison also reports a NaN mass, because NaN > 0 is false.
            if (!(b.mass > 0.0f)) out.push_back("mass " + std::to_string(b.mass) + " must be positive");
            if (b.drag < 0.0f || b.angular_drag < 0.0f) out.push_back("drag and angular_drag must not be negative");
            return out;
        });
}

}  // namespace engine
