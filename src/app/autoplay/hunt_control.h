#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/autoplay/aim.h"
#include "app/autoplay/frame_input.h"
#include "app/autoplay/perception.h"

namespace app {

/// The hands in a hunt: picks the nearest living dinosaur in view (else the nearest), turns
/// onto its head leading its motion, zooms on far marks, fires when the crosshair sits on the
/// head, reloads a dry magazine, takes the best loaded gun, walks closer on levels that let
/// the player move and makes for the shelter on escape levels.
class HuntControl {
public:
    /// Metres: on a move level the player walks until the mark is this close.
    static constexpr float kApproachDistance = 30.0f;
    /// Metres: on a move level the player backs away from a mark this close.
    static constexpr float kRetreatDistance = 12.0f;
    /// Metres beyond which the player zooms.
    static constexpr float kZoomDistance = 18.0f;
    /// Seconds between two pulls of the trigger.
    static constexpr double kTriggerInterval = 0.14;
    /// Seconds between two weapon changes (a change takes a moment to bring the gun up).
    static constexpr double kSwitchInterval = 1.5;

    explicit HuntControl(std::uint64_t seed) : aim_(seed) {}

    /// This frame's input in a running hunt (`dt`: the frame's seconds).
    void act(const Sight& sight, double dt, FrameInput& input);
    /// A new hunt: forget the last one's timers.
    void reset();

private:
    void walk_to_shelter(const PlayerSight& view, const engine::vec3& shelter, double dt, FrameInput& input);
    void shoot_at(const PlayerSight& view, const HuntSight& hunt, const TargetSight& target, double dt, FrameInput& input);
    void manage_weapon(const PlayerSight& view, FrameInput& input);

    Aim aim_;
    double clock_ = 0.0;
    double last_trigger_ = -1e9;
    double last_switch_ = -1e9;
};

}  // namespace app
