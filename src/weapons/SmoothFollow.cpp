/*
 * Keeps a camera behind and above a moving target and raises the player's bullet-time speed in
 * timed steps. Enabling it subscribes to the bullet's arrival and starts the repeating call;
 * late_update() then places the camera each frame from distance and height. hitCalled() changes
 * just those two numbers, so the wider view shows at the next late_update().
 */
#include "weapons/SmoothFollow.h"

#include <algorithm>
#include <cmath>

#include "weapons/bulletAction.h"

namespace {

/// Moves `from` toward `to` (degrees) the short way round by factor `t` in 0..1.
float lerp_angle(float from, float to, float t) {
    // From 350 to 10 the difference is -340, which becomes +20, so half way gives 360 rather than
    // 180. The result is not wrapped back into 0..360.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    if (delta < -180.0f) delta += 360.0f;
    return from + delta * std::clamp(t, 0.0f, 1.0f);
}

}  // namespace

void SmoothFollow::on_enable() {
    bulletAction::onReached.add(this, [this] { hitCalled(); });
    invoke_repeating("timeScIn", kFirstStep, kStepInterval);
}

void SmoothFollow::on_disable() { bulletAction::onReached.remove(this); }

void SmoothFollow::on_destroy() { bulletAction::onReached.remove(this); }

void SmoothFollow::hitCalled() {
    distance = 15.0f;
    height = 10.0f;
}

void SmoothFollow::timeScIn() {
    log().info("TimeScale Called");
    // The counter advances even when no player is set. The first two steps add to the current
    // speed and the later ones set it outright: starting from 0.2 the speeds are 0.28, 0.43, 0.48,
    // 0.65 and 0.78.
    const int step = i++;
    if (!fpsplayer) return;
    float& speed = fpsplayer->bullet_time_speed;
    switch (step) {
    case 0: speed += 0.08f; break;
    case 1: speed += 0.15f; break;
    case 2: speed = 0.48f; break;
    case 3: speed = 0.65f; break;
    default:
        speed = 0.78f;
        cancel_invoke();
        break;
    }
}

void SmoothFollow::late_update() {
    if (!target) return;
    const float dt = static_cast<float>(engine().time().delta());
    const engine::vec3 goal = target->position();
    const float wantedHeading = target->euler_angles().y;
    const float wantedHeight = goal.y + height;
    engine::vec3 position = transform().position();
    const float heading = lerp_angle(transform().euler_angles().y, wantedHeading, rotationDamping * dt);
    // Closes a share of the height gap: a damping of 2 at 0.02 s covers 4 percent. It needs the
    // old position.y, so it must come before position is overwritten.
    const float currentHeight = position.y + (wantedHeight - position.y) * std::clamp(heightDamping * dt, 0.0f, 1.0f);
    position = goal - engine::quat_from_euler({0.0f, heading, 0.0f}) * engine::vec3{0.0f, 0.0f, 1.0f} * distance;
    position.y = currentHeight;
    transform().set_position(position);
    // Skipped when the camera sits on the target, where there is no direction to look in.
    if (glm::length(goal - position) > 1e-5f) transform().look_at(goal);
}

void SmoothFollow::describe(engine::TypeBuilder<SmoothFollow>& type) {
    type.base<engine::Behaviour>()
        .field("fpsplayer", &SmoothFollow::fpsplayer)
        .field("target", &SmoothFollow::target)
        .field("distance", &SmoothFollow::distance)
        .field("height", &SmoothFollow::height)
        .field("rotationDamping", &SmoothFollow::rotationDamping)
        .field("heightDamping", &SmoothFollow::heightDamping)
        .field("i", &SmoothFollow::i)
        .op("hitCalled", &SmoothFollow::hitCalled)
        .op("timeScIn", &SmoothFollow::timeScIn);
}
