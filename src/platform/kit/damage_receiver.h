#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/engine/core/core.h"
#include "platform/engine/flow/flow.h"

namespace engine {
class AudioClip;
class RigidBody;
}  // namespace engine

namespace kit {

class NpcBrain;

/// What becomes of a dead NPC's body once its removal delay has passed.
enum class BodyRemoval { Destroy, Deactivate };

/// One hit handed to `DamageReceiver::apply_damage`, as the hooks see it.
struct DamageHit {
    /// World hit point, metres.
    engine::vec3 position{0.0f};
    float damage = 0.0f;
    /// Direction of the shot; may be zero (NPC strikes).
    engine::vec3 attack_direction{0.0f};
    /// Where the attacker stood (for the player, the main camera).
    engine::vec3 attacker_position{0.0f};
    /// The attacker's transform (the player's weapon, another NPC), or null.
    engine::Transform* attacker = nullptr;
    bool is_player = false;
    bool is_explosion = false;
    /// The body part's rigid body that was hit, or null; pushed on a ragdoll death.
    engine::RigidBody* hit_body = nullptr;
    /// Impulse (N·s) given to `hit_body` on a ragdoll death.
    float body_force = 0.0f;
};

/// An NPC's hit points and death. Sits on the NPC's root object beside its NpcBrain.
///
/// `apply_damage` lowers the hit points, turns the brain against its attacker (retaliation),
/// doubles backstabs, and on the lethal hit runs the death: a plain death when the NPC has at
/// most one rigid body under its object (the brain and agent stop, the body falls), a ragdoll
/// death otherwise (the kinematic bodies are handed to physics and the hit body is pushed).
/// Either death starts the body-removal timer. The game's subclass extends the hooks.
class DamageReceiver : public engine::Behaviour {
public:
    float hit_points = 100.0f;
    /// Hit points when the receiver woke; retaliation compares against it.
    float initial_hit_points = 100.0f;
    /// Played at the body on a ragdoll death through the positional sound player.
    std::shared_ptr<engine::AudioClip> death_sound;
    /// Chance 0..1 that a lethal hit by the player starts the player's bullet time, for
    /// `slow_mo_death_time` seconds.
    float slow_mo_death_chance = 0.0f;
    float slow_mo_death_time = 0.9f;
    /// A backstab (the player behind the NPC with a melee weapon) deals double damage and,
    /// with `slow_mo_backstab`, starts bullet time for `backstab_time` seconds.
    bool slow_mo_backstab = false;
    float backstab_time = 0.9f;
    /// Seconds of game time from death to body removal; 0 or less keeps the body.
    float body_removal_delay = 30.0f;
    BodyRemoval body_removal = BodyRemoval::Destroy;
    /// Found on the object when not set.
    engine::Ref<NpcBrain> brain;

    /// A hit, in this order: nothing on a dead NPC; retaliation; backstab or plain damage
    /// (with the hurt hunt); on the lethal hit the death. Called by body parts, weapons and
    /// NPC strikes in any phase but physics callbacks.
    void apply_damage(const DamageHit& hit);

    [[nodiscard]] bool is_dead() const { return hit_points <= 0.0f; }
    /// The ragdoll death ran (its bodies are under physics).
    [[nodiscard]] bool ragdoll_active() const { return ragdoll_active_; }
    /// Removes the body now as `body_removal` says. Operation "RemoveBody".
    void remove_body();

    void awake() override;
    /// With its tree built: a creature with no mesh or camera of its own (and no receiver
    /// above it) gets a BodyModel, so the window draws it from its body parts.
    void start() override;

    static void describe(engine::TypeBuilder<DamageReceiver>& type);

protected:
    /// Whether being hurt may turn this NPC to hunt the player (retaliation and the hurt hunt).
    [[nodiscard]] virtual bool may_hunt_when_hurt() const { return true; }
    /// After a hit that leaves the NPC alive (not on a backstab).
    virtual void on_hurt(const DamageHit& /*hit*/) {}
    /// The lethal hit, before anything of the death happens.
    virtual void on_lethal_hit(const DamageHit& /*hit*/) {}
    /// A body handed to physics by either death.
    virtual void on_body_released(engine::RigidBody& /*body*/) {}
    /// After the kit's plain death.
    virtual void on_plain_death(const DamageHit& /*hit*/) {}
    /// After the kit's ragdoll death, before the receiver and the brain are disabled.
    virtual void on_ragdoll_death(const DamageHit& /*hit*/) {}

private:
    void find_brain();
    void retaliate(const DamageHit& hit);
    [[nodiscard]] bool is_backstab(const DamageHit& hit) const;
    void die(const DamageHit& hit);
    void plain_death(const DamageHit& hit);
    void ragdoll_death(const DamageHit& hit);
    void silence_brain();
    /// Hands a body to physics as remains.
    static void release_body(engine::RigidBody& body);
    void start_body_removal();
    void start_bullet_time(float seconds);
    [[nodiscard]] float player_capsule_height() const;
    void set_animator_bool(std::string_view parameter, bool value);
    engine::Routine push_body_routine(engine::RigidBody* body, engine::vec3 impulse, engine::vec3 point);
    engine::Routine body_removal_routine(float delay);

    bool ragdoll_active_ = false;
    bool removal_started_ = false;
};

}  // namespace kit

template <>
struct engine::EnumNames<kit::BodyRemoval> {
    static constexpr std::array names{"destroy", "deactivate"};
};
