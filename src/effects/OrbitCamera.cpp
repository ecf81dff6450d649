/*
 * Keeps an object on a sphere around a target. The mouse changes only yaw, pitch and distance;
 * Place then derives position and rotation from them, so other code can set these fields and call
 * Place itself.
 */
#include "effects/OrbitCamera.h"

#include <algorithm>

void OrbitCamera::start() { Place(); }

void OrbitCamera::late_update() {
    const engine::Input& in = engine().input();
    const engine::vec2 pixels = in.mouse_delta();
    yaw += pixels.x * xSpeed;
    pitch = std::clamp(pitch + pixels.y * ySpeed, minPitch, maxPitch);
    // A positive wheel value brings the camera closer: one step takes the default distance of 6 to
    // 5.4.
    distance = std::clamp(distance - in.mouse_wheel() * zoomStep, minDistance, maxDistance);
    Place();
}

void OrbitCamera::Place() {
    const engine::vec3 centre = target ? target->position() : engine::vec3(0.0f);
    const engine::quat rotation = engine::quat_from_euler({pitch, yaw, 0.0f});
    // Backing away from the centre along the view direction keeps the target in the middle of the
    // view. Without a target the orbit is around the world origin.
    transform().set_position(centre - rotation * engine::kForward * distance);
    transform().set_rotation(rotation);
}

void OrbitCamera::describe(engine::TypeBuilder<OrbitCamera>& type) {
    type.base<engine::Behaviour>();
    type.field("target", &OrbitCamera::target)
        .field("distance", &OrbitCamera::distance)
        .field("minDistance", &OrbitCamera::minDistance)
        .field("maxDistance", &OrbitCamera::maxDistance)
        .field("xSpeed", &OrbitCamera::xSpeed)
        .field("ySpeed", &OrbitCamera::ySpeed)
        .field("minPitch", &OrbitCamera::minPitch)
        .field("maxPitch", &OrbitCamera::maxPitch)
        .field("zoomStep", &OrbitCamera::zoomStep)
        .field("yaw", &OrbitCamera::yaw)
        .field("pitch", &OrbitCamera::pitch)
        .op("Place", &OrbitCamera::Place);
}
