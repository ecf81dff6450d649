/*
 * Shrinks objects or shakes their local position over time, with one Tween record per running
 * effect. Starting a tween only stores it; advance moves its clock, writes the transform and drops
 * it once its duration is reached. A shake remembers the offset it last added, so it can take that
 * out before adding the next.
 */
#include "platform/engine/flow/internal/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/core/internal/random.h"

namespace engine {

TweenId Tweens::scale_to_zero(GameObject& target, double duration) {
    Tween t{next_id_++, Kind::ScaleToZero, &target, std::max(duration, 0.0)};
    t.start = target.transform().local_scale();
    tweens_.push_back(t);
    return t.id;
}

TweenId Tweens::shake_position(GameObject& target, double duration, const Shake& shake) {
    Tween t{next_id_++, Kind::ShakePosition, &target, std::max(duration, 0.0)};
    t.strength = shake.strength;
    // At least 1, because step_shake divides by it.
    t.vibrato = std::max(shake.vibrato, 1);
    t.randomness = std::clamp(shake.randomness, 0.0f, 180.0f);
    t.fade_out = shake.fade_out;
    tweens_.push_back(t);
    return t.id;
}

void Tweens::kill(TweenId id) {
    std::erase_if(tweens_, [id](const Tween& t) { return t.id == id; });
}

void Tweens::kill_all(const GameObject& target) {
    std::erase_if(tweens_, [&target](const Tween& t) { return t.target == &target; });
}

bool Tweens::is_running(TweenId id) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [id](const Tween& t) { return t.id == id; });
}

void Tweens::advance(double delta) {
    for (Tween& t : tweens_) {
        // Clamped to the duration so that the last step lands exactly on the end (zero scale, or
        // no offset) before the tween is erased below.
        t.elapsed = std::min(t.elapsed + delta, t.duration);
        if (t.kind == Kind::ScaleToZero) step_scale(t);
        else step_shake(t);
    }
    std::erase_if(tweens_, [](const Tween& t) { return t.elapsed >= t.duration; });
}

void Tweens::step_scale(Tween& t) const {
    const double progress = t.duration > 0.0 ? t.elapsed / t.duration : 1.0;
    t.target->transform().set_local_scale(t.start * static_cast<float>(1.0 - progress));
}

void Tweens::step_shake(Tween& t) {
    Transform& tr = t.target->transform();
    // Taking out only its own offset keeps movement from elsewhere and from other shakes: position
    // 5.3 with 0.3 applied gives base 5.0.
    const vec3 base = tr.local_position() - t.applied;
    vec3 offset(0.0f);
    if (t.elapsed < t.duration) {
        const double segment_length = 1.0 / t.vibrato;
        const int segment = static_cast<int>(t.elapsed / segment_length);
        // Vibrato 10 makes segments of 0.1 s, so elapsed 0.25 is halfway through segment 2. The
        // loop also steps through segments a long frame skipped; starting from -1, it picks a
        // target for segment 0 first.
        while (t.segment < segment) {
            ++t.segment;
            t.from = t.to;
            const float fade = t.fade_out ? static_cast<float>(1.0 - t.segment * segment_length / t.duration) : 1.0f;
            t.to = next_shake_target(t, std::max(fade, 0.0f));
        }
        const float within = static_cast<float>((t.elapsed - segment * segment_length) / segment_length);
        offset = glm::mix(t.from, t.to, within);
    }
    t.applied = offset;
    tr.set_local_position(base + offset);
}

vec3 Tweens::next_shake_target(const Tween& t, float fade) {
    // Each shake turns from the previous direction by up to `randomness` degrees.
    const vec3 previous = glm::dot(t.to, t.to) > 1e-12f ? glm::normalize(t.to) : vec3(1.0f, 0.0f, 0.0f);
    const float turn = glm::radians(random_.range(-t.randomness, t.randomness));
    // The z of 1 keeps the axis from having zero length.
    const vec3 axis = glm::normalize(vec3(random_.range(-1.0f, 1.0f), random_.range(-1.0f, 1.0f), 1.0f));
    // The minus sign swings the shake to the opposite side, give or take the turn.
    const vec3 direction = -(glm::angleAxis(turn, axis) * previous);
    return direction * t.strength * fade;
}

}  // namespace engine
