/*
 * Turns a snapshot of playing voices into a block of stereo samples, resampling each clip and
 * adding it to the sum. mix finds or makes a voice's cursor, gets its levels from gains_for and
 * lets mix_voice add the samples; master volume and clipping follow once the sum is complete.
 * Cursors run on from call to call, so blocks must be mixed in order, and `first_sample` matters
 * to a voice only until it is placed.
 */
#include "app/window/audio_mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace app {

AudioMixer::AudioMixer(int output_rate) : output_rate_(output_rate) {
    assert(output_rate > 0 && "AudioMixer: the output rate must be positive");
}

AudioMixer::Gains AudioMixer::gains_for(const engine::MixState& state, const engine::MixVoice& voice) {
    const float blend = std::clamp(voice.spatial_blend, 0.0f, 1.0f);
    float attenuation = 1.0f;
    float pan3d = 0.0f;
    if (blend > 0.0f) {
        const engine::vec3 toward = voice.position - state.listener_position;
        const float distance = glm::length(toward);
        // The floor keeps the division below away from zero, and raising the maximum to at least
        // min_d keeps the clamp's bounds in order.
        const float min_d = std::max(voice.min_distance, 1e-3f);
        // Inverse-distance roll-off, held at its max-distance level beyond it.
        const float clamped = std::clamp(distance, min_d, std::max(voice.max_distance, min_d));
        attenuation = min_d / clamped;
        // A voice at the listener's own position has no direction, so its 3D pan stays centred.
        if (distance > 1e-4f) {
            const engine::vec3 right = state.listener_rotation * engine::kRight;
            pan3d = glm::dot(toward / distance, right);
        }
    }
    // Blend moves from flat to spatial level: minimum 1 and distance 4 give an attenuation of
    // 0.25, which at blend 0.5 makes a factor of 0.625.
    const float gain = voice.volume * (1.0f + (attenuation - 1.0f) * blend);
    const float pan = std::clamp(voice.stereo_pan + (pan3d - voice.stereo_pan) * blend, -1.0f, 1.0f);
    // Centre keeps both channels at full level; panning fades the far side out.
    return {gain * (pan > 0.0f ? 1.0f - pan : 1.0f), gain * (pan < 0.0f ? 1.0f + pan : 1.0f)};
}

void AudioMixer::mix(const engine::MixState* state, std::int64_t first_sample, float* out, std::size_t frames) {
    std::fill(out, out + frames * 2, 0.0f);
    // Counted up before use, so passes start at 1 and a last_seen of 0 marks a cursor just
    // created.
    ++pass_;
    if (!state) {
        cursors_.clear();
        return;
    }
    for (const engine::MixVoice& voice : state->voices) {
        Cursor& cursor = cursors_[voice.id];
        if (cursor.last_seen == 0 || cursor.revision != voice.revision) cursor = Cursor{voice.revision};
        // Marked before the skip below, so a paused voice keeps its cursor and resumes at the
        // frame where it stopped.
        cursor.last_seen = pass_;
        const bool held = state->paused && !voice.ignore_listener_pause;
        if (held || cursor.finished || !voice.clip || voice.clip->frames() == 0 || voice.pitch <= 0.0f) continue;
        mix_voice(voice, cursor, gains_for(*state, voice), first_sample, out, frames);
    }
    std::erase_if(cursors_, [this](const auto& entry) { return entry.second.last_seen != pass_; });
    const float master = std::clamp(state->master_volume, 0.0f, 1.0f);
    for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
}

void AudioMixer::mix_voice(const engine::MixVoice& voice, Cursor& cursor, Gains gains, std::int64_t first_sample,
                           float* out, std::size_t frames) const {
    const engine::AudioClip& clip = *voice.clip;
    const auto& samples = clip.samples();
    const int channels = clip.channels();
    const double length = static_cast<double>(clip.frames());
    // Clip frames per output sample: a 44100 Hz clip at pitch 1 on a 48000 Hz output advances by
    // 0.91875.
    const double step = static_cast<double>(voice.pitch) * clip.sample_rate() / output_rate_;
    const std::int64_t anchor = voice.anchor_sample(output_rate_);
    const auto frame_count = static_cast<std::int64_t>(clip.frames());

    // Interpolation reads one frame past the current one, which at the end is silence for a
    // one-shot and the clip's start for a loop.
    auto at = [&](std::int64_t frame, int channel) -> float {
        if (frame >= frame_count) {
            if (!voice.loop) return 0.0f;
            frame %= frame_count;
        }
        return samples[static_cast<std::size_t>(frame * channels + std::min(channel, channels - 1))];
    };

    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t sample = first_sample + static_cast<std::int64_t>(i);
        if (!cursor.placed) {
            if (sample < anchor) continue;
            // A voice first mixed after its anchor joins where it would be by now: 480 samples
            // late at step 0.5 is 240 frames further in.
            cursor.position = voice.anchor_offset * clip.sample_rate() + static_cast<double>(sample - anchor) * step;
            cursor.placed = true;
        }
        if (cursor.position >= length || cursor.position < 0.0) {
            if (!voice.loop || cursor.position < 0.0) {
                cursor.finished = cursor.position >= length;
                if (cursor.position < 0.0) {  // offset before the clip: wait for it to begin
                    cursor.position += step;
                    continue;
                }
                return;
            }
            // Keeps the fraction, so the loop does not drift: 250.5 in a clip of 100 frames
            // becomes 50.5.
            cursor.position = std::fmod(cursor.position, length);
        }
        const auto base = static_cast<std::int64_t>(cursor.position);
        const auto t = static_cast<float>(cursor.position - static_cast<double>(base));
        // Position 10.25 takes three quarters of frame 10 and one quarter of frame 11.
        const float left = at(base, 0) + (at(base + 1, 0) - at(base, 0)) * t;
        const float right = channels > 1 ? at(base, 1) + (at(base + 1, 1) - at(base, 1)) * t : left;
        out[i * 2] += left * gains.left;
        out[i * 2 + 1] += right * gains.right;
        cursor.position += step;
    }
}

}  // namespace app
