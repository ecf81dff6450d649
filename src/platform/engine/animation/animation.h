#pragma once

// The animation subsystem's public face: animators, their states and events, and the legacy clip player.

#include "platform/engine/animation/internal/animation_system.h"
#include "platform/engine/animation/internal/animator.h"
#include "platform/engine/animation/internal/clip_player.h"
#include "platform/engine/animation/internal/model_animator.h"
