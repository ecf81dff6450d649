#pragma once

#include "platform/engine/core/core.h"

namespace kit {

/// Offsets that animation clips write and the camera rig adds to the placement of the
/// camera and of the weapon model, on the main camera. It has no behaviour of its own; the
/// game's animated-offsets component may derive from it.
class AnimatedOffsets : public engine::Component {
public:
    /// Camera position offset, camera-local metres.
    engine::vec3 cam_pos_anim{0.0f};
    /// Camera angle offset, Euler degrees.
    engine::vec3 cam_angle_anim{0.0f};
    /// Weapon model position offset, pivot-local metres.
    engine::vec3 weap_pos_anim{0.0f};
    /// Weapon model angle offset, Euler degrees (z is the roll the weapon's late step reads).
    engine::vec3 weap_angle_anim{0.0f};

    static void describe(engine::TypeBuilder<AnimatedOffsets>& type);
};

}  // namespace kit
