#pragma once

#include "platform/engine.h"

/// Turns its object (a camera) around `target` at `distance` with the mouse, and zooms
/// with the wheel between `minDistance` and `maxDistance`; the pitch stays within
/// `minPitch` .. `maxPitch`. Enabled only while it should follow the mouse.
class OrbitCamera : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> target;
    float distance = 6.0f;
    float minDistance = 2.5f;
    float maxDistance = 15.0f;
    /// Degrees per pixel the pointer moves.
    float xSpeed = 0.25f;
    float ySpeed = 0.12f;
    float minPitch = -10.0f;
    float maxPitch = 80.0f;
    /// Distance change per wheel step.
    float zoomStep = 0.6f;
    /// Degrees: the current heading and pitch around the target.
    float yaw = 0.0f;
    float pitch = 15.0f;

    void start() override;
    void late_update() override;

    /// Puts the object on its orbit as yaw, pitch and distance say, looking at the target.
    void Place();

    static void describe(engine::TypeBuilder<OrbitCamera>& type);
};
