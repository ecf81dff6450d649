#pragma once

#include "platform/engine/core/core.h"

namespace kit {

class CameraController;

/// The parent of the weapon models under the main camera. Each late step it eases its local
/// position toward its rest position plus the rig's climb offset (down while climbing) and
/// the animated weapon offsets, and turns by the animated weapon angles.
class WeaponPivot : public engine::Component {
public:
    /// Local position at rest, metres under the camera.
    engine::vec3 rest_position{0.0f};
    /// How fast the position eases toward its target, 1/s.
    float ease_rate = 8.0f;
    /// Yaw offset (degrees) that animations write; the weapons add it to their gun angles.
    float animated_y_offset = 0.0f;
    /// Roll offset (degrees) that animations write; the weapons' roll step adds it.
    float roll_offset = 0.0f;

    static void describe(engine::TypeBuilder<WeaponPivot>& type);

    void awake() override;
    /// Frame phase 7: places the pivot.
    void late_update() override;

private:
    CameraController* rig_ = nullptr;
};

}  // namespace kit
