#pragma once

// The flow subsystem's public face: delayed calls, timed routines and tweens.

#include "platform/engine/flow/internal/scheduler.h"
#include "platform/engine/flow/internal/routine.h"
#include "platform/engine/flow/internal/tween.h"
