/*
 * Registers the camera and weapon offset vectors as named fields, which is how code working
 * through the type description reaches them.
 */
#include "platform/kit/animated_offsets.h"

namespace kit {

void AnimatedOffsets::describe(engine::TypeBuilder<AnimatedOffsets>& type) {
    type.field("cam_pos_anim", &AnimatedOffsets::cam_pos_anim);
    type.field("cam_angle_anim", &AnimatedOffsets::cam_angle_anim);
    type.field("weap_pos_anim", &AnimatedOffsets::weap_pos_anim);
    type.field("weap_angle_anim", &AnimatedOffsets::weap_angle_anim);
}

}  // namespace kit
