#pragma once

#include "platform/engine/core/core.h"

namespace engine {

/// Where the movement joystick sits on the level screen: a rectangle of the HUD. The window
/// draws the joystick in it only while it is shown (so never over a panel that hides the
/// HUD), the game has made the joystick visible and touch is the input style.
class JoystickArea : public Behaviour {
public:
    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<JoystickArea>& type) { type.base<Behaviour>(); }
};

}  // namespace engine
