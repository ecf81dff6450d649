/*
 * Carries a spent case from pool to flight and back. Ejecting spawns the shell, sets its velocity,
 * starts it and then sets its spin; the per-frame update frees it from its parent, and later stops
 * it and returns it. Both times are measured as age since the start, so a reused shell begins
 * afresh.
 */
#include "platform/kit/shell_ejector.h"

#include "platform/engine/core/core.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/object_pool.h"

namespace kit {

using engine::vec3;

void ShellEjector::describe(engine::TypeBuilder<ShellEjector>& type) {
    type.field("player_object", &ShellEjector::player_object)
        .field("deadzone_aiming", &ShellEjector::deadzone_aiming)
        .field("player_body", &ShellEjector::player_body)
        .field("weapon", &ShellEjector::weapon)
        .field("body", &ShellEjector::body)
        .field("player_controller", &ShellEjector::player_controller)
        .field("gun_object", &ShellEjector::gun_object)
        .field("pool_index", &ShellEjector::pool_index)
        .field("spin_up", &ShellEjector::spin_up)
        .field("spin_side", &ShellEjector::spin_side)
        .field("lifetime", &ShellEjector::lifetime)
        .field("detach_delay", &ShellEjector::detach_delay)
        .op("InitializeShell", &ShellEjector::InitializeShell);
}

void ShellEjector::InitializeShell() {
    if (!body) body = game_object().get_component<engine::RigidBody>();
    started_ = engine().time().time();
    flying_ = true;
    detached_ = false;
    // The flight state is already set, so a shell without a body still times out and returns to
    // its pool.
    if (!body) {
        log().warning("SHELL: " + game_object().path() + " has no RigidBody; it will not fly");
        return;
    }
    body->is_kinematic = false;
    body->use_gravity = true;
    auto& random = engine().random();
    // With both limits at 15, the spin is 7.5 to 15 about the right axis, always the same way
    // round, and -15 to 15 about the up axis.
    const vec3 spin = transform().right() * random.range(spin_up * 0.5f, spin_up) +
                      transform().up() * random.range(-spin_side, spin_side);
    body->set_angular_velocity(spin);
    // Adds to the velocity already there, so the caller must set the ejection velocity first.
    if (player_body) body->set_velocity(body->velocity() + player_body->velocity());
}

ShellEjector* ShellEjector::eject(ObjectPool& pool, int pool_index, const engine::Transform& eject_point,
                                  const vec3& velocity, const vec3& spin) {
    engine::GameObject* shell = pool.spawn(pool_index, eject_point.position(), eject_point.rotation());
    if (!shell) return nullptr;
    auto* ejector = shell->get_component<ShellEjector>();
    if (!ejector) {
        pool.log().error("SHELL: pooled object " + shell->path() + " has no ShellEjector");
        // The shell was already taken from the pool, so it is given back before failing.
        ObjectPool::release(*shell);
        return nullptr;
    }
    ejector->pool_index = pool_index;
    if (!ejector->body) ejector->body = shell->get_component<engine::RigidBody>();
    if (ejector->body) ejector->body->set_velocity(velocity);
    ejector->InitializeShell();
    // Comes after InitializeShell, which would overwrite it with a random spin.
    if (ejector->body) ejector->body->set_angular_velocity(spin);
    return ejector;
}

void ShellEjector::update() {
    if (!flying_) return;
    const double age = engine().time().time() - started_;
    if (!detached_ && age >= detach_delay) {
        detached_ = true;
        // Detaching is tried once a flight, and a shell with no parent is left as it is.
        if (transform().parent()) transform().set_parent(nullptr, true);
    }
    if (age >= lifetime) finish();
}

// Clears the motion because the next start adds to whatever velocity the body still has. A shell
// that the pool does not take back is destroyed.
void ShellEjector::finish() {
    flying_ = false;
    if (body) {
        body->set_velocity(vec3{0.0f});
        body->set_angular_velocity(vec3{0.0f});
    }
    if (!ObjectPool::release(game_object())) engine().destroy(game_object());
}

}  // namespace kit
