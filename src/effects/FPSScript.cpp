/*
 * Flies an object with the keyboard and turns it with the mouse, moving first and turning second
 * in each update. The step therefore follows the heading of the frame before. Pitch lives in
 * rotationY, while yaw is read back from the transform.
 */
#include "effects/FPSScript.h"

#include <algorithm>

void FPSScript::update() {
    move(static_cast<float>(engine().time().delta()));
    // Screen y grows downward; moving the mouse up is a positive vertical movement.
    const engine::vec2 pixels = engine().input().mouse_delta();
    // With a sensitivity of 15, a 10 pixel movement becomes 1 unit and turns the view 15 degrees.
    turn(engine::vec2(pixels.x, -pixels.y) * kMouseUnitsPerPixel);
}

void FPSScript::move(float seconds) {
    const engine::Input& in = engine().input();
    const float step = movementspeed * seconds;
    engine::vec3 local(0.0f);
    if (in.key(engine::Key::W)) local.z += step;
    if (in.key(engine::Key::S)) local.z -= step;
    if (in.key(engine::Key::D)) local.x += step;
    if (in.key(engine::Key::A)) local.x -= step;
    // Rotating the step makes W follow the view, up and down included. Opposite keys cancel out
    // and leave the transform untouched.
    if (local != engine::vec3(0.0f)) transform().translate(transform().rotation() * local);
}

void FPSScript::pitch(float vertical) {
    // The clamped sum is stored, so movement beyond a limit is dropped and turning back responds
    // at once. minimumY must not exceed maximumY.
    rotationY = std::clamp(rotationY + vertical * sensitivityY, minimumY, maximumY);
}

void FPSScript::turn(engine::vec2 mouse) {
    engine::Transform& t = transform();
    switch (axes) {
        case RotationAxes::MouseX: t.rotate({0.0f, mouse.x * sensitivityX, 0.0f}); break;
        case RotationAxes::MouseY:
            pitch(mouse.y);
            // The sign flips because a positive rotationY looks up, while a positive x angle tilts
            // the view down.
            t.set_local_euler_angles({-rotationY, t.local_euler_angles().y, 0.0f});
            break;
        case RotationAxes::MouseXAndY: {
            const float yaw = t.local_euler_angles().y + mouse.x * sensitivityX;
            pitch(mouse.y);
            t.set_local_euler_angles({-rotationY, yaw, 0.0f});
            break;
        }
    }
}

void FPSScript::describe(engine::TypeBuilder<FPSScript>& type) {
    type.base<engine::Behaviour>();
    type.field("movementspeed", &FPSScript::movementspeed)
        .field("target", &FPSScript::target)
        .field("axes", &FPSScript::axes)
        .field("sensitivityX", &FPSScript::sensitivityX)
        .field("sensitivityY", &FPSScript::sensitivityY)
        .field("minimumX", &FPSScript::minimumX)
        .field("maximumX", &FPSScript::maximumX)
        .field("minimumY", &FPSScript::minimumY)
        .field("maximumY", &FPSScript::maximumY)
        .field("rotationY", &FPSScript::rotationY);
}
