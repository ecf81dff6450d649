#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/assets/internal/asset_library.h"

namespace engine {

/// A sound in memory: float samples, interleaved by channel. Immutable once made, so the
/// mixer thread may read the samples of a clip it holds a reference to.
///
/// Data (`data/assets/clips/<name>.json`) is either a WAV file inside the data folder,
///   {"wav": "sounds/roar.wav"}
/// or synthesised, with any of the generator's parameters overridden:
///   {"synth": "gunshot", "length": 0.6, "frequency": 110, "decay": 9, "volume": 0.9,
///    "seed": 7, "sample_rate": 44100}
class AudioClip : public Asset {
public:
    static constexpr const char* kKind = "clip";
    static constexpr int kDefaultSampleRate = 44100;

    AudioClip() = default;
    /// `samples` holds frames × channels values in -1..1, interleaved.
    AudioClip(std::vector<float> samples, int sample_rate, int channels = 1);

    /// Seconds at pitch 1.
    [[nodiscard]] double length() const {
        return static_cast<double>(frames()) / static_cast<double>(sample_rate_);
    }
    /// Samples per second of each channel.
    [[nodiscard]] int sample_rate() const { return sample_rate_; }
    [[nodiscard]] int channels() const { return channels_; }
    /// Samples per channel.
    [[nodiscard]] std::size_t frames() const { return samples_.size() / static_cast<std::size_t>(channels_); }
    [[nodiscard]] const std::vector<float>& samples() const { return samples_; }

    /// The asset loader for kind "clip"; throws with a message naming what is wrong.
    [[nodiscard]] static std::shared_ptr<Asset> load(const AssetLibrary::Source& source);

private:
    std::vector<float> samples_;
    int sample_rate_ = kDefaultSampleRate;
    int channels_ = 1;
};

/// A WAV file that cannot be read; the message names the file and the fault.
class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Decoded WAV contents.
struct WavData {
    std::vector<float> samples;
    int sample_rate = 0;
    int channels = 0;
};

/// Decodes a RIFF/WAVE image holding 16-bit PCM or 32-bit float samples; `label` names it
/// in errors. Throws WavError on a bad or unsupported header or a truncated data chunk.
[[nodiscard]] WavData decode_wav(std::span<const std::uint8_t> bytes, std::string_view label);
/// Reads and decodes a WAV file; throws WavError.
[[nodiscard]] WavData read_wav_file(const std::string& path);

/// `relative` joined to the data folder. Throws AssetError when the path is empty, absolute
/// or climbs with "..": files an asset names must stay inside the data folder.

}  // namespace engine
