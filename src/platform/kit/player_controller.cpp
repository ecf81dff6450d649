/*
 * Holds the player's health, zoom, pause and slow-motion state. Damage arrives directly or through
 * a LeanCollider, which forwards it to the player it found on start; callbacks then report the
 * hit, a zoom change or death. Each frame, update passes the position to navigation, handles a
 * zoom block and, unless paused, turns input into the zoom state and eases the engine's time
 * scale. Slow motion is requested through a flag, and the frame update does the actual work on the
 * clock. Once dead, the player takes neither damage nor healing.
 */
#include "platform/kit/death_view.h"
#include "platform/kit/weapon_label.h"
#include "platform/kit/hit_indicator.h"
#include "platform/kit/player_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/navigation/navigation.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/kit/animated_offsets.h"
#include "platform/kit/camera_controller.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/mouse_look.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/reload_motion.h"
#include "platform/kit/weapon_pivot.h"
#include "platform/kit/zoom_aim.h"

namespace kit {

namespace {
/// Steps `value` toward `target` by at most `max_step`.
double move_towards(double value, double target, double max_step) {
    // Returning the target itself once it is within one step keeps the value from overshooting and
    // swinging around it.
    if (std::abs(target - value) <= max_step) return target;
    return value + (target > value ? max_step : -max_step);
}
}  // namespace

void PlayerController::describe(engine::TypeBuilder<PlayerController>& type) {
    type.base<engine::Behaviour>();
    type.field("max_hit_points", &PlayerController::max_hit_points);
    type.field("hit_points", &PlayerController::hit_points);
    type.field("bullet_time", &PlayerController::bullet_time);
    type.field("bullet_time_speed", &PlayerController::bullet_time_speed);
    type.field("base_fixed_step", &PlayerController::base_fixed_step);
    type.field("backstab_chance", &PlayerController::backstab_chance);
    type.field("show_ammo_display", &PlayerController::show_ammo_display);
    type.field("hold_to_zoom", &PlayerController::hold_to_zoom);
    type.field("can_zoom", &PlayerController::can_zoom);
    type.field("hit_indicator_time", &PlayerController::hit_indicator_time);
    type.field("mover", &PlayerController::mover);
    type.field("input", &PlayerController::input);
    type.field("camera_rig", &PlayerController::camera_rig);
    type.field("weapon_object", &PlayerController::weapon_object);
    type.op("apply_damage", &PlayerController::apply_damage_amount);
    type.op("heal", &PlayerController::heal);
    type.op("toggle_pause", &PlayerController::toggle_pause);
    type.op("block_zoom", &PlayerController::block_zoom);
    type.op("clear_zoom", &PlayerController::clear_zoom);
    type.op("update_hit_time", &PlayerController::update_hit_time);
    type.op("bullet_time_routine", &PlayerController::bullet_time_routine);
    // Gathers every broken rule instead of stopping at the first. The negated comparisons also
    // reject NaN, which a plain `<= 0` test would let through.
    type.invariant([](const PlayerController& p) {
        std::vector<std::string> errors;
        if (!(p.max_hit_points > 0.0f)) errors.push_back("max_hit_points must be above 0");
        if (p.hit_points < 0.0f || p.hit_points > p.max_hit_points)
            errors.push_back("hit_points must be within 0..max_hit_points");
        if (!(p.base_fixed_step > 0.0f)) errors.push_back("base_fixed_step must be above 0");
        if (!(p.bullet_time_speed > 0.0f)) errors.push_back("bullet_time_speed must be above 0");
        return errors;
    });
}

// References already set are kept; only empty ones are searched for, on the player's own objects
// before the whole scene in the case of input. The weapon object comes from the camera rig, so the
// rig must be resolved first.
void PlayerController::start() {
    if (!mover) mover = game_object().get_component<PlayerMover>();
    if (!input) input = game_object().get_component_in_children<InputFacility>(true);
    if (!input) input = engine().find_object_of_type<InputFacility>(true);
    if (!camera_rig) camera_rig = engine().find_object_of_type<CameraController>(true);
    if (!weapon_object && camera_rig) weapon_object = camera_rig->weapon_object;
    if (!input) log().warning("KIT: PlayerController on " + game_object().path() + " finds no InputFacility");
    if (hit_points <= 0.0f) dead_ = true;
}

// These accessors return null without a camera rig, so callers have to check the result, as
// toggle_pause does.
MouseLook* PlayerController::mouse_look() const { return camera_rig ? camera_rig->mouse_look() : nullptr; }
ZoomAim* PlayerController::zoom_aim() const { return camera_rig ? camera_rig->zoom_aim() : nullptr; }
WeaponPivot* PlayerController::weapon_pivot() const { return camera_rig ? camera_rig->weapon_pivot() : nullptr; }
AnimatedOffsets* PlayerController::animated_offsets() const {
    return camera_rig ? camera_rig->offsets() : nullptr;
}

// Health stops at 0: a hit of 50 on 30 points leaves 0. The hit's time, kind and direction are
// stored before on_damaged runs, so the callback can read them. Death is tested after that
// callback, and `dead_` is set before on_death, so a further hit from inside on_death is ignored.
void PlayerController::apply_damage(float amount, const engine::Transform* attacker, bool melee) {
    if (dead_ || !(amount > 0.0f)) return;
    hit_points = std::max(0.0f, hit_points - amount);
    last_hit_time_ = engine().time().time();
    last_hit_melee_ = melee;
    hit_direction_ = engine::vec3(0.0f);
    if (attacker) {
        engine::vec3 to = attacker->position() - transform().position();
        to.y = 0.0f;
        // An attacker straight above or below leaves almost no horizontal offset; normalizing that
        // would divide by about zero, so the direction stays zero.
        if (glm::length(to) > 1e-4f) hit_direction_ = glm::normalize(to);
    }
    if (on_damaged) on_damaged(amount);
    if (hit_points <= 0.0f) {
        dead_ = true;
        set_zoomed(false);
        if (on_death) on_death();
    }
}

void PlayerController::heal(float amount) {
    if (dead_ || !(amount > 0.0f)) return;
    hit_points = std::min(max_hit_points, hit_points + amount);
}

// A negative hit time means there is nothing to show. With an indicator time of 2, a hit at 10
// shows until just before 12.
bool PlayerController::hit_indicator_visible() const {
    return last_hit_time_ >= 0.0 && engine().time().time() - last_hit_time_ < hit_indicator_time;
}

void PlayerController::update_hit_time() { last_shot_hit_time_ = engine().time().time(); }

void PlayerController::toggle_pause() {
    paused_ = !paused_;
    if (MouseLook* look = mouse_look()) look->set_enabled(!paused_);
}

void PlayerController::set_zoomed(bool zoomed) {
    if (zoomed == zoomed_) return;
    zoomed_ = zoomed;
    if (on_zoom_changed) on_zoom_changed(zoomed);
}

// In hold mode the button must be let go before it zooms again; otherwise update_zoom, which runs
// right after a block request in the same frame, would zoom straight back in.
void PlayerController::clear_zoom() {
    zoom_press_ = false;
    zoom_needs_release_ = hold_to_zoom;
    set_zoomed(false);
}

void PlayerController::update_zoom() {
    if (!input) return;
    if (hold_to_zoom) {
        const bool held = input->held(InputFlag::Zoom);
        if (!held) zoom_needs_release_ = false;
        zoom_press_ = held && !zoom_needs_release_;
    } else if (input->pressed(InputFlag::Zoom)) {
        zoom_press_ = !zoom_press_;
    }
    // `zoom_press_` keeps the player's wish apart from permission, so a toggled zoom comes back by
    // itself once `can_zoom` is true again.
    set_zoomed(zoom_press_ && can_zoom && !dead_);
}

// Moves the time scale toward `bullet_time_speed` and later back to 1, in steps of scaled frame
// time. At rate 30 with a 0.01 s frame, a scale of 1 heading for 0.2 drops to 0.7. A scale of 0
// returns early, so a stopped clock stays stopped.
void PlayerController::update_time_scale() {
    engine::Time& time = engine().time();
    const double scale = time.scale();
    if (scale <= 0.0) return;
    const double step = time.delta();  // this frame's scaled frame time
    double next = scale;
    if (bullet_time) {
        const double rate = bullet_time_speed <= kFastRampSpeed ? 30.0 : 3.0;
        next = move_towards(scale, bullet_time_speed, rate * step);
        restoring_scale_ = true;
    } else if (!restoring_scale_) {
        // Not our slow motion: a scale set by someone else (pause, failure) holds.
        return;
    } else if (std::abs(scale - 1.0) > 0.05) {
        next = move_towards(scale, 1.0, 3.0 * step);
    } else {
        // Within 0.05 of normal the scale snaps to exactly 1 and the restore ends, after which
        // scales set elsewhere are left alone.
        next = 1.0;
        restoring_scale_ = false;
    }
    if (next != scale) time.set_scale(next);
    // The fixed step shrinks with the scale, so the number of steps per real second holds: a base
    // of 0.02 at scale 0.5 becomes 0.01.
    if (next > 0.0) time.set_fixed_delta(base_fixed_step * next);
}

void PlayerController::update() {
    engine().service<engine::Navigation>().set_focus(transform().position());
    // A block request is a reset, not input: it is honoured even while paused.
    if (*zoom_block_) {
        *zoom_block_ = false;
        clear_zoom();
    }
    if (paused_) return;
    update_zoom();
    update_time_scale();
}

// Only switches the flag; update_time_scale does the ramps, so time is still slow for a while
// after this routine ends.
engine::Routine PlayerController::bullet_time_routine(float seconds) {
    bullet_time = true;
    co_await engine::wait_realtime(seconds);
    bullet_time = false;
}

void LeanCollider::describe(engine::TypeBuilder<LeanCollider>& type) {
    type.field("player", &LeanCollider::player);
    type.op("apply_damage", &LeanCollider::apply_damage_amount);
}

void LeanCollider::start() {
    if (!player) player = game_object().get_component_in_parent<PlayerController>();
    if (!player) player = engine().find_object_of_type<PlayerController>(true);
    if (!player) log().warning("KIT: LeanCollider on " + game_object().path() + " finds no PlayerController");
}

void LeanCollider::apply_damage(float amount, const engine::Transform* attacker, bool melee) {
    if (player) player->apply_damage(amount, attacker, melee);
}

void register_kit_player_types() {
    auto& types = engine::type_registry();
    types.add<InputFacility>("InputFacility");
    types.add<AnimatedOffsets>("AnimatedOffsets");
    types.add<WeaponPivot>("WeaponPivot");
    types.add<ReloadMotion>("ReloadMotion");
    types.add<ZoomAim>("ZoomAim");
    types.add<MouseLook>("MouseLook");
    types.add<CameraController>("CameraController");
    types.add<PlayerMover>("PlayerMover");
    types.add<PlayerController>("PlayerController");
    types.add<LeanCollider>("LeanCollider");
    types.add<HitIndicator>("HitIndicator");
    types.add<DeathView>("DeathView");
    types.add<WeaponLabel>("WeaponLabel");
}

}  // namespace kit
