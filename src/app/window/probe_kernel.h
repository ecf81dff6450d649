#pragma once

#include <span>

namespace app {

/// A blur kernel along one axis as filtered reads: offsets in texels and their weights.
struct ProbeKernel {
    static constexpr int kMaxReads = 64;
    int reads = 0;
    float offsets[kMaxReads] = {};
    float weights[kMaxReads] = {};
    /// How far from a texel the kernel reads, in whole texels (its filtered reads' neighbours
    /// included).
    int reach = 0;
};

/// One step of the probe's blur: a nine-tap Gaussian with its taps `spacing` texels apart,
/// read as five (each outer pair of taps one filtered read between them).
[[nodiscard]] ProbeKernel blur_step_kernel(float spacing);

/// Blur steps along one axis (their spacings in texels) folded into one kernel: blurring by
/// it is blurring by the steps one after the other, away from the image's edges. False, the
/// kernel unchanged, when the fold reads farther than a kernel can.
[[nodiscard]] bool fold_blur_steps(std::span<const float> spacings, ProbeKernel& kernel);

}  // namespace app
