#pragma once

#include <array>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Physics;

namespace detail {
struct PhysicsEntry;
}  // namespace detail

/// How `RigidBody::add_force` and the torque calls read their argument.
enum class ForceMode {
    /// Newtons (or N·m), applied over the next fixed step.
    Force,
    /// Newton-seconds, applied at once.
    Impulse,
    /// A change of velocity in m/s (rad/s), at once, whatever the mass.
    VelocityChange,
    /// m/s² (rad/s²), applied over the next fixed step, whatever the mass.
    Acceleration,
};

template <>
struct EnumNames<ForceMode> {
    static constexpr std::array names{"Force", "Impulse", "VelocityChange", "Acceleration"};
};

/// Puts its object under simulation. Colliders on the object and on its descendants (up to
/// a descendant with its own body) form the body's shape. After each fixed step a dynamic
/// body writes its world position and rotation into its object's transform; a kinematic body
/// instead follows its transform, and setting the transform of a dynamic body moves it there.
///
/// Field changes (mass, gravity, kinematic, drag, ...) take effect at the next fixed step.
/// Velocities and forces set while the body is not registered (inactive object) are kept
/// (velocities) or dropped (forces).
class RigidBody : public Component {
public:
    /// Kilograms, > 0.
    float mass = 1.0f;
    bool use_gravity = true;
    /// Moved by its transform only; pushes dynamic bodies, is not pushed.
    bool is_kinematic = false;
    /// Linear damping per second: v *= 1 / (1 + drag × dt) each step.
    float drag = 0.0f;
    /// Angular damping per second, as drag.
    float angular_drag = 0.05f;
    /// Radians per second; the angular speed is clamped to it before each step.
    float max_angular_velocity = 7.0f;
    /// Locks rotation: the body never turns under contacts or torques.
    bool freeze_rotation = false;
    /// While dynamic, collides only with static colliders (terrain, props) and is heard only by
    /// triggers that listen; other bodies and movers' pushes pass through it. Rays and other
    /// queries find it as ever. For remains (a dead creature's parts): a pile of them costs the
    /// simulation next to nothing, and lets it sleep once it lies still.
    bool debris = false;

    /// World velocity, m/s.
    [[nodiscard]] vec3 velocity() const;
    void set_velocity(const vec3& velocity);
    /// World angular velocity, rad/s.
    [[nodiscard]] vec3 angular_velocity() const;
    void set_angular_velocity(const vec3& angular_velocity);

    /// Adds a world force (or impulse, per mode) through the centre of mass.
    void add_force(const vec3& force, ForceMode mode = ForceMode::Force);
    void add_impulse(const vec3& impulse) { add_force(impulse, ForceMode::Impulse); }
    /// Adds a world force at a world point: it also turns the body.
    void add_force_at_position(const vec3& force, const vec3& world_point, ForceMode mode = ForceMode::Force);
    /// Adds a world torque (N·m, or per mode).
    void add_torque(const vec3& torque, ForceMode mode = ForceMode::Force);
    /// Adds a torque given in the body's own axes.
    void add_relative_torque(const vec3& torque, ForceMode mode = ForceMode::Force);

    /// The simulation has put the body to rest (it wakes when touched or pushed).
    [[nodiscard]] bool is_sleeping() const;
    void wake_up();
    /// Registered with the physics service (its object is active).
    [[nodiscard]] bool is_registered() const { return entry_ != nullptr; }

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;

    static void describe(TypeBuilder<RigidBody>& type);

private:
    friend class Physics;
    detail::PhysicsEntry* entry_ = nullptr;
    /// The entry kept while the object is inactive, taken up again when it is active.
    detail::PhysicsEntry* parked_ = nullptr;
    Physics* physics_ = nullptr;
    /// Velocities held while unregistered, handed to the simulation when it registers.
    vec3 pending_velocity_{0.0f};
    vec3 pending_angular_velocity_{0.0f};
};

}  // namespace engine
