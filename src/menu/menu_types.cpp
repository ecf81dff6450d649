/*
 * Enters the menu's component types in the engine's shared type registry under string names, after
 * registering the panel switch types.
 */
#include "menu/menu_types.h"

#include "menu/GuiManager.h"
#include "menu/ItemInfo.h"
#include "menu/ItemSelector.h"
#include "menu/OptionsPanel.h"
#include "menu/Rate.h"
#include "menu/ShowWhileOpen.h"
#include "menu/StoreManger.h"
#include "menu/WeaponManager.h"
#include "platform/panel_switch.h"

void register_menu_types() {
    engine::register_panel_switch_types();
    auto& types = engine::type_registry();
    // The string is independent of the class name: renaming the class leaves the registered name
    // unchanged.
    types.add<GuiManager>("GuiManager");
    types.add<OptionsPanel>("OptionsPanel");
    types.add<WeaponManager>("WeaponManager");
    types.add<ItemSelector>("ItemSelector");
    types.add<ItemInfo>("ItemInfo");
    types.add<Rate>("Rate");
    types.add<StoreManger>("StoreManger");
    types.add<ShowWhileOpen>("ShowWhileOpen");
}
