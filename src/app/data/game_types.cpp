/*
 * Fills the registry that scene data is resolved against, platform modules first and the game's
 * own after them; it must run before objects are built, or their component types are reported as
 * unknown.
 */
#include "app/data/game_types.h"

#include "ads/ads_types.h"
#include "dinosaurs/dinosaur_types.h"
#include "effects/effects_types.h"
#include "level/level_types.h"
#include "menu/menu_types.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/kit.h"
#include "platform/touch_controls.h"
#include "weapons/weapon_types.h"

namespace app {

void register_all_types() {
    engine::register_engine_types();
    kit::register_kit_types();
    engine::register_minimap_types();
    engine::register_touch_control_types();
    register_level_types();
    register_ads_types();
    register_dinosaur_types();
    register_menu_types();
    register_weapon_types();
    register_effects_types();
}

}  // namespace app
