// The reflection probe's blur kernels: several steps folded into one must blur as the steps
// one after the other do, read the way the driver reads them (linear filtering between
// texels, the edge texel repeated beyond the edge).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/window/probe_kernel.h"

namespace {

using app::ProbeKernel;

/// A filtered read of `signal` at a position in texels.
float read(const std::vector<float>& signal, float at) {
    const float last = static_cast<float>(signal.size() - 1);
    at = std::clamp(at, 0.0f, last);
    const auto low = static_cast<std::size_t>(std::floor(at));
    const std::size_t high = std::min(low + 1, signal.size() - 1);
    const float f = at - static_cast<float>(low);
    return signal[low] * (1.0f - f) + signal[high] * f;
}

std::vector<float> blur(const std::vector<float>& signal, const ProbeKernel& k) {
    std::vector<float> out(signal.size(), 0.0f);
    for (std::size_t x = 0; x < signal.size(); ++x)
        for (int i = 0; i < k.reads; ++i) out[x] += k.weights[i] * read(signal, static_cast<float>(x) + k.offsets[i]);
    return out;
}

std::vector<float> noise(std::size_t n) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 4.0f);
    std::vector<float> signal(n);
    for (float& v : signal) v = value(random);
    return signal;
}

TEST(ProbeKernel, FoldedStepsBlurAsTheStepsOneAfterTheOther) {
    const std::vector<std::vector<float>> cases{{1.66f, 1.66f}, {1.0f, 2.5f, 0.4f}, {3.0f}, {0.0f, 1.66f}, {2.0f, 2.0f}};
    for (const auto& spacings : cases) {
        std::string name;
        for (float s : spacings) name += std::to_string(s) + " ";
        SCOPED_TRACE("spacings " + name);
        const std::vector<float> signal = noise(200);
        std::vector<float> stepwise = signal;
        int reach = 0;
        for (float s : spacings) {
            const ProbeKernel step = app::blur_step_kernel(s);
            stepwise = blur(stepwise, step);
            reach += step.reach;
        }
        ProbeKernel folded;
        ASSERT_TRUE(app::fold_blur_steps(spacings, folded));
        EXPECT_LE(folded.reach, reach);
        const std::vector<float> once = blur(signal, folded);
        // Away from the edges, where the steps' clamped reads could tell them apart.
        for (std::size_t x = static_cast<std::size_t>(reach); x + static_cast<std::size_t>(reach) < signal.size(); ++x)
            ASSERT_NEAR(once[x], stepwise[x], 1e-4f) << "at " << x;
        EXPECT_LT(folded.reads, 2 * folded.reach + 1) << "neighbouring texels share a filtered read";
    }
}

TEST(ProbeKernel, AStepKeepsBrightnessAndAFoldTooWideIsRefused) {
    const ProbeKernel step = app::blur_step_kernel(1.66f);
    float total = 0.0f;
    for (int i = 0; i < step.reads; ++i) total += step.weights[i];
    EXPECT_NEAR(total, 1.0f, 1e-5f);
    EXPECT_EQ(step.reads, 5);
    EXPECT_EQ(step.reach, 6) << "its far taps at 5.36 texels blend texels 5 and 6";

    ProbeKernel untouched = app::blur_step_kernel(1.0f);
    const std::vector<float> wide{9.0f, 9.0f};
    EXPECT_FALSE(app::fold_blur_steps(wide, untouched));
    EXPECT_EQ(untouched.reads, 5) << "a refused fold leaves the kernel as it was";
}

}  // namespace
