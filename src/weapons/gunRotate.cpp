/*
 * Turns an object about its local y axis by `speed` times the frame's delta, so 90 degrees per
 * second gives 1.8 degrees in 0.02 s.
 */
#include "weapons/gunRotate.h"

void gunRotate::update() {
    const float degrees = speed * static_cast<float>(engine().time().delta());
    transform().set_local_rotation(transform().local_rotation() * engine::quat_from_euler({0.0f, degrees, 0.0f}));
}

void gunRotate::describe(engine::TypeBuilder<gunRotate>& type) {
    type.base<engine::Behaviour>().field("speed", &gunRotate::speed);
}
