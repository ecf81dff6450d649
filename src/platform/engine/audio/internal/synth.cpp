#include "platform/engine/audio/internal/synth.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <optional>

namespace engine {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

constexpr std::array<std::string_view, 10> kNames = {"gunshot", "click", "thud",      "roar",       "wind",
                                                     "birds",   "sting_win", "sting_fail", "tone", "noise"};

/// Our own small generator (splitmix64): the standard distributions differ between
/// library builds, and clips must sound the same everywhere.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Uniform in [-1, 1).
    double signed_unit() { return unit() * 2.0 - 1.0; }

private:
    std::uint64_t state_;
};

/// Most frames between two computations of a slow curve (a filter's cut-off, a swell); it
/// glides linearly in between, which spares an exp or a sin a frame.
constexpr std::size_t kControlFrames = 32;

struct SinCos {
    double sin;
    double cos;
};

/// Sine and cosine of any phase to within a few units in the last place, for a fraction of
/// the library's cost: a table of a turn in 256 steps gives the step just below the phase,
/// short series turn it the rest of the way.
class SineTable {
public:
    static const SineTable& instance() {
        static const SineTable table;
        return table;
    }

    [[nodiscard]] SinCos operator()(double phase) const {
        const double steps = phase * (kSteps / kTwoPi);
        const auto whole = static_cast<std::int64_t>(steps);
        // Less than a step, so the series below are exact to double precision.
        const double r = (steps - static_cast<double>(whole)) * kStep;
        const double r2 = r * r;
        const double sin_r = r * (1.0 - r2 * (1.0 / 6.0 - r2 * (1.0 / 120.0 - r2 * (1.0 / 5040.0))));
        const double cos_r = 1.0 - r2 * (1.0 / 2.0 - r2 * (1.0 / 24.0 - r2 * (1.0 / 720.0)));
        const SinCos& e = entries_[static_cast<std::size_t>(whole & (kSteps - 1))];
        return {e.sin * cos_r + e.cos * sin_r, e.cos * cos_r - e.sin * sin_r};
    }

private:
    static constexpr std::int64_t kSteps = 256;
    static constexpr double kStep = kTwoPi / kSteps;

    SineTable() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            entries_[i] = {std::sin(static_cast<double>(i) * kStep), std::cos(static_cast<double>(i) * kStep)};
    }

    std::array<SinCos, kSteps> entries_{};
};

/// Σ weights[k] × sin((k + 1) × phase) from the phase's sine and cosine alone, by
/// sin((k + 1)x) = 2 cos x sin kx − sin((k − 1)x).
template <std::size_t H>
double harmonics(SinCos phase, const std::array<double, H>& weights) {
    const double twice_cos = 2.0 * phase.cos;
    double previous = 0.0;
    double current = phase.sin;
    double sum = 0.0;
    for (double weight : weights) {
        sum += weight * current;
        const double next = twice_cos * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

/// start × exp(−per_step × n) at the n-th call (from 0), by one multiplication a step.
class Decay {
public:
    explicit Decay(double per_step, double start = 1.0) : value_(start), factor_(std::exp(-per_step)) {}
    double next() {
        const double v = value_;
        value_ *= factor_;
        return v;
    }

private:
    double value_;
    double factor_;
};

/// A value that moves in equal steps from one setting to the next, so a slow curve is
/// computed once a run of frames rather than every frame.
class Ramp {
public:
    void set(double value) {
        value_ = target_ = value;
        step_ = 0.0;
    }
    /// From where the last setting left it to `value` over the next `frames` steps.
    void glide_to(double value, std::size_t frames) {
        value_ = target_;
        target_ = value;
        step_ = (target_ - value_) / static_cast<double>(frames);
    }
    double next() {
        const double v = value_;
        value_ += step_;
        return v;
    }

private:
    double value_ = 0.0;
    double target_ = 0.0;
    double step_ = 0.0;
};

/// One-pole low-pass filter.
class Lowpass {
public:
    void set_cutoff(double hertz, int rate) { a_.set(coefficient(hertz, rate)); }
    /// Glides the cut-off to `hertz` over the next `frames` steps.
    void glide_to(double hertz, int rate, std::size_t frames) { a_.glide_to(coefficient(hertz, rate), frames); }
    /// The cut-off of `other`, without computing it again.
    void copy_cutoff(const Lowpass& other) { a_ = other.a_; }
    double step(double x) { return y_ += a_.next() * (x - y_); }

private:
    static double coefficient(double hertz, int rate) {
        return 1.0 - std::exp(-kTwoPi * std::min(hertz, rate * 0.45) / rate);
    }

    Ramp a_;
    double y_ = 0.0;
};

/// Calls `block(first, end)` for consecutive runs of at most `run` frames.
template <class Block>
void for_each_block(std::size_t frames, std::size_t run, Block&& block) {
    for (std::size_t first = 0; first < frames; first += run) block(first, std::min(frames, first + run));
}

struct Context {
    const SynthParams& p;
    std::vector<float>& out;
    const SineTable& sine = SineTable::instance();

    [[nodiscard]] std::size_t frames() const { return out.size(); }
    [[nodiscard]] double time_of(std::size_t i) const { return static_cast<double>(i) / p.sample_rate; }
    [[nodiscard]] std::size_t frame_of(double seconds) const {
        return static_cast<std::size_t>(std::max(0.0, std::round(seconds * p.sample_rate)));
    }
    /// Frames between cut-off updates for a sweep that changes over `seconds`: a small part
    /// of it, so the glide in between keeps within a hair of the true curve.
    [[nodiscard]] std::size_t control_frames(double seconds) const {
        const auto frames = static_cast<std::size_t>(seconds * p.sample_rate / 256.0);
        return std::clamp<std::size_t>(frames, 1, kControlFrames);
    }
    /// exp(−rate × t) frame by frame, from time `t0`.
    [[nodiscard]] Decay decay(double rate, double t0 = 0.0) const {
        return Decay(rate / p.sample_rate, std::exp(-rate * t0));
    }
};

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

void gunshot(Context c) {
    Rng rng(c.p.seed);
    // The crack darkens quickly into a rumble.
    const auto cutoff = [&](std::size_t i) { return 600.0 + 7400.0 * std::exp(-25.0 * c.time_of(i)); };
    Lowpass lp;
    lp.set_cutoff(cutoff(0), c.p.sample_rate);
    Decay noise_fall = c.decay(c.p.decay);
    Decay body_fall = c.decay(c.p.decay * 0.7);
    Decay chirp = c.decay(35.0);
    double phase = 0.0;
    for_each_block(c.frames(), c.control_frames(1.0 / 25.0), [&](std::size_t first, std::size_t end) {
        lp.glide_to(cutoff(end), c.p.sample_rate, end - first);
        for (std::size_t i = first; i < end; ++i) {
            const double t = c.time_of(i);
            const double noise = lp.step(rng.signed_unit()) * noise_fall.next();
            phase += kTwoPi * c.p.frequency * (1.0 + 1.5 * chirp.next()) / c.p.sample_rate;
            const double body = 0.9 * c.sine(phase).sin * body_fall.next();
            const double crack = t < 0.004 ? rng.signed_unit() * (1.0 - t / 0.004) : 0.0;
            c.out[i] = static_cast<float>(noise + body + crack);
        }
    });
}

/// A reload: two metallic clicks, the second lower and softer.
void click(Context c) {
    struct Strike {
        double start;
        double pitch;
        double level;
    };
    const std::array<Strike, 2> strikes{{{0.0, 1.0, 1.0}, {c.p.length * 0.42, 0.8, 0.8}}};
    // Each strike's fall starts with its first frame.
    std::array<std::optional<Decay>, 2> falls;
    Rng rng(c.p.seed);
    for (std::size_t i = 0; i < c.frames(); ++i) {
        const double t = c.time_of(i);
        const double noise = rng.signed_unit();
        double v = 0.0;
        for (std::size_t k = 0; k < strikes.size(); ++k) {
            const double dt = t - strikes[k].start;
            if (dt < 0.0) continue;
            if (!falls[k]) falls[k] = c.decay(c.p.decay, dt);
            const double f = c.p.frequency * strikes[k].pitch;
            const double ring = 0.6 * c.sine(kTwoPi * f * dt).sin + 0.4 * c.sine(kTwoPi * f * 1.47 * dt).sin;
            v += strikes[k].level * (ring + 0.5 * noise) * falls[k]->next();
        }
        c.out[i] = static_cast<float>(v);
    }
}

/// A footstep: a short falling thump with a little dull noise.
void thud(Context c) {
    Rng rng(c.p.seed);
    Lowpass lp;
    lp.set_cutoff(300.0, c.p.sample_rate);
    Decay chirp = c.decay(40.0);
    Decay body_fall = c.decay(c.p.decay);
    Decay noise_fall = c.decay(c.p.decay * 1.6);
    double phase = 0.0;
    for (std::size_t i = 0; i < c.frames(); ++i) {
        phase += kTwoPi * c.p.frequency * (1.0 + chirp.next()) / c.p.sample_rate;
        const double body = c.sine(phase).sin * body_fall.next();
        // The one-pole filter takes most of the noise's level away; win it back.
        const double dull = 4.0 * lp.step(rng.signed_unit()) * noise_fall.next();
        c.out[i] = static_cast<float>(body + 0.6 * dull);
    }
}

/// A growling, falling, harmonic-rich call.
void roar(Context c) {
    // Ten harmonics falling off as 1/k, the even ones softer.
    constexpr std::array<double, 10> kWeights = [] {
        std::array<double, 10> w{};
        for (int k = 1; k <= 10; ++k) w[k - 1] = (k % 2 ? 1.0 : 0.7) / k;
        return w;
    }();
    Rng rng(c.p.seed);
    Lowpass growl_lp;
    growl_lp.set_cutoff(30.0, c.p.sample_rate);
    Lowpass hiss_lp;
    hiss_lp.set_cutoff(1500.0, c.p.sample_rate);
    const double length = c.p.length;
    const double attack = std::min(0.15, length * 0.2);
    const double hold = length * 0.35;
    std::optional<Decay> fall;  // from the end of the hold on
    double phase = 0.0;
    for (std::size_t i = 0; i < c.frames(); ++i) {
        const double t = c.time_of(i);
        if (!fall && t > hold) fall = c.decay(c.p.decay, t - hold);
        const double env = smoothstep(t / attack) * (fall ? fall->next() : 1.0);
        const double f = c.p.frequency * (1.25 - 0.45 * t / length) * (1.0 + 0.04 * c.sine(kTwoPi * 5.5 * t).sin);
        phase += kTwoPi * f / c.p.sample_rate;
        const double wave = harmonics(c.sine(phase), kWeights);
        const double growl = 0.65 + std::clamp(8.0 * growl_lp.step(rng.signed_unit()), -0.35, 0.35);
        const double hiss = 0.25 * hiss_lp.step(rng.signed_unit());
        c.out[i] = static_cast<float>(env * (0.6 * wave * growl + hiss));
    }
}

/// Cross-fades generated frames past the end into the start, so a loop has no seam: the
/// frame after the last one, when looping, continues where the tail left off.
void join_loop(std::vector<float>& generated, std::size_t frames) {
    const std::size_t fade = generated.size() - frames;
    for (std::size_t i = 0; i < fade; ++i) {
        const double w = static_cast<double>(i) / static_cast<double>(fade);
        generated[i] = static_cast<float>(generated[i] * w + generated[frames + i] * (1.0 - w));
    }
    generated.resize(frames);
}

/// Ambient wind: filtered noise whose colour and level swell slowly; loops seamlessly.
void wind(Context c) {
    Rng rng(c.p.seed);
    const std::size_t frames = c.frames();
    const std::size_t fade = std::min(c.frame_of(0.25), frames / 4);
    std::vector<float> generated(frames + fade);
    // The colour and the level follow slow waves of one and two turns a clip.
    const auto wave = [&](std::size_t i, double turns, double offset) {
        return std::sin(kTwoPi * turns * c.time_of(i) / c.p.length + offset);
    };
    const auto low_cutoff = [&](std::size_t i) { return c.p.frequency * (1.0 + 0.6 * wave(i, 1.0, 0.0)); };
    const auto high_cutoff = [&](std::size_t i) { return c.p.frequency * 3.0 * (1.0 + 0.5 * wave(i, 2.0, 1.0)); };
    const auto level = [&](std::size_t i) { return 0.6 + 0.4 * wave(i, 2.0, 0.0); };
    // Two filter stages for the body make it a rumble rather than a hiss.
    Lowpass low1;
    Lowpass low2;
    Lowpass high;
    low1.set_cutoff(low_cutoff(0), c.p.sample_rate);
    high.set_cutoff(high_cutoff(0), c.p.sample_rate);
    Ramp swell;
    swell.set(level(0));
    Decay fall = c.decay(c.p.decay);
    // The faster waves turn twice a clip.
    const std::size_t run = c.control_frames(c.p.length / (2.0 * kTwoPi));
    for_each_block(generated.size(), run, [&](std::size_t first, std::size_t end) {
        low1.glide_to(low_cutoff(end), c.p.sample_rate, end - first);
        low2.copy_cutoff(low1);
        high.glide_to(high_cutoff(end), c.p.sample_rate, end - first);
        swell.glide_to(level(end), end - first);
        for (std::size_t i = first; i < end; ++i) {
            const double n = rng.signed_unit();
            const double amp = swell.next() * fall.next();
            generated[i] = static_cast<float>(amp * (low2.step(low1.step(n)) + 0.1 * high.step(n)));
        }
    });
    join_loop(generated, frames);
    c.out = std::move(generated);  // the caller's vector, through the context's reference
}

/// Bird calls: seeded chirps of one to three sweeping notes, each shaped so it starts and
/// ends in silence; none crosses the end, so the clip loops.
void birds(Context c) {
    Rng rng(c.p.seed);
    const double length = c.p.length;
    const int calls = std::max(1, static_cast<int>(std::lround(length * 2.5)));
    for (int call = 0; call < calls; ++call) {
        double start = rng.unit() * std::max(0.0, length - 0.5);
        const int notes = 1 + static_cast<int>(rng.unit() * 3.0);
        for (int n = 0; n < notes; ++n) {
            const double duration = 0.05 + 0.08 * rng.unit();
            const double f0 = c.p.frequency * (0.8 + 0.4 * rng.unit());
            const double f1 = f0 * (0.7 + 0.7 * rng.unit());
            const std::size_t first = c.frame_of(start);
            const std::size_t count = c.frame_of(duration);
            Decay fall(c.p.decay * duration / static_cast<double>(count));
            double phase = 0.0;
            for (std::size_t k = 0; k < count && first + k < c.frames(); ++k) {
                const double u = static_cast<double>(k) / static_cast<double>(count);
                phase += kTwoPi * (f0 + (f1 - f0) * u) / c.p.sample_rate;
                const double hann = 0.5 - 0.5 * c.sine(kTwoPi * u).cos;
                c.out[first + k] += static_cast<float>(hann * c.sine(phase).sin * fall.next());
            }
            start += duration + 0.03;
        }
    }
}

struct Note {
    double start;
    double ratio;
    double level;
};

/// Adds decaying notes made of the given harmonics (weights of 1×, 2×, 3×, ... the note).
template <std::size_t N, std::size_t H>
void add_notes(Context c, const std::array<Note, N>& notes, const std::array<double, H>& weights,
               double vibrato_on_last) {
    for (std::size_t n = 0; n < N; ++n) {
        const Note& note = notes[n];
        const double f = c.p.frequency * note.ratio;
        const double vibrato = n + 1 == N ? vibrato_on_last : 0.0;
        const std::size_t first = c.frame_of(note.start);
        Decay fall = c.decay(c.p.decay, c.time_of(first) - note.start);
        double phase = 0.0;
        for (std::size_t i = first; i < c.frames(); ++i) {
            const double dt = c.time_of(i) - note.start;
            // Only a wavering note pays for its vibrato.
            const double wobble = vibrato > 0.0 ? 1.0 + vibrato * c.sine(kTwoPi * 6.0 * dt).sin : 1.0;
            phase += kTwoPi * f * wobble / c.p.sample_rate;
            const double wave = harmonics(c.sine(phase), weights);
            const double env = std::min(1.0, dt / 0.005) * fall.next();
            c.out[i] += static_cast<float>(note.level * env * wave);
        }
    }
}

/// A rising major arpeggio.
void sting_win(Context c) {
    const double step = c.p.length * 0.09;
    const std::array<Note, 4> notes{{{0.0, 1.0, 0.8}, {step, 1.25, 0.8}, {2 * step, 1.5, 0.8}, {3 * step, 2.0, 1.0}}};
    add_notes(c, notes, std::array<double, 3>{1.0, 0.5, 0.25}, 0.0);
}

/// Falling hollow notes, the last one wavering.
void sting_fail(Context c) {
    const double step = c.p.length * 0.2;
    const std::array<Note, 4> notes{
        {{0.0, 1.0, 0.8}, {step, 0.944, 0.8}, {2 * step, 0.891, 0.8}, {3 * step, 0.841, 1.0}}};
    // Odd harmonics only: a square-ish, hollow tone.
    add_notes(c, notes, std::array<double, 5>{1.0, 0.0, 1.0 / 3.0, 0.0, 1.0 / 5.0}, 0.02);
}

void tone(Context c) {
    Decay fall = c.decay(c.p.decay);
    for (std::size_t i = 0; i < c.frames(); ++i)
        c.out[i] = static_cast<float>(c.sine(kTwoPi * c.p.frequency * c.time_of(i)).sin * fall.next());
}

void noise(Context c) {
    Rng rng(c.p.seed);
    Lowpass lp;
    lp.set_cutoff(c.p.frequency, c.p.sample_rate);
    Decay fall = c.decay(c.p.decay);
    for (std::size_t i = 0; i < c.frames(); ++i) c.out[i] = static_cast<float>(lp.step(rng.signed_unit()) * fall.next());
}

/// Short ramps at both ends so a one-shot neither starts nor stops with a click.
void fade_edges(std::vector<float>& out, int rate, double in_seconds, double out_seconds) {
    const auto ramp = [&](double seconds) {
        return std::min(out.size() / 2, static_cast<std::size_t>(seconds * rate));
    };
    const std::size_t in = ramp(in_seconds);
    const std::size_t tail = ramp(out_seconds);
    for (std::size_t i = 0; i < in; ++i) out[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (std::size_t i = 0; i < tail; ++i)
        out[out.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(tail);
}

void normalise(std::vector<float>& out, float peak) {
    float max = 0.0f;
    for (float s : out) max = std::max(max, std::abs(s));
    if (max <= 0.0f) return;
    const float gain = peak / max;
    for (float& s : out) s *= gain;
}

}  // namespace

std::string_view synth_kind_name(SynthKind kind) { return kNames.at(static_cast<std::size_t>(kind)); }

std::optional<SynthKind> synth_kind_from_name(std::string_view name) {
    for (SynthKind kind : kSynthKinds)
        if (synth_kind_name(kind) == name) return kind;
    return std::nullopt;
}

SynthParams synth_defaults(SynthKind kind) {
    switch (kind) {
        case SynthKind::Gunshot: return {.length = 0.6, .frequency = 110.0, .decay = 9.0, .volume = 0.95f};
        case SynthKind::Click: return {.length = 0.25, .frequency = 2500.0, .decay = 60.0, .volume = 0.8f};
        case SynthKind::Thud: return {.length = 0.2, .frequency = 70.0, .decay = 25.0, .volume = 0.8f};
        case SynthKind::Roar: return {.length = 2.0, .frequency = 90.0, .decay = 1.5, .volume = 0.95f};
        case SynthKind::Wind: return {.length = 4.0, .frequency = 400.0, .decay = 0.0, .volume = 0.5f};
        case SynthKind::Birds: return {.length = 3.0, .frequency = 3000.0, .decay = 0.0, .volume = 0.5f};
        case SynthKind::StingWin: return {.length = 1.6, .frequency = 523.25, .decay = 3.0, .volume = 0.8f};
        case SynthKind::StingFail: return {.length = 1.8, .frequency = 392.0, .decay = 2.0, .volume = 0.8f};
        case SynthKind::Tone: return {.length = 1.0, .frequency = 440.0, .decay = 0.0, .volume = 0.8f};
        case SynthKind::Noise: return {.length = 1.0, .frequency = 20000.0, .decay = 0.0, .volume = 0.8f};
    }
    return {};
}

std::vector<float> synthesise(SynthKind kind, const SynthParams& p) {
    assert(p.length > 0.0 && "synth length must be positive");
    assert(p.frequency > 0.0 && "synth frequency must be positive");
    assert(p.decay >= 0.0 && "synth decay cannot be negative");
    assert(p.volume > 0.0f && p.volume <= 1.0f && "synth volume must be in (0, 1]");
    assert(p.sample_rate > 0 && "synth sample rate must be positive");
    const auto frames = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(p.length * p.sample_rate)));
    std::vector<float> out(frames, 0.0f);
    const Context c{p, out};
    switch (kind) {
        case SynthKind::Gunshot: gunshot(c); break;
        case SynthKind::Click: click(c); break;
        case SynthKind::Thud: thud(c); break;
        case SynthKind::Roar: roar(c); break;
        case SynthKind::Wind: wind(c); break;
        case SynthKind::Birds: birds(c); break;
        case SynthKind::StingWin: sting_win(c); break;
        case SynthKind::StingFail: sting_fail(c); break;
        case SynthKind::Tone: tone(c); break;
        case SynthKind::Noise: noise(c); break;
    }
    // Wind and birds loop: their ends already meet (or are silent).
    if (kind != SynthKind::Wind && kind != SynthKind::Birds)
        fade_edges(out, p.sample_rate, kind == SynthKind::Gunshot ? 0.0005 : 0.002, 0.005);
    normalise(out, p.volume);
    return out;
}

}  // namespace engine
