#pragma once

#include <memory>

#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"

namespace engine {
class Engine;
class AudioSource;
}  // namespace engine

namespace kit {

/// How a positional sound is heard. Distances in metres.
struct SoundSettings {
    /// 0..1 (clamped).
    float volume = 1.0f;
    /// 0 = heard the same everywhere, 1 = fully placed in the world (clamped to 0..1).
    float spatial_blend = 1.0f;
    /// Playback speed, > 0; a value of 0 or less is taken as 1 with a warning.
    float pitch = 1.0f;
    float min_distance = 1.0f;
    float max_distance = 500.0f;
};

/// The positional sound player: plays `clip` once at a world position from a temporary
/// object that goes when the clip has played. Returns its source (owned by the engine), or
/// null when there is no clip (a warning). Values from scene data are checked: they are
/// clamped into range and logged as "AUDIO: ..." rather than trusted. Main thread, any phase.
engine::AudioSource* play_sound_at(engine::Engine& engine, std::shared_ptr<engine::AudioClip> clip,
                                   const engine::vec3& position, const SoundSettings& settings = {});

/// The same with the argument list the game's body parts use.
inline engine::AudioSource* play_sound_at(engine::Engine& engine, std::shared_ptr<engine::AudioClip> clip,
                                          const engine::vec3& position, float volume, float spatial_blend,
                                          float pitch, float min_distance, float max_distance) {
    return play_sound_at(engine, std::move(clip), position,
                         SoundSettings{volume, spatial_blend, pitch, min_distance, max_distance});
}

}  // namespace kit
