#pragma once

// The engine facade: the public header of every engine subsystem.

#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"
#include "platform/engine/flow/flow.h"
#include "platform/engine/navigation/navigation.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
