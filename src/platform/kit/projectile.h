#pragma once

#include <cstdint>

#include "platform/engine/core/core.h"
#include "platform/engine/physics/physics.h"

namespace engine {
class GameObject;
class RigidBody;
}  // namespace engine

namespace kit {

/// One projectile hit as a receiver sees it.
struct ProjectileHit {
    /// World hit point, metres.
    engine::vec3 point{0.0f};
    /// Hit points to take (the weapon's damage plus the draw bonus).
    float damage = 0.0f;
    /// Unit direction of flight at the hit.
    engine::vec3 direction{0.0f, 0.0f, 1.0f};
    /// Where the shooter stood at launch.
    engine::vec3 attacker_position{0.0f};
    /// The weapon that launched it, or null. Only read during the call.
    engine::Transform* attacker = nullptr;
};

/// The interface through which projectiles damage things that are not kit parts (the game's
/// body parts derive from it). Called in frame phase 4.
class ProjectileReceiver {
public:
    virtual ~ProjectileReceiver() = default;
    virtual void receive_projectile_hit(const ProjectileHit& hit) = 0;
};

/// What the weapon hands a projectile when it launches it.
struct ProjectileLaunch {
    /// The weapon's damage per hit.
    float damage = 0.0f;
    /// 0..1: how far the shot was drawn; scales `damage_bonus` onto the damage.
    float damage_bonus_factor = 0.0f;
    /// Seconds of game time the projectile stays hidden (so it does not flash in the face).
    float visibility_delay = 0.0f;
    engine::Transform* attacker = nullptr;
    engine::vec3 attacker_position{0.0f};
    /// Colliders of this object's tree are flown through (the shooter). Not owned.
    engine::GameObject* ignore = nullptr;
};

/// A pooled body (bolt, arrow, thrown knife) on its RigidBody: flies under gravity, and
/// each frame tests the path it flew since the last one, so a fast body cannot pass
/// through a thin target. The first thing met takes the damage (a ProjectileReceiver, a
/// DamageReceiver, or a falling prop, breakable, explosive or mine); the body sticks in it
/// or drops, and goes back to its pool `return_after` seconds later.
class Projectile : public engine::Behaviour {
public:
    /// Extra damage at full draw.
    float damage_bonus = 0.0f;
    /// Layers (bit n = layer n) the flight hits; -1 is every layer.
    int hit_mask = -1;
    /// Sticks in what it hits (true) or drops off it with physics (false).
    bool sticks = true;
    /// Seconds of game time from the hit to the return to the pool.
    float return_after = 10.0f;

    /// Arms the projectile for a flight from where it is now. Any phase.
    void launch(const ProjectileLaunch& launch);
    /// In flight (launched, nothing hit yet).
    [[nodiscard]] bool flying() const { return flying_; }

    void on_enable() override;
    /// Frame phase 4: the swept test of this frame's path, the hit, the return.
    void update() override;

    static void describe(engine::TypeBuilder<Projectile>& type);

private:
    void hit(const engine::RaycastHit& hit, const engine::vec3& along);
    void deal_damage(engine::GameObject& object, const engine::vec3& point, const engine::vec3& along) const;
    void show(bool visible);
    [[nodiscard]] bool ignored(const engine::GameObject& object) const;

    ProjectileLaunch launch_{};
    engine::vec3 last_position_{0.0f};
    double hidden_until_ = 0.0;
    double return_at_ = -1.0;
    bool flying_ = false;
    bool hidden_ = false;
};

}  // namespace kit
