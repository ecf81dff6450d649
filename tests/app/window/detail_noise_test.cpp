/*
 * Checks the generated noise image by its pixels: the same size and seed repeat, each channel
 * spans 0 to 255, and opposite edges meet without a visible step. The tests read the image through
 * one helper that picks a channel of a pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/window/detail_noise.h"

namespace {

// Pixels are stored row by row with four bytes each, so (x, y) starts at (y × width + x) × 4. The
// int result lets callers subtract two channels without wrapping below zero.
int channel(const app::Image8& image, int x, int y, int c) {
    return image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4 +
                      static_cast<std::size_t>(c)];
}

TEST(DetailNoise, IsRepeatableAndUsesTheWholeRange) {
    const app::Image8 a = app::make_detail_noise(64, 5);
    ASSERT_EQ(a.width, 64);
    ASSERT_EQ(a.height, 64);
    EXPECT_EQ(a.rgba, app::make_detail_noise(64, 5).rgba) << "the same seed gives the same pixels";
    EXPECT_NE(a.rgba, app::make_detail_noise(64, 6).rgba) << "another seed another pattern";
    for (int c = 0; c < 4; ++c) {
        int low = 255, high = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                low = std::min(low, channel(a, x, y, c));
                high = std::max(high, channel(a, x, y, c));
            }
        EXPECT_EQ(low, 0) << "channel " << c;
        EXPECT_EQ(high, 255) << "channel " << c;
    }
}

// Repeated over the ground, the last column must run on into the first (and the last row
// into the first) as smoothly as neighbours inside the image do.
TEST(DetailNoise, TilesWithoutASeam) {
    const app::Image8 n = app::make_detail_noise(128, 3);
    const int last = n.width - 1;
    for (int c = 0; c < 4; ++c) {
        // The largest step between the last two columns or rows is the yardstick; the step from
        // the last to the first must stay within 8 levels of it.
        int inside = 0, across = 0;
        for (int i = 0; i < n.width; ++i) {
            inside = std::max({inside, std::abs(channel(n, last, i, c) - channel(n, last - 1, i, c)),
                               std::abs(channel(n, i, last, c) - channel(n, i, last - 1, c))});
            across = std::max({across, std::abs(channel(n, 0, i, c) - channel(n, last, i, c)),
                               std::abs(channel(n, i, 0, c) - channel(n, i, last, c))});
        }
        EXPECT_LE(across, inside + 8) << "channel " << c << ": a seam where the tile repeats";
    }
}

}  // namespace
