/*
 * Places the camera from the player's position in each late update and keeps the view mode that
 * decides between the eye and a point behind it. The other parts of the rig are looked up on the
 * camera's object or below it. Recoil is only summed up here and has to be drained elsewhere.
 */
#include "platform/kit/camera_controller.h"

#include "platform/engine/core/core.h"
#include "platform/kit/animated_offsets.h"
#include "platform/kit/mouse_look.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/weapon_pivot.h"
#include "platform/kit/zoom_aim.h"

namespace kit {

void CameraController::describe(engine::TypeBuilder<CameraController>& type) {
    type.base<engine::Behaviour>();
    type.field("player_object", &CameraController::player_object);
    type.field("weapon_object", &CameraController::weapon_object);
    type.field("third_person_character", &CameraController::third_person_character);
    type.field("third_person", &CameraController::third_person);
    type.field("zoom_distance", &CameraController::zoom_distance);
    type.field("eye_height", &CameraController::eye_height);
    type.field("switch_time", &CameraController::switch_time);
    type.field("side_sway", &CameraController::side_sway);
    type.field("bob_roll_amount", &CameraController::bob_roll_amount);
    type.field("deadzone_aiming", &CameraController::deadzone_aiming);
    type.field("deadzone_zooming", &CameraController::deadzone_zooming);
    type.field("reloading", &CameraController::reloading);
    type.field("climb_offset", &CameraController::climb_offset);
}

// Unscaled time, so slow motion does not stretch the rotating window.
double CameraController::now() const { return engine().time().unscaled_time(); }

AnimatedOffsets* CameraController::offsets() const {
    // A destroyed component is looked up again, so a replacement added later is picked up.
    if (!offsets_ || offsets_->is_destroyed()) offsets_ = game_object().get_component<AnimatedOffsets>();
    return offsets_;
}
MouseLook* CameraController::mouse_look() const { return game_object().get_component<MouseLook>(); }
ZoomAim* CameraController::zoom_aim() const { return game_object().get_component<ZoomAim>(); }
WeaponPivot* CameraController::weapon_pivot() const {
    return game_object().get_component_in_children<WeaponPivot>(true);
}

void CameraController::start() {
    if (!player_object) log().warning("KIT: CameraController on " + game_object().path() + " has no player_object");
    show_character();
}

void CameraController::set_third_person(bool on) {
    // Asking for the current view again must not restart the rotating window, which would hold
    // back the weapons.
    if (on == third_person) return;
    third_person = on;
    rotating_until_ = now() + switch_time;
    show_character();
}

void CameraController::show_character() {
    if (third_person_character) third_person_character->set_active(third_person);
}

void CameraController::add_recoil(float horizontal, float vertical) {
    recoil_x += horizontal;
    recoil_y += vertical;
}

engine::vec3 CameraController::eye_position() const {
    if (!player_object) return transform().position();
    const auto& body = player_object->transform();
    float height = eye_height;
    // A mover's camera height wins over eye_height, so the view follows whatever height the mover
    // reports.
    if (const auto* mover = player_object->get_component<PlayerMover>()) height = mover->camera_height();
    return body.position() + engine::kUp * height;
}

void CameraController::late_update() {
    if (!player_object) return;
    auto& t = transform();
    engine::vec3 eye = eye_position();
    // The offset is camera-local, so the camera's rotation turns it into world axes before it is
    // added.
    if (const AnimatedOffsets* anims = offsets()) eye += t.rotation() * anims->cam_pos_anim;
    // What moved the camera since the last placement (a shake tween) rides on the new one.
    const engine::vec3 carried = placed_ ? t.local_position() - placed_local_ : engine::vec3(0.0f);
    t.set_position(third_person ? eye - t.forward() * zoom_distance : eye);
    // Saved before the carried offset goes on, so the offset is found again next time. With a
    // placement at x 1.0 and a shake to 1.2, 0.2 is carried; a new placement at 1.5 ends at 1.7,
    // and the next difference is still 0.2 until the tween takes it back. Saving the final
    // position would lose it after one frame.
    placed_local_ = t.local_position();
    placed_ = true;
    t.set_local_position(placed_local_ + carried);
}

}  // namespace kit
