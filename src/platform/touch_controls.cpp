/*
 * Registers four touch-related component types by name, after the engine and UI types, so one call
 * makes all of them known to the type registry.
 */
#include "platform/touch_controls.h"

#include "platform/back_key_action.h"
#include "platform/input_hint.h"
#include "platform/joystick_area.h"
#include "platform/touch_only.h"

namespace engine {

void register_touch_control_types() {
    register_engine_types();
    register_ui_types();
    TypeRegistry& types = type_registry();
    types.add<TouchOnly>("TouchOnly");
    types.add<InputHint>("InputHint");
    types.add<BackKeyAction>("BackKeyAction");
    types.add<JoystickArea>("JoystickArea");
}

}  // namespace engine
