#pragma once

// The engine facade: everything the game may use of the engine runtime.

#include "platform/engine/asset.h"
#include "platform/engine/asset_library.h"
#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_traits.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/math.h"
#include "platform/engine/object_build.h"
#include "platform/engine/prefs.h"
#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/texture.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/tween.h"
#include "platform/engine/type_registry.h"
