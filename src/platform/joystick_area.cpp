/*
 * Makes its object the joystick area of TouchControls while enabled; disabling clears that area
 * only if no other object has replaced it.
 */
#include "platform/joystick_area.h"

#include "platform/touch_controls.h"

namespace engine {

void JoystickArea::on_enable() { engine().service<TouchControls>().set_joystick_area(&game_object()); }

void JoystickArea::on_disable() {
    auto& touch = engine().service<TouchControls>();
    if (touch.joystick_area() == &game_object()) touch.set_joystick_area(nullptr);
}

}  // namespace engine
