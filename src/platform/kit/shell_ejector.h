#pragma once

#include "platform/engine/core/core.h"

namespace engine {
class RigidBody;
class Transform;
}  // namespace engine

namespace kit {

class ObjectPool;

/// A spent case thrown out of a gun: lives on the pooled shell object with a RigidBody.
/// After `InitializeShell` it spins, flies with physics, leaves the weapon it was parented to
/// after `detach_delay`, and after `lifetime` seconds of game time goes back to its pool (or
/// is destroyed when no pool made it).
class ShellEjector : public engine::Component {
public:
    /// Set by the weapon before `InitializeShell`; none is owned.
    engine::Ref<engine::GameObject> player_object;
    bool deadzone_aiming = false;
    /// The player's body, whose velocity the shell inherits; may be null.
    engine::Ref<engine::RigidBody> player_body;
    engine::Ref<engine::GameObject> weapon;
    /// The shell's own body; null finds it on the object.
    engine::Ref<engine::RigidBody> body;
    engine::Ref<engine::Component> player_controller;
    engine::Ref<engine::GameObject> gun_object;
    int pool_index = 0;

    /// Largest spin, radians per second, about the shell's right (up) and up (side) axes.
    float spin_up = 15.0f;
    float spin_side = 15.0f;
    /// Seconds of game time before the shell vanishes.
    float lifetime = 5.0f;
    /// Seconds of game time the shell stays under its parent before it flies free.
    float detach_delay = 0.05f;

    /// Operation "InitializeShell": starts the flight from where the shell is now, with the
    /// velocity its body already has (the weapon's impulse) plus the player's.
    void InitializeShell();

    /// Spawns a shell of pool `pool_index` at `eject_point`, sets its velocity (m/s, world)
    /// and spin (rad/s, world) and starts it. Returns the shell's ejector or null when the
    /// pool gave nothing or the shell has no ShellEjector.
    static ShellEjector* eject(ObjectPool& pool, int pool_index, const engine::Transform& eject_point,
                               const engine::vec3& velocity, const engine::vec3& spin);

    [[nodiscard]] bool flying() const { return flying_; }

    void update() override;
    void on_disable() override { flying_ = false; }

    static void describe(engine::TypeBuilder<ShellEjector>& type);

private:
    void finish();
    double started_ = 0.0;
    bool flying_ = false;
    bool detached_ = false;
};

}  // namespace kit
