/*
 * Turns the look delta and the rig's recoil into a yaw and a pitch held in degrees, then writes
 * them to the transforms. Yaw goes to both the player object and the camera, pitch to the camera
 * alone. update and set_view both end in apply, the one place that writes rotations, and start
 * must run first because it finds the rig.
 */
#include "platform/kit/mouse_look.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/core.h"
#include "platform/kit/animated_offsets.h"
#include "platform/kit/camera_controller.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/zoom_aim.h"

namespace kit {

void MouseLook::describe(engine::TypeBuilder<MouseLook>& type) {
    type.base<engine::Behaviour>();
    type.field("sensitivity", &MouseLook::sensitivity);
    type.field("min_pitch", &MouseLook::min_pitch);
    type.field("max_pitch", &MouseLook::max_pitch);
    type.field("recoil_recovery", &MouseLook::recoil_recovery);
    type.field("input", &MouseLook::input);
}

void MouseLook::start() {
    rig_ = game_object().get_component<CameraController>();
    zoom_ = game_object().get_component<ZoomAim>();
    if (!input) input = engine().find_object_of_type<InputFacility>();
    // Starting from the player's placed heading keeps the first apply from turning it to yaw 0.
    if (rig_ && rig_->player_object) yaw_ = rig_->player_object->transform().euler_angles().y;
    if (!input) log().warning("KIT: MouseLook on " + game_object().path() + " finds no InputFacility");
}

void MouseLook::set_view(float yaw_degrees, float pitch_degrees) {
    yaw_ = yaw_degrees;
    pitch_ = std::clamp(pitch_degrees, min_pitch, max_pitch);
    apply();
}

void MouseLook::update() {
    if (input) {
        const float factor = sensitivity * (zoom_ ? zoom_->sensitivity_factor() : 1.0f);
        const engine::vec2 look = input->look();
        yaw_ += look.x * factor;
        pitch_ += look.y * factor;
    }
    if (rig_) {
        // At 60 frames a second k is 12 / 60 = 0.2, so 2 degrees of recoil climb 0.4 now and leave
        // 1.6. The cap at 1 keeps a long frame from climbing more than is pending.
        const float k = std::min(1.0f, recoil_recovery * static_cast<float>(engine().time().delta()));
        const float dx = rig_->recoil_x * k;
        const float dy = rig_->recoil_y * k;
        yaw_ += dx;
        pitch_ += dy;
        rig_->recoil_x -= dx;
        rig_->recoil_y -= dy;
    }
    yaw_ = std::fmod(yaw_, 360.0f);
    pitch_ = std::clamp(pitch_, min_pitch, max_pitch);
    apply();
}

void MouseLook::apply() {
    engine::vec3 extra{0.0f};
    if (rig_ && rig_->offsets()) extra = rig_->offsets()->cam_angle_anim;
    if (rig_ && rig_->player_object) rig_->player_object->transform().set_rotation(
        engine::quat_from_euler({0.0f, yaw_, 0.0f}));
    // The engine's positive pitch looks down.
    transform().set_rotation(engine::quat_from_euler(engine::vec3(-pitch_, yaw_, 0.0f) + extra));
}

}  // namespace kit
