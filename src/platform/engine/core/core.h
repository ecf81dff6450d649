#pragma once

// The core subsystem's public face: objects, components, transforms, the engine and its services, scenes, the type registry, maths, random, time, input and the log.

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/core/internal/ref.h"
#include "platform/engine/core/internal/transform.h"
#include "platform/engine/core/internal/object_build.h"
#include "platform/engine/core/internal/scene_manager.h"
#include "platform/engine/core/internal/type_registry.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/core/internal/random.h"
#include "platform/engine/core/internal/time.h"
#include "platform/engine/core/internal/input.h"
#include "platform/engine/core/internal/log.h"
