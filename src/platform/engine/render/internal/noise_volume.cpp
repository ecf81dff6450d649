/*
 * Computes a cube of value noise on the CPU and packs it into one tall image. For each texel the
 * constructor sums three octaves, and each octave blends eight hashed lattice values. The hash is
 * the only source of variation, so equal arguments give equal texels.
 */
#include "platform/engine/render/internal/noise_volume.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine {

namespace {

// The remainder keeps the sign of `v`, so the period is added and reduced again: wrap(-1, 8) gives
// 7.
int wrap(int v, int period) { return ((v % period) + period) % period; }

// Points a whole period apart hash alike; the unsigned arithmetic may overflow, which C++ defines
// as wrapping.
float lattice(int x, int y, int z, int period) {
    std::uint32_t h = static_cast<std::uint32_t>(wrap(x, period)) * 73856093u ^
                      static_cast<std::uint32_t>(wrap(y, period)) * 19349663u ^
                      static_cast<std::uint32_t>(wrap(z, period)) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

/// Value noise with lattice cells of `cell` texels, tiling over `size` texels.
float octave(float x, float y, float z, float cell, int size) {
    const int period = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) / cell)));
    const float fx = x / cell, fy = y / cell, fz = z / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy)),
              iz = static_cast<int>(std::floor(fz));
    const float tx = smooth(fx - static_cast<float>(ix)), ty = smooth(fy - static_cast<float>(iy)),
                tz = smooth(fz - static_cast<float>(iz));
    float result = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const int dx = corner & 1, dy = (corner >> 1) & 1, dz = (corner >> 2) & 1;
        // The bits of `corner` pick the near or far point on each axis; the eight weights sum to
        // 1, so the blend stays within 0..1.
        const float w = (dx ? tx : 1.0f - tx) * (dy ? ty : 1.0f - ty) * (dz ? tz : 1.0f - tz);
        result += w * lattice(ix + dx, iy + dy, iz + dz, period);
    }
    return result;
}

}  // namespace

NoiseVolume::NoiseVolume(int size, float smoothness) : size_(size) {
    assert(size > 0 && "a noise volume needs a positive size");
    const float coarse = std::clamp(smoothness, 1.0f, static_cast<float>(size));
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> rgba(n * n * n * 4);
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Three octaves, each half the feature width and weight of the one before.
                float v = 0.0f, weight = 0.5714f, cell = coarse;
                // The weights come to about 1 (0.5714 + 0.2857 + 0.1429); a coarse width of 8
                // gives cells of 8, 4 and 2 texels.
                for (int o = 0; o < 3; ++o, weight *= 0.5f, cell = std::max(1.0f, cell * 0.5f))
                    v += weight * octave(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), cell, size);
                const auto byte = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
                // With size 4, texel (1, 2, 3) is column 1 of row 3 * 4 + 2 = 14, the same row
                // value() reads.
                const std::size_t at = ((static_cast<std::size_t>(z) * n + static_cast<std::size_t>(y)) * n +
                                        static_cast<std::size_t>(x)) * 4;
                rgba[at] = rgba[at + 1] = rgba[at + 2] = rgba[at + 3] = byte;
            }
    texture_ = std::make_shared<Texture>(size, size * size, std::move(rgba));
}

float NoiseVolume::value(int x, int y, int z) const {
    return texture_->pixel(wrap(x, size_), wrap(z, size_) * size_ + wrap(y, size_)).r;
}

}  // namespace engine
