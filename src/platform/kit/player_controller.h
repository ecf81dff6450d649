#pragma once

#include <functional>

#include "platform/engine/core/core.h"

namespace engine {
class GameObject;
}

namespace kit {

class CameraController;
class InputFacility;
class MouseLook;
class PlayerMover;
class WeaponPivot;
class ZoomAim;
class AnimatedOffsets;

/// The player: hit points, damage and death, the pause toggle, the zoom state, bullet time
/// and the hit indicator, on the player object. Its update (phase 4) handles zoom and moves
/// the global time scale for bullet time; both are skipped while paused. Paused or not, it
/// makes the player's position the navigation's focus for the frame.
class PlayerController : public engine::Behaviour {
public:
    /// Bullet-time speeds at or below this move the time scale ten times faster.
    static constexpr float kFastRampSpeed = 0.013f;

    float max_hit_points = 100.0f;
    /// 0..max_hit_points; 0 means dead.
    float hit_points = 100.0f;
    /// Bullet time is on: the time scale moves toward bullet_time_speed.
    bool bullet_time = false;
    /// Time scale bullet time moves toward (the kill camera and its follow camera change it).
    float bullet_time_speed = kFastRampSpeed;
    /// Physics step at time scale 1, seconds; the step follows it × the time scale.
    float base_fixed_step = 0.02f;
    /// Chance that a melee hit on a dinosaur from behind counts as a backstab; the NPC side
    /// reads and sets it.
    bool backstab_chance = false;
    /// Whether the weapons show their ammo counters.
    bool show_ammo_display = true;
    /// Zoom follows the zoom button held (true) or toggles on each press (false).
    bool hold_to_zoom = true;
    /// The selected weapon allows zooming (set by the game per weapon).
    bool can_zoom = true;
    /// Seconds (game time) the hit indicator stays up after damage.
    float hit_indicator_time = 1.0f;

    /// Partner parts; found at start when not set in scene data.
    engine::Ref<PlayerMover> mover;
    engine::Ref<InputFacility> input;
    engine::Ref<CameraController> camera_rig;
    /// The weapon carrier's object (the weapon carrier and impact effects sit on it).
    engine::Ref<engine::GameObject> weapon_object;

    /// Called once when hit points reach 0.
    std::function<void()> on_death;
    /// Called on every damage that lands, with the amount.
    std::function<void(float)> on_damaged;
    /// Called whenever the zoom state changes (true: zoomed in).
    std::function<void(bool)> on_zoom_changed;

    static void describe(engine::TypeBuilder<PlayerController>& type);

    /// Any phase: lowers hit points by `amount` (ignored when dead or not positive), records
    /// the hit indicator (time, direction toward `attacker` if given, melee flag), and dies at
    /// 0 or below. `attacker` is only read during the call.
    void apply_damage(float amount, const engine::Transform* attacker = nullptr, bool melee = false);
    /// As above without attacker, for calls by name.
    void apply_damage_amount(float amount) { apply_damage(amount); }
    void heal(float amount);
    [[nodiscard]] bool dead() const { return dead_; }

    /// Game time of the last damage taken (-1 before any).
    [[nodiscard]] double last_hit_time() const { return last_hit_time_; }
    /// Unit direction from the player to the last attacker, horizontal; zero when unknown.
    [[nodiscard]] engine::vec3 hit_direction() const { return hit_direction_; }
    [[nodiscard]] bool last_hit_melee() const { return last_hit_melee_; }
    /// The hit indicator is showing now.
    [[nodiscard]] bool hit_indicator_visible() const;
    /// The hit-time update: the player's own shot landed now (game time).
    void update_hit_time();
    /// Game time of the player's last landed shot (-1 before any).
    [[nodiscard]] double last_shot_hit_time() const { return last_shot_hit_time_; }

    /// Pauses or resumes this controller's updates and the mouse look.
    void toggle_pause();
    [[nodiscard]] bool paused() const { return paused_; }

    [[nodiscard]] bool zoomed() const { return zoomed_; }
    /// The zoom-press state (the zoom request the controller keeps).
    [[nodiscard]] bool zoom_press() const { return zoom_press_; }
    /// Asks the controller to drop its zoom-press state on its next update.
    void block_zoom() { *zoom_block_ = true; }
    /// Watches an outside request flag instead of the own one: on its next update the
    /// controller clears its zoom-press state and resets `*flag` to false. The flag must
    /// outlive this controller (class-wide game state does); null restores the own flag.
    void watch_zoom_block(bool* flag) { zoom_block_ = flag ? flag : &own_zoom_block_; }
    /// Unzooms now (a reload does).
    void clear_zoom();

    /// Starts bullet time, waits `seconds` of real time, ends it. Call through
    /// start_routine (or by name "bullet_time_routine").
    engine::Routine bullet_time_routine(float seconds);

    /// The found partner parts on the main camera.
    [[nodiscard]] MouseLook* mouse_look() const;
    [[nodiscard]] ZoomAim* zoom_aim() const;
    [[nodiscard]] WeaponPivot* weapon_pivot() const;
    [[nodiscard]] AnimatedOffsets* animated_offsets() const;
    /// A component of the weapon carrier's object, e.g. the weapon carrier or impact effects.
    template <class T>
    [[nodiscard]] T* weapon_part() const;

    void start() override;
    /// Frame phase 4: zoom, then bullet time; nothing while paused.
    void update() override;

private:
    void update_zoom();
    void set_zoomed(bool zoomed);
    void update_time_scale();

    bool dead_ = false;
    bool paused_ = false;
    /// The scale is ours to bring back to 1: set by bullet time, cleared once it is 1 again.
    bool restoring_scale_ = false;
    bool zoomed_ = false;
    bool zoom_press_ = false;
    /// Hold-to-zoom after a block: wait for the button to be released.
    bool zoom_needs_release_ = false;
    bool own_zoom_block_ = false;
    bool* zoom_block_ = &own_zoom_block_;
    double last_hit_time_ = -1.0;
    double last_shot_hit_time_ = -1.0;
    engine::vec3 hit_direction_{0.0f};
    bool last_hit_melee_ = false;
};

/// The player's lean collider (a secondary collider, layer 20): damage it receives goes on
/// to the player controller it names.
class LeanCollider : public engine::Component {
public:
    /// Found in the parents at start when unset.
    engine::Ref<PlayerController> player;

    static void describe(engine::TypeBuilder<LeanCollider>& type);
    /// Any phase: passes the damage on.
    void apply_damage(float amount, const engine::Transform* attacker = nullptr, bool melee = false);
    void apply_damage_amount(float amount) { apply_damage(amount); }
    void start() override;
};

/// Registers InputFacility, PlayerController, LeanCollider, HitIndicator, PlayerMover,
/// CameraController, MouseLook, ZoomAim, WeaponPivot and AnimatedOffsets (and the engine types
/// they build on).
void register_kit_player_types();

}  // namespace kit


template <class T>
T* kit::PlayerController::weapon_part() const {
    return weapon_object ? weapon_object->get_component<T>() : nullptr;
}
