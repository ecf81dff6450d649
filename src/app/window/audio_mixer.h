#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/engine/audio/audio.h"

namespace app {

/// Mixes the voices of a MixState into interleaved stereo float samples. Keeps one sample
/// cursor per voice (id, revision) between calls, as the MixVoice rules ask: a voice is
/// placed from its anchor once (so a scheduled start lands on its exact output sample) and
/// then runs on its own cursor; a voice played to its end stays silent until its revision
/// changes. Not thread-safe: owned and called by one audio thread.
class AudioMixer {
public:
    /// `output_rate` is the output's samples per second (per channel); > 0.
    explicit AudioMixer(int output_rate);

    /// Overwrites `frames` stereo frames of `out` (2 × frames floats, left then right) with
    /// the mix of `state` starting at output sample `first_sample` (the audio clock × rate).
    /// A null state writes silence. Voices no longer listed are forgotten.
    void mix(const engine::MixState* state, std::int64_t first_sample, float* out, std::size_t frames);

    [[nodiscard]] int output_rate() const { return output_rate_; }
    /// Voices with a cursor kept (listed in the last state mixed).
    [[nodiscard]] std::size_t voices_tracked() const { return cursors_.size(); }

private:
    struct Cursor {
        std::uint32_t revision = 0;
        /// Clip frames (fractional) of the next output sample.
        double position = 0.0;
        bool placed = false;
        bool finished = false;
        std::uint64_t last_seen = 0;
    };
    struct Gains {
        float left = 1.0f;
        float right = 1.0f;
    };

    [[nodiscard]] static Gains gains_for(const engine::MixState& state, const engine::MixVoice& voice);
    void mix_voice(const engine::MixVoice& voice, Cursor& cursor, Gains gains, std::int64_t first_sample, float* out,
                   std::size_t frames) const;

    int output_rate_;
    std::uint64_t pass_ = 0;
    std::unordered_map<std::uint64_t, Cursor> cursors_;
};

}  // namespace app
