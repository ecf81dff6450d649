#pragma once

#include <memory>

#include "platform/engine.h"
#include "platform/kit/projectile.h"

namespace engine {
class AudioClip;
class RigidBody;
}  // namespace engine

namespace kit {
class NpcBrain;
}

/// One body-part collider of a dinosaur. Turns a hit on this part into damage to the whole
/// dinosaur: player hits are scaled by the part's multiplier (heads on layer 22 take double),
/// every hit goes to the dinosaur's damage receiver, and a close-range killing shot plays
/// `headShot` once per enable. Parts of living dinosaurs stop colliding with those of dead ones.
class LocationDamage : public engine::Behaviour, public kit::ProjectileReceiver {
public:
    /// Layer of head parts; every other body part sits on layer 13.
    static constexpr int kHeadLayer = 22;
    static constexpr float kBodyMultiplier = 1.15f;
    static constexpr float kHeadMultiplier = 2.0f;
    /// The kill sound plays only for attackers closer than this (metres).
    static constexpr float kKillSoundRange = 15.0f;

    /// The body part created last; cleared when it goes.
    static engine::Ref<LocationDamage> instance;

    /// Kept for scene data; nothing reads them.
    float EDamage = 0.0f;
    bool IsHeadShot = false;
    /// The dinosaur's brain, found on this object or an ancestor at creation. Not owned.
    engine::Ref<kit::NpcBrain> AIComponent;
    /// Factor on player damage; reset on every enable (1.15, or 2.0 on the head layer).
    float damageMultiplier = 1.0f;
    /// Impulse (N·s) handed to the damage receiver as the hit's body force.
    float damageForce = 2.75f;
    /// Played on a close-range killing shot; optional.
    std::shared_ptr<engine::AudioClip> headShot;
    /// The kill sound played since the last enable.
    bool headShotState = false;
    /// Chance of bullet time on a close-range kill; reset to 0 on every enable.
    float sloMoKillChance = 0.0f;
    /// Seconds of bullet time handed to the player controller.
    float sloMoTime = 0.9f;
    /// Cached on enable. Not owned.
    engine::Ref<engine::Transform> myTransform;
    engine::Ref<engine::RigidBody> thisRigidBody;

    /// A hit on this part: `position` the world hit point, `attackerPos` where the attacker
    /// stood (the player's main camera). Any frame phase but physics callbacks.
    void ApplyDamage(const engine::vec3& position, float damage, const engine::vec3& attackDir,
                     const engine::vec3& attackerPos, engine::Transform* attacker, bool isPlayer, bool isExplosion);
    /// A bolt or arrow of the player's: a player hit at the projectile's point.
    void receive_projectile_hit(const kit::ProjectileHit& hit) override {
        ApplyDamage(hit.point, hit.damage, hit.direction, hit.attacker_position, hit.attacker, true, false);
    }
    /// Hands this part's rigid body to physics (non-kinematic). Called by the plain death.
    void SetRigidBodyfalse();

    void awake() override;
    void on_enable() override;
    void on_destroy() override;
    /// Physics callback: a live dinosaur's part touching a dead one's ignores it from now on.
    void on_collision_enter(const engine::Collision& collision) override;

    static void describe(engine::TypeBuilder<LocationDamage>& type);

private:
    void play_close_kill_sound(const engine::vec3& attackerPos, bool isExplosion);
};
