/*
 * Eases a weight between rest and reload pose from the rig's reloading flag, and turns it into a
 * position and angle offset for the weapon. The offsets are shared with other writers, so all
 * changes go through one helper that adds only the difference from its last share.
 */
#include "platform/kit/reload_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/kit/animated_offsets.h"
#include "platform/kit/camera_controller.h"

namespace kit {

void ReloadMotion::describe(engine::TypeBuilder<ReloadMotion>& type) {
    type.base<engine::Behaviour>()
        .field("dip", &ReloadMotion::dip)
        .field("pull_back", &ReloadMotion::pull_back)
        .field("pitch", &ReloadMotion::pitch)
        .field("turn", &ReloadMotion::turn)
        .field("work_amplitude", &ReloadMotion::work_amplitude)
        .field("work_rate", &ReloadMotion::work_rate)
        .field("ease_rate", &ReloadMotion::ease_rate);
}

void ReloadMotion::awake() {
    rig_ = game_object().get_component<CameraController>();
    offsets_ = game_object().get_component<AnimatedOffsets>();
    if (!rig_ || !offsets_)
        log().warning("KIT: ReloadMotion on " + game_object().path() +
                      " needs a CameraController and animated offsets on its object; the reload shows no motion");
}

void ReloadMotion::update() {
    if (!rig_ || !offsets_) return;
    const auto dt = static_cast<float>(engine().time().unscaled_delta());
    const float target = rig_->reloading ? 1.0f : 0.0f;
    // Capped at 1 so a long frame cannot overshoot: at rate 9, a 0.2 s frame would otherwise step
    // 1.8 times the gap.
    weight_ += (target - weight_) * std::min(1.0f, ease_rate * dt);
    // Easing only approaches its target, so the last thousandth is snapped.
    if (std::abs(weight_ - target) < 1e-3f) weight_ = target;
    working_ = rig_->reloading ? working_ + dt : 0.0;

    // Smooth in and out, so the turn does not start or end with a jolt.
    const float w = weight_ * weight_ * (3.0f - 2.0f * weight_);
    const float work =
        work_amplitude * w * static_cast<float>(std::sin(2.0 * std::numbers::pi * work_rate * working_));
    write({0.0f, -dip * w + work, -pull_back * w}, {pitch * w, -turn * w, 0.0f});
}

// Takes the share back, since the pose would otherwise stay in the offsets.
void ReloadMotion::on_disable() {
    weight_ = 0.0f;
    working_ = 0.0;
    if (offsets_) write(engine::vec3{0.0f}, engine::vec3{0.0f});
}

// Going from 0.010 to 0.015 adds just 0.005.
void ReloadMotion::write(engine::vec3 position, engine::vec3 angles) {
    offsets_->weap_pos_anim += position - written_position_;
    offsets_->weap_angle_anim += angles - written_angles_;
    written_position_ = position;
    written_angles_ = angles;
}

}  // namespace kit
