/*
 * Fills in one frame of hunting input from what the player sees. Escape levels with a known
 * shelter only turn and walk; otherwise the gun is chosen first, then the target is tracked and
 * fired on. Timers run on a clock that act advances itself.
 */
#include "app/autoplay/hunt_control.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

using kit::InputFlag;

/// Degrees off the head at which a shot still meets it, seen from `distance`; never tighter
/// than a steady hand.
float shot_tolerance(float distance) {
    // Half of a 0.5 m wide mark: at 18 m it spans about 0.8 degrees, while at 60 m its 0.24 is
    // raised to the 0.35 floor.
    constexpr float kHalfWidth = 0.25f;
    return std::max(0.35f, glm::degrees(std::atan2(kHalfWidth, std::max(distance, 0.1f))));
}

// Takes the first match, so the list must come nearest first. The result points into that list.
const TargetSight* choose_target(const std::vector<TargetSight>& targets) {
    for (const TargetSight& t : targets)
        if (t.in_view) return &t;
    return targets.empty() ? nullptr : &targets.front();
}

}  // namespace

void HuntControl::reset() {
    // Far in the past, so the first shot and weapon change of a hunt need not wait.
    last_trigger_ = -1e9;
    last_switch_ = -1e9;
}

void HuntControl::act(const Sight& sight, double dt, FrameInput& input) {
    clock_ += dt;
    if (!sight.player || !sight.hunt) return;
    const PlayerSight& view = *sight.player;
    const HuntSight& hunt = *sight.hunt;
    if (hunt.escape_level && hunt.shelter) return walk_to_shelter(view, *hunt.shelter, dt, input);
    manage_weapon(view, input);
    if (const TargetSight* target = choose_target(sight.targets)) shoot_at(view, hunt, *target, dt, input);
}

void HuntControl::walk_to_shelter(const PlayerSight& view, const engine::vec3& shelter, double dt, FrameInput& input) {
    // The shelter's height is replaced by the eye's, which keeps the view level.
    const engine::vec3 ahead{shelter.x, view.eye.y, shelter.z};
    input.look = aim_.turn_towards(view, ahead, dt);
    if (aim_error(view, ahead) < 25.0f) input.move = {0.0f, 1.0f};
}

void HuntControl::manage_weapon(const PlayerSight& view, FrameInput& input) {
    if (view.loaded_guns.empty() || clock_ - last_switch_ < kSwitchInterval) return;
    // Relies on the guns being listed from worst to best.
    const int best = view.loaded_guns.back();
    if (view.weapon_slot == best) return;
    input.weapon_slot = best;
    last_switch_ = clock_;
}

void HuntControl::shoot_at(const PlayerSight& view, const HuntSight& hunt, const TargetSight& target, double dt,
                           FrameInput& input) {
    const engine::vec3 mark = aim_.lead(view, target);
    input.look = aim_.turn_towards(view, mark, dt);
    const float error = aim_error(view, mark);
    // A mark out of view at 10 m sets forward here, but the retreat below overwrites it.
    if (hunt.move_level && (target.distance > kApproachDistance || !target.in_view) && error < 30.0f)
        input.move = {0.0f, 1.0f};
    // Backing away from a dinosaur at close quarters buys the shots that kill it.
    if (hunt.move_level && target.distance < kRetreatDistance) input.move = {0.0f, -1.0f};
    if (target.distance > kZoomDistance && error < 10.0f) input.hold(InputFlag::Zoom);
    if (view.reloading) return;
    if (view.rounds == 0) {
        if (view.reserve > 0) input.press(InputFlag::Reload);
        return;
    }
    if (!target.in_view || error > shot_tolerance(target.distance)) return;
    // Holds fire until the zoom suits the distance: zoomed at 20 m, not zoomed at 15 m.
    if (view.zoomed != (target.distance > kZoomDistance)) return;
    // At 60 frames per second this allows a shot every ninth frame, since eight last only 0.133 s.
    if (clock_ - last_trigger_ < kTriggerInterval) return;
    input.press(InputFlag::Fire);
    last_trigger_ = clock_;
}

}  // namespace app
