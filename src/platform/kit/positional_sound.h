#pragma once

#include <memory>

#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"

namespace engine {
class Engine;
class AudioSource;
}  // namespace engine

namespace kit {

/// The positional sound player: plays `clip` once at a world position from a temporary
/// object that goes when the clip has played. Returns its source (owned by the engine), or
/// null when there is no clip (a warning). Values from scene data are checked: they are
/// clamped into range and logged as "AUDIO: ..." rather than trusted. Main thread, any phase.
engine::AudioSource* play_sound_at(engine::Engine& engine, std::shared_ptr<engine::AudioClip> clip,
                                   const engine::vec3& position, const engine::PointSound& settings = {});

}  // namespace kit
