/*
 * Turns points in the world into look deltas. The lead picks the point to aim at, angles_towards
 * gives its heading and pitch, and the difference from the current view becomes either an error in
 * degrees or this frame's turn.
 */
#include "app/autoplay/aim.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Maps onto -180 up to but not including 180, so a turn takes the short way round: 350 becomes
// -10.
float wrap_degrees(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a - 180.0f;
}

}  // namespace

ViewAngles angles_towards(const engine::vec3& eye, const engine::vec3& point) {
    const engine::vec3 d = point - eye;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    return {glm::degrees(std::atan2(d.x, d.z)), glm::degrees(std::atan2(d.y, flat))};
}

float aim_error(const PlayerSight& view, const engine::vec3& point) {
    const ViewAngles want = angles_towards(view.eye, point);
    // Heading counts for less as the line steepens: at 60 degrees of pitch, 10 degrees of yaw
    // count as 5.
    const float yaw = wrap_degrees(want.yaw - view.yaw) * std::cos(glm::radians(want.pitch));
    const float pitch = want.pitch - view.pitch;
    return std::sqrt(yaw * yaw + pitch * pitch);
}

engine::vec3 Aim::lead(const PlayerSight& view, const TargetSight& target) const {
    const float flight = view.bolt_weapon ? target.distance / kBoltSpeed : 0.0f;
    return target.head + target.velocity * (style_.reaction + flight);
}

engine::vec2 Aim::turn_towards(const PlayerSight& view, const engine::vec3& point, double dt) {
    const ViewAngles want = angles_towards(view.eye, point);
    const engine::vec2 error{wrap_degrees(want.yaw - view.yaw), want.pitch - view.pitch};
    // Capped at 1 so that a long frame cannot overshoot: 9 per second closes 0.15 of the angle in
    // 1/60 s, but would give 1.8 in 0.2 s.
    const float share = std::min(1.0f, style_.response * static_cast<float>(dt));
    engine::vec2 step = error * share;
    const float most = style_.max_turn_rate * static_cast<float>(dt);
    if (const float length = glm::length(step); length > most) step *= most / length;
    std::normal_distribution<float> tremor(0.0f, style_.tremor);
    step += engine::vec2(tremor(random_), tremor(random_));
    return step / std::max(view.degrees_per_look, 1e-4f);
}

}  // namespace app
