/*
 * Moves a creature from one random point to the next. Each update makes sure the clip runs, lets
 * the countdown pick a new destination when due, then turns and steps toward the current one.
 * timethink starts at 0, so the first update already draws a destination.
 */
#include "dinosaurs/Enemy.h"

#include "platform/engine/animation/animation.h"

namespace {
constexpr const char* kRunClip = "Run";
}  // namespace

void Enemy::start() {
    if (!Myself) Myself = &transform();
    run_clip();
}

void Enemy::run_clip() const {
    auto* clips = Myself ? Myself->game_object().get_component<engine::ClipPlayer>() : nullptr;
    // Called every frame, so the check keeps a running clip from being started over.
    if (clips && !clips->is_playing(kRunClip)) clips->play(kRunClip);
}

// Counting down before the check makes the wait between two destinations exactly the drawn
// number of frames, 100 to 499.
void Enemy::think() {
    if (--timethink > 0) return;
    auto& random = engine().random();
    const int x = random.range(-kRoamHalfSize, kRoamHalfSize);
    const int z = random.range(-kRoamHalfSize, kRoamHalfSize);
    targetPosition = {static_cast<float>(x), 0.0f, static_cast<float>(z)};
    timethink = random.range(kThinkMin, kThinkMax);
}

void Enemy::update() {
    run_clip();
    think();
    engine::Transform& t = transform();
    const engine::vec3 position = t.position();
    // Taking the current height each frame keeps both the step and the measured distance
    // horizontal.
    targetPosition.y = position.y;
    const engine::vec3 to = targetPosition - position;
    const float distance = glm::length(to);
    // Already there: dividing by this distance below would give no usable direction.
    if (distance < 1e-5f) return;
    const float dt = static_cast<float>(engine().time().delta());
    engine::quat look = glm::quatLookAtLH(to / distance, engine::kUp);
    if (glm::dot(t.rotation(), look) < 0.0f) look = -look;  // the short way round
    t.set_rotation(glm::normalize(glm::lerp(t.rotation(), look, std::min(dt * kTurnRate, 1.0f))));
    // The step is capped at the remaining distance, so a long frame lands on the target instead of
    // passing it. At speed 3 and a 0.02 s frame it is 0.06 m.
    t.set_position(position + to * (std::min(dt * Speed, distance) / distance));
}

void Enemy::describe(engine::TypeBuilder<Enemy>& type) {
    type.base<engine::Behaviour>()
        .field("Myself", &Enemy::Myself)
        .field("Speed", &Enemy::Speed)
        .field("footstepSound", &Enemy::footstepSound)
        .field("targetPosition", &Enemy::targetPosition)
        .field("timethink", &Enemy::timethink);
}
