#include "platform/kit/weapon_pivot.h"

#include <algorithm>

#include "platform/engine/core/core.h"
#include "platform/kit/animated_offsets.h"
#include "platform/kit/camera_controller.h"

namespace kit {

void WeaponPivot::describe(engine::TypeBuilder<WeaponPivot>& type) {
    type.field("rest_position", &WeaponPivot::rest_position);
    type.field("ease_rate", &WeaponPivot::ease_rate);
    type.field("animated_y_offset", &WeaponPivot::animated_y_offset);
    type.field("roll_offset", &WeaponPivot::roll_offset);
}

void WeaponPivot::awake() { rig_ = game_object().get_component_in_parent<CameraController>(); }

void WeaponPivot::late_update() {
    engine::vec3 target = rest_position;
    engine::vec3 angles{0.0f};
    if (rig_) {
        target.y += rig_->climb_offset;
        if (const AnimatedOffsets* anims = rig_->offsets()) {
            target += anims->weap_pos_anim;
            angles = anims->weap_angle_anim;
        }
    }
    // Eased in unscaled time so a lowered gun still comes back during slow motion.
    const float k = std::min(1.0f, ease_rate * static_cast<float>(engine().time().unscaled_delta()));
    auto& t = transform();
    t.set_local_position(t.local_position() + (target - t.local_position()) * k);
    t.set_local_euler_angles(angles + engine::vec3(0.0f, 0.0f, roll_offset));
}

}  // namespace kit
