#pragma once

#include "platform/kit.h"

/// The offsets that camera and weapon animation clips write, on the main camera. The camera
/// rig adds them to the placement of the camera and of the weapon model; no behaviour of its
/// own. Scene data names them camPosAnim, camAngleAnim, weapPosAnim and weapAngleAnim.
class CamAndWeapAnims : public kit::AnimatedOffsets {
public:
    static void describe(engine::TypeBuilder<CamAndWeapAnims>& type);
};
