#pragma once

// The first-person character kit: everything the game may use of it.

#include "platform/kit/animated_offsets.h"
#include "platform/kit/camera_controller.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/hit_indicator.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/kit_types.h"
#include "platform/kit/mouse_look.h"
#include "platform/kit/npc_attack.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_registry.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/positional_sound.h"
#include "platform/kit/props.h"
#include "platform/kit/shell_ejector.h"
#include "platform/kit/weapon_carrier.h"
#include "platform/kit/weapon_pivot.h"
#include "platform/kit/zoom_aim.h"
