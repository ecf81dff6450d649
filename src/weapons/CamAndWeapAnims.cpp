#include "weapons/CamAndWeapAnims.h"

namespace {

// The rig reads the kit's members; the data reaches the same members under these names.
constexpr engine::vec3 CamAndWeapAnims::*as_own(engine::vec3 kit::AnimatedOffsets::*member) { return member; }

}  // namespace

void CamAndWeapAnims::describe(engine::TypeBuilder<CamAndWeapAnims>& type) {
    type.field("camPosAnim", as_own(&kit::AnimatedOffsets::cam_pos_anim))
        .field("camAngleAnim", as_own(&kit::AnimatedOffsets::cam_angle_anim))
        .field("weapPosAnim", as_own(&kit::AnimatedOffsets::weap_pos_anim))
        .field("weapAngleAnim", as_own(&kit::AnimatedOffsets::weap_angle_anim));
}
