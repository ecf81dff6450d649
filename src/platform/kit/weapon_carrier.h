#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/core.h"
#include "platform/engine/flow/flow.h"

namespace engine {
class AudioSource;
}  // namespace engine

namespace kit {

/// A magazine / reserve readout of the ammo HUD. Writes itself into the Text on its object
/// in late_update: "magazine / reserve", or the reserve alone when `show_magazine` is off.
/// The weapons set the numbers; the carrier's HUD object holds one or more of these.
class AmmoCounter : public engine::Behaviour {
public:
    int magazine = 0;
    int reserve = 0;
    bool show_magazine = true;
    /// Reference-screen units the readout is moved by from where the data placed it.
    engine::vec2 offset{0.0f};

    /// The text it shows now.
    [[nodiscard]] std::string label() const;

    void start() override;
    void late_update() override;

    static void describe(engine::TypeBuilder<AmmoCounter>& type);

private:
    engine::vec2 base_position_{0.0f};
};

/// The player's weapons: slots of weapon objects under the rig (each carrying the game's
/// weapon component, which the carrier only calls by operation name), switching by number
/// keys and the wheel with a selection routine, the ammo HUD, the three audio sources the
/// weapons play on, shading and muzzle-flash settings, and the grenade and offhand flags
/// the weapons share. The level-start rules pick the weapon in hand and the owned slots.
///
/// Leave every weapon object active in the scene data: each one's start runs in the first
/// frame, and the carrier keeps only the selected one active from its first update on.
class Crosshair;
class InputFacility;

class WeaponCarrier : public engine::Behaviour {
public:
    /// Not owned. Slot i holds weapon object i.
    std::vector<engine::Ref<engine::GameObject>> weapons;
    /// Slots carried on every level whatever the store holds (the hands or a knife).
    std::vector<int> always_carried;
    /// The store key "gun" + k marks the purchase of the weapon in slot k + this offset (a
    /// shop that lists the weapons after an always-carried first slot writes k for slot k + 1).
    int purchase_slot_offset = 1;
    /// Level-start test switch: start with slot 1 instead of the saved choice.
    bool is_test_gun = false;
    /// Not owned: the HUD object holding the AmmoCounters.
    engine::Ref<engine::GameObject> ammo_hud;
    /// Not owned: the HUD's aiming cross, whose spread the weapon in hand writes; optional.
    engine::Ref<Crosshair> crosshair;
    /// Colour the weapons shade their model toward.
    engine::Color shade_color{0.5f, 0.5f, 0.5f, 1.0f};
    /// Not owned: the sun light object the shading reads.
    engine::Ref<engine::GameObject> sun_light;
    /// Muzzle-flash colour under water (rgb used).
    engine::Color water_muzzle_flash_color{0.4f, 0.6f, 0.8f, 1.0f};
    /// Seconds of game time to lower the old weapon and to raise the new one.
    float lower_time = 0.2f;
    float raise_time = 0.2f;
    /// Metres the weapon sinks while lowered.
    float lower_distance = 0.3f;
    /// Number keys 1–9 and 0 select slots 1–9 and 0; the wheel steps through owned slots.
    bool keyboard_switching = true;
    /// Seconds of game time the thrown weapon stays up after its throw before the weapon
    /// that was in hand comes back.
    float throw_return_delay = 0.3f;
    /// Longest an offhand throw may keep the thrown weapon up, seconds of game time.
    float throw_timeout = 6.0f;

    // Shared weapon state, written and read by the weapons.
    bool grenade_pull = false;
    bool grenade_thrown = false;
    bool offhand_throw = false;
    bool displaying_grenade = false;
    /// Not owned: the weapon object that throws grenades, or null.
    engine::Ref<engine::GameObject> grenade_weapon;
    /// Game time the weapon last went into or out of its sprint pose.
    double sprint_switch_time = 0.0;

    /// Game hooks, filled by the game before the first frame (all optional).
    /// The active level is an escape level (weapon slot 1, the saved choice ignored).
    std::function<bool()> is_escape_level;
    /// A slot became owned; the game marks its weapon component.
    std::function<void(int slot, engine::GameObject& weapon)> on_weapon_owned;
    /// May the player switch now (false while e.g. a reload must not be cut).
    std::function<bool()> switch_allowed;

    /// Index of the weapon in hand, or -1 before the level start ran.
    [[nodiscard]] int current_slot() const { return current_; }
    [[nodiscard]] engine::GameObject* current_weapon() const;
    /// Inside the selection routine (lowering, swapping or raising).
    [[nodiscard]] bool switching() const { return switching_; }
    [[nodiscard]] bool owned(int slot) const;
    void set_owned(int slot, bool owned);
    /// The sources the weapons play on: 0 fire and first automatic fire, 1 other sounds,
    /// 2 second automatic fire. There are always at least three (added when missing).
    [[nodiscard]] engine::AudioSource* audio_source(int index) const;

    /// Runs the level-start rules now (the first update does it otherwise): reads
    /// "SelectedGun" and every "gun" + k from the store unless the level is an escape level or the
    /// test switch is on, marks the owned slots (and `always_carried`) and puts the first
    /// weapon in hand.
    void apply_level_start();
    /// Switches to `slot` through the selection routine. Returns false (nothing happens) for
    /// a slot that is out of range, not owned, already in hand, or while switching or not
    /// allowed. Any phase.
    bool select(int slot);
    /// Operation "SelectWeapon": `select` for scripts and buttons.
    void SelectWeapon(int slot) { select(slot); }
    /// Switches to the next (+1) or previous (-1) owned slot, wrapping round.
    bool select_next(int step);
    /// The grenade input's offhand throw: `grenade_weapon` comes up with `offhand_throw` and
    /// `grenade_pull` set, the weapon draws while the input is held and throws on release
    /// (it sets `grenade_thrown`), and the weapon that was in hand comes back. Returns false
    /// (nothing happens) without an owned grenade weapon, while switching or throwing, or
    /// when the grenade weapon is already in hand. Any phase.
    bool throw_offhand();

    void awake() override;
    void update() override;
    void on_disable() override;

    static void describe(engine::TypeBuilder<WeaponCarrier>& type);

private:
    engine::Routine selection(int slot);
    engine::Routine offhand_throw_routine(int slot, int back);
    [[nodiscard]] int slot_of(const engine::GameObject* weapon) const;
    /// Puts `slot` in hand at once (level start): every other weapon inactive.
    void equip(int slot);
    void call_weapon(engine::GameObject& weapon, std::string_view op, const engine::OpArg& arg = {});
    void mark_owned(int slot);
    [[nodiscard]] bool valid(int slot) const { return slot >= 0 && slot < static_cast<int>(weapons.size()); }
    void place(int slot, float sink);
    void read_switch_input();

    std::vector<bool> owned_;
    std::vector<engine::vec3> rest_positions_;
    /// The player's input, found in the parents when the carrier wakes; may be null.
    engine::Ref<InputFacility> input_;
    int current_ = -1;
    bool switching_ = false;
    bool level_started_ = false;
};

/// Registers the weapon carrier, ammo counter, crosshair, object pool, impact effects, shell ejector
/// and the props. Safe to call more than once.
void register_kit_weapon_types();

}  // namespace kit
