#pragma once

#include <random>

#include "app/autoplay/perception.h"

namespace app {

/// How a person turns the view: quickly when far off, settling onto the mark, never faster
/// than a wrist does, with a hand's small unsteadiness.
struct AimStyle {
    /// Degrees per second at most.
    float max_turn_rate = 240.0f;
    /// Share of the remaining angle closed per second.
    float response = 9.0f;
    /// Degrees of unsteadiness, drawn afresh every frame.
    float tremor = 0.05f;
    /// Seconds from seeing to the view moving, which the lead covers.
    float reaction = 0.06f;
};

/// Heading and pitch, degrees, from `eye` to `point` (0 = +z, 90 = +x; pitch positive up).
struct ViewAngles {
    float yaw = 0.0f;
    float pitch = 0.0f;
};
[[nodiscard]] ViewAngles angles_towards(const engine::vec3& eye, const engine::vec3& point);
/// The angle in degrees between the view and the line to `point`.
[[nodiscard]] float aim_error(const PlayerSight& view, const engine::vec3& point);

/// Turns the view onto a mark through look deltas.
class Aim {
public:
    /// Metres per second of a bolt; shots of other weapons land at once.
    static constexpr float kBoltSpeed = 60.0f;

    Aim(std::uint64_t seed, AimStyle style = {}) : random_(seed), style_(style) {}

    /// Where to aim to meet the target's head: ahead of it by its velocity over the reaction
    /// time and the shot's flight.
    [[nodiscard]] engine::vec3 lead(const PlayerSight& view, const TargetSight& target) const;
    /// This frame's look delta (look units) towards `point`.
    [[nodiscard]] engine::vec2 turn_towards(const PlayerSight& view, const engine::vec3& point, double dt);

private:
    std::mt19937_64 random_;
    AimStyle style_;
};

}  // namespace app
