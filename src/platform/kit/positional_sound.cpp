/*
 * Brings the settings of a one-shot world sound into range on a copy, then hands them to the audio
 * service.
 */
#include "platform/kit/positional_sound.h"

#include <algorithm>
#include <string>

#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"

namespace kit {

engine::AudioSource* play_sound_at(engine::Engine& engine, std::shared_ptr<engine::AudioClip> clip,
                                   const engine::vec3& position, const engine::PointSound& settings) {
    engine::PointSound s = settings;
    // The negated test catches NaN as well as zero and negative pitch.
    if (!(s.pitch > 0.0f)) {
        engine.log().warning("AUDIO: positional sound \"" + (clip ? clip->name() : std::string("?")) +
                             "\" asked for pitch " + std::to_string(settings.pitch) + "; playing at 1");
        s.pitch = 1.0f;
    }
    s.volume = std::clamp(s.volume, 0.0f, 1.0f);
    s.spatial_blend = std::clamp(s.spatial_blend, 0.0f, 1.0f);
    s.min_distance = std::max(s.min_distance, 0.0f);
    // Comes after the minimum is fixed: a minimum of 5 with a maximum of 2 gives 5 for both.
    s.max_distance = std::max(s.max_distance, s.min_distance);
    return engine.service<engine::Audio>().play_clip_at_point(std::move(clip), position, s);
}

}  // namespace kit
