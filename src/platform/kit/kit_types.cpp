/*
 * Fans one call out to the player, weapon and NPC registration functions, in that order.
 */
#include "platform/kit/kit_types.h"

#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_carrier.h"

namespace kit {

void register_kit_types() {
    register_kit_player_types();
    register_kit_weapon_types();
    register_kit_npc_types();
}

}  // namespace kit
