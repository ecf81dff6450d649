#pragma once

// The audio subsystem's public face: clips, sources, the listener and the audio clock.

#include "platform/engine/audio/internal/audio.h"
#include "platform/engine/audio/internal/audio_clip.h"
#include "platform/engine/audio/internal/audio_listener.h"
#include "platform/engine/audio/internal/audio_source.h"
