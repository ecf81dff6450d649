#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

/// The sound generators clips may be synthesised with, so the game has sounds without
/// binary files.
enum class SynthKind { Gunshot, Click, Thud, Roar, Wind, Birds, StingWin, StingFail, Tone, Noise };

/// Every generator, in declaration order.
inline constexpr SynthKind kSynthKinds[] = {SynthKind::Gunshot, SynthKind::Click,    SynthKind::Thud,
                                            SynthKind::Roar,    SynthKind::Wind,     SynthKind::Birds,
                                            SynthKind::StingWin, SynthKind::StingFail, SynthKind::Tone,
                                            SynthKind::Noise};

/// The data name of a generator ("gunshot", "sting_win", ...).
[[nodiscard]] std::string_view synth_kind_name(SynthKind kind);
/// The generator of a data name, or nothing.
[[nodiscard]] std::optional<SynthKind> synth_kind_from_name(std::string_view name);

/// What a generator is asked to make. Each generator reads the parameters in its own way:
/// `frequency` is the pitch of tones and stings, the body of thuds and shots, the filter of
/// wind and noise, and the call of birds.
struct SynthParams {
    /// Seconds, > 0.
    double length = 1.0;
    /// Hertz, > 0.
    double frequency = 440.0;
    /// Exponential fall-off rate per second; 0 keeps the level.
    double decay = 0.0;
    /// Peak level the result is normalised to, 0..1.
    float volume = 0.9f;
    /// Seeds the noise; the same parameters always give the same samples.
    std::uint32_t seed = 1;
    /// Samples per second.
    int sample_rate = 44100;
};

/// The parameters a generator uses when the data leaves them out.
[[nodiscard]] SynthParams synth_defaults(SynthKind kind);

/// Mono samples for the parameters: exactly round(length × sample_rate) of them (at least
/// one), with a peak of `volume`. Deterministic. Looping generators (wind, birds) join
/// end to start smoothly.
/// Asserts on parameters outside their ranges (the clip loader checks data first).
[[nodiscard]] std::vector<float> synthesise(SynthKind kind, const SynthParams& params);

}  // namespace engine
