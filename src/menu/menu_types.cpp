#include "menu/menu_types.h"

#include "menu/GuiManager.h"
#include "menu/OptionsPanel.h"
#include "platform/panel_switch.h"

void register_menu_types() {
    engine::register_panel_switch_types();
    auto& types = engine::type_registry();
    types.add<GuiManager>("GuiManager");
    types.add<OptionsPanel>("OptionsPanel");
}
