#include "platform/panel_switch.h"

namespace engine {

void PanelSwitch::show() { game_object().set_active(true); }

void PanelSwitch::hide() { game_object().set_active(false); }

void PanelSwitch::describe(TypeBuilder<PanelSwitch>& type) {
    type.op("show", &PanelSwitch::show).op("hide", &PanelSwitch::hide);
}

void register_panel_switch_types() {
    register_engine_types();
    type_registry().add<PanelSwitch>("PanelSwitch");
}

}  // namespace engine
