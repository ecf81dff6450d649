#include "app/window/detail_noise.h"

#include <cassert>
#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

namespace {

/// A lattice value in 0..1 for cell (x, y) of a lattice `cells` wide, wrapped so it tiles.
float lattice(int x, int y, int cells, std::uint32_t seed) {
    auto h = static_cast<std::uint32_t>((x % cells + cells) % cells) * 0x8da6b343u ^
             static_cast<std::uint32_t>((y % cells + cells) % cells) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

/// Value noise at pixel (px, py) of an image `size` wide with `cells` lattice cells across.
float value_noise(int px, int py, int size, int cells, std::uint32_t seed) {
    const float fx = static_cast<float>(px) * static_cast<float>(cells) / static_cast<float>(size);
    const float fy = static_cast<float>(py) * static_cast<float>(cells) / static_cast<float>(size);
    const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
    const float tx = smooth(fx - static_cast<float>(x)), ty = smooth(fy - static_cast<float>(y));
    const float a = lattice(x, y, cells, seed), b = lattice(x + 1, y, cells, seed);
    const float c = lattice(x, y + 1, cells, seed), d = lattice(x + 1, y + 1, cells, seed);
    return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

/// Two octaves from `cells` across, in 0..1.
float octaves(int px, int py, int size, int cells, std::uint32_t seed) {
    return (value_noise(px, py, size, cells, seed) * 2.0f + value_noise(px, py, size, cells * 2, seed + 7)) / 3.0f;
}

}  // namespace

Image8 make_detail_noise(int size, std::uint32_t seed) {
    assert(size >= 32 && (size & (size - 1)) == 0 && "noise size must be a power of two, at least 32");
    Image8 image;
    image.width = image.height = size;
    const std::size_t pixels = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    image.rgba.resize(pixels * 4);
    const int cells[4] = {size / 4, size / 32, size / 64, size / 16};  // r, g, b, a
    std::vector<float> values(pixels);
    for (int channel = 0; channel < 4; ++channel) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                values[static_cast<std::size_t>(y * size + x)] =
                    octaves(x, y, size, cells[channel], seed + static_cast<std::uint32_t>(channel) * 101u);
        // Stretched to the whole range: averaged octaves crowd round the middle.
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const float lo = *low, span = std::max(*high - *low, 1e-6f);
        for (std::size_t i = 0; i < pixels; ++i)
            image.rgba[i * 4 + static_cast<std::size_t>(channel)] =
                static_cast<std::uint8_t>(std::lround((values[i] - lo) / span * 255.0f));
    }
    return image;
}

}  // namespace app
