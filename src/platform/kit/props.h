#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"

namespace engine {
class Collider;
class Transform;
}  // namespace engine

namespace kit {

/// Damage that reaches a thing because it stood near a blast.
struct AreaDamage {
    /// Hit points to take, already scaled by the distance from the centre.
    float amount = 0.0f;
    /// World centre of the blast, metres.
    engine::vec3 origin{0.0f};
    /// Unit direction from the centre toward the receiver (up when they coincide).
    engine::vec3 direction{0.0f, 1.0f, 0.0f};
    /// The object that went off; null when it is already gone.
    engine::Transform* source = nullptr;
};

/// The small interface through which blasts damage things. Any component can take part
/// by deriving from it too (the props below do; the game's body parts, the damage receiver
/// and the player controller may). Called in the frame phase the blast happens in.
class AreaDamageReceiver {
public:
    virtual ~AreaDamageReceiver() = default;
    virtual void receive_area_damage(const AreaDamage& damage) = 0;
};

/// What one blast does: damage within `radius`, falling off linearly to 0 at the edge
/// (measured to the nearest point of each receiver's collider bounds), an impulse on the
/// rigid bodies it reaches, a pooled effect and a sound.
struct BlastSettings {
    /// Metres.
    float radius = 6.0f;
    /// Hit points at the centre.
    float damage = 150.0f;
    /// Newton-seconds at the centre, along the direction away from it.
    float impulse = 15.0f;
    /// Layers whose colliders the blast reaches.
    std::uint32_t layer_mask = 0xffffffffu;
    /// ObjectPool entry spawned at the centre (its particles play); empty = none.
    std::string effect;
    std::shared_ptr<engine::AudioClip> sound;
    float sound_volume = 1.0f;
};

/// Sets off a blast at `origin`: each receiver met (found on a reached collider's object or
/// its nearest ancestor that has one) takes damage once; `skip` (the thing that went off)
/// is left out. Returns the number of receivers damaged. Any phase outside the physics
/// callbacks' delivery is fine; during it, damage still applies (queries only read).
int detonate(engine::Engine& engine, const engine::vec3& origin, const BlastSettings& blast,
             const engine::Component* skip = nullptr);

/// A prop that hangs still until hit, then falls with physics: its RigidBody (added when
/// missing) turns dynamic. `hit_points` of 0 falls on the first hit.
class FallingProp : public engine::Behaviour, public AreaDamageReceiver {
public:
    float hit_points = 0.0f;
    /// Played where it is when it starts to fall.
    std::shared_ptr<engine::AudioClip> fall_sound;
    /// kg of the body added when there is none.
    float mass = 1.0f;

    /// Operation "ApplyDamage": takes `amount` hit points; falls once they are spent.
    void ApplyDamage(float amount);
    void receive_area_damage(const AreaDamage& damage) override { ApplyDamage(damage.amount); }
    [[nodiscard]] bool fallen() const { return fallen_; }

    static void describe(engine::TypeBuilder<FallingProp>& type);

protected:
    /// Turns the body dynamic; subclasses add to it.
    virtual void fall();

private:
    bool fallen_ = false;
};

/// Fruit on a tree: falls like a prop, leaving its branch (it is un-parented), and is
/// removed `remove_after` seconds after it fell (0 = stays).
class FallingFruit : public FallingProp {
public:
    float remove_after = 10.0f;

    /// Operation "Remove": destroys the fruit (at the end of the frame).
    void Remove();

    static void describe(engine::TypeBuilder<FallingFruit>& type);

protected:
    void fall() override;
};

/// Breaks after enough damage: swaps itself for `pieces` (a clone of that object placed
/// where this one is, its rigid bodies pushed apart) or, without pieces, vanishes.
class BreakableObject : public engine::Behaviour, public AreaDamageReceiver {
public:
    float hit_points = 50.0f;
    /// Not owned: the broken look, cloned at break time (keep it inactive in the data).
    engine::Ref<engine::GameObject> pieces;
    /// Newton-seconds pushing each piece away from the centre.
    float piece_impulse = 2.0f;
    /// Seconds of game time before the pieces are removed (0 = they stay).
    float pieces_lifetime = 8.0f;
    std::shared_ptr<engine::AudioClip> break_sound;

    /// Operation "ApplyDamage".
    void ApplyDamage(float amount);
    void receive_area_damage(const AreaDamage& damage) override { ApplyDamage(damage.amount); }
    [[nodiscard]] bool broken() const { return broken_; }

    static void describe(engine::TypeBuilder<BreakableObject>& type);

private:
    void break_apart();
    /// Removes the pieces and this object after `seconds` of game time.
    engine::Routine remove_later(engine::GameObject* shards, double seconds);
    bool broken_ = false;
};

/// Goes off after enough damage (barrels, gas tanks): after `delay` seconds of game time
/// it sets off its blast and its object is destroyed. Blasts of other explosives set it off
/// too, which makes chains.
class ExplosiveObject : public engine::Behaviour, public AreaDamageReceiver {
public:
    float hit_points = 30.0f;
    /// Seconds between the last hit point going and the blast.
    float delay = 0.1f;
    float radius = 6.0f;
    float damage = 150.0f;
    float impulse = 15.0f;
    int layer_mask = -1;
    std::string effect = "explosion";
    std::shared_ptr<engine::AudioClip> sound;
    float sound_volume = 1.0f;

    /// Operation "ApplyDamage".
    virtual void ApplyDamage(float amount);
    void receive_area_damage(const AreaDamage& damage) override { ApplyDamage(damage.amount); }
    /// Operation "Explode": goes off now (once).
    void Explode();
    [[nodiscard]] bool armed() const { return armed_; }
    [[nodiscard]] bool exploded() const { return exploded_; }
    [[nodiscard]] BlastSettings blast() const;

    static void describe(engine::TypeBuilder<ExplosiveObject>& type);

protected:
    /// Starts the countdown to the blast (once).
    void arm();

private:
    bool armed_ = false;
    bool exploded_ = false;
};

/// A mine: goes off on any damage, or when the player or a creature enters its trigger
/// collider (an object tagged "Player", or on one of `trigger_layers`: the player's and the
/// dinosaurs' body layers by default).
class Mine : public ExplosiveObject {
public:
    /// Layers (bit n = layer n) whose colliders set it off: 11, 13, 20 and 22.
    int trigger_layers = (1 << 11) | (1 << 13) | (1 << 20) | (1 << 22);

    Mine() { delay = 0.0f; }
    void ApplyDamage(float amount) override;
    void on_trigger_enter(engine::Collider& other) override;

    static void describe(engine::TypeBuilder<Mine>& type);
};

/// Registers the prop types; called by register_kit_weapon_types.
void register_kit_prop_types();

}  // namespace kit
