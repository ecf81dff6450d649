#pragma once

#include "platform/engine/core/core.h"

namespace kit {

class CameraController;
class InputFacility;
class ZoomAim;

/// The mouse-look part of the camera rig, on the main camera: turns the player object about
/// the vertical axis (yaw) and the camera up and down (pitch, clamped), from the input
/// facility's look delta, and climbs the view by the rig's recoil accumulators. The player
/// controller disables it while paused.
class MouseLook : public engine::Behaviour {
public:
    /// Degrees per look unit (a mouse pixel by default).
    float sensitivity = 0.15f;
    /// View pitch limits, degrees; positive looks up.
    float min_pitch = -85.0f;
    float max_pitch = 85.0f;
    /// Share of the pending recoil climbed per second of game time.
    float recoil_recovery = 12.0f;
    /// Where the look delta comes from; found at start when unset.
    engine::Ref<InputFacility> input;

    static void describe(engine::TypeBuilder<MouseLook>& type);

    /// View pitch in degrees, positive up (the weapons compare it with -70 for downward melee).
    [[nodiscard]] float view_pitch() const { return pitch_; }
    /// Heading in degrees about the vertical axis (0 = +z, 90 = +x).
    [[nodiscard]] float view_yaw() const { return yaw_; }
    /// Any phase: sets the view (pitch clamped) and applies it at once.
    void set_view(float yaw_degrees, float pitch_degrees);

    void start() override;
    /// Frame phase 4.
    void update() override;

private:
    void apply();

    CameraController* rig_ = nullptr;
    ZoomAim* zoom_ = nullptr;
    float yaw_ = 0.0f;
    float pitch_ = 0.0f;
};

}  // namespace kit
