#include "app/window/probe_kernel.h"

#include <array>
#include <cmath>

namespace app {

namespace {

// A step's taps: the centre and two on each side, at these multiples of the spacing (the
// nine taps of a Gaussian, each outer pair read between its two texels).
constexpr float kCentreWeight = 0.227027f;
constexpr std::array<float, 2> kSideOffsets{1.3846154f, 3.2307692f};
constexpr std::array<float, 2> kSideWeights{0.3162162f, 0.0702703f};

constexpr int kMaxRadius = ProbeKernel::kMaxReads / 2 - 1;

/// Weights per texel from -radius to +radius.
struct Texels {
    int radius = 0;
    std::array<float, 2 * kMaxRadius + 1> w{};
    [[nodiscard]] float at(int o) const { return std::abs(o) > radius ? 0.0f : w[static_cast<std::size_t>(o + kMaxRadius)]; }
    void add(int o, float weight) { w[static_cast<std::size_t>(o + kMaxRadius)] += weight; }
};

/// One step as the texels its filtered reads blend; false when wider than a kernel reads.
bool step_texels(float spacing, Texels& t) {
    spacing = std::abs(spacing);  // the taps lie alike on both sides
    t = Texels{};
    t.radius = static_cast<int>(std::floor(kSideOffsets[1] * spacing)) + 1;
    if (t.radius > kMaxRadius) return false;
    t.add(0, kCentreWeight);
    for (std::size_t i = 0; i < kSideOffsets.size(); ++i) {
        const float d = kSideOffsets[i] * spacing;
        const int near = static_cast<int>(std::floor(d));
        const float f = d - static_cast<float>(near);
        for (int side : {-1, 1}) {
            // At -d the filtered read blends texels -near-1 and -near, the far one by f.
            t.add(side * near, kSideWeights[i] * (1.0f - f));
            t.add(side * (near + 1), kSideWeights[i] * f);
        }
    }
    return true;
}

bool convolve(const Texels& a, const Texels& b, Texels& out) {
    out = Texels{};
    out.radius = a.radius + b.radius;
    if (out.radius > kMaxRadius) return false;
    for (int i = -a.radius; i <= a.radius; ++i)
        for (int j = -b.radius; j <= b.radius; ++j) out.add(i + j, a.at(i) * b.at(j));
    return true;
}

/// Two neighbouring texels become one filtered read between them.
void to_reads(const Texels& t, ProbeKernel& k) {
    k.reads = 0;
    k.reach = t.radius;
    const auto emit = [&k](float offset, float weight) {
        k.offsets[k.reads] = offset;
        k.weights[k.reads] = weight;
        ++k.reads;
    };
    emit(0.0f, t.at(0));
    for (int side : {-1, 1}) {
        for (int o = 1; o <= t.radius;) {
            const float here = t.at(side * o), next = t.at(side * (o + 1));
            if (here == 0.0f && next == 0.0f) {
                o += 2;
            } else if (here == 0.0f || next == 0.0f || o == t.radius) {
                if (here != 0.0f) emit(static_cast<float>(side * o), here);
                ++o;
            } else {
                emit(static_cast<float>(side) * (static_cast<float>(o) + next / (here + next)), here + next);
                o += 2;
            }
        }
    }
}

}  // namespace

ProbeKernel blur_step_kernel(float spacing) {
    ProbeKernel k;
    k.offsets[k.reads] = 0.0f;
    k.weights[k.reads++] = kCentreWeight;
    for (std::size_t i = 0; i < kSideOffsets.size(); ++i)
        for (float side : {-1.0f, 1.0f}) {
            k.offsets[k.reads] = side * kSideOffsets[i] * spacing;
            k.weights[k.reads++] = kSideWeights[i];
        }
    k.reach = static_cast<int>(std::floor(kSideOffsets[1] * std::abs(spacing))) + 1;
    return k;
}

bool fold_blur_steps(std::span<const float> spacings, ProbeKernel& kernel) {
    Texels folded;
    folded.add(0, 1.0f);
    for (const float spacing : spacings) {
        Texels step, next;
        if (!step_texels(spacing, step) || !convolve(folded, step, next)) return false;
        folded = next;
    }
    to_reads(folded, kernel);
    return true;
}

}  // namespace app
