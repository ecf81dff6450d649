#pragma once

#include <cstdint>
#include <random>

namespace engine {

/// The engine's seeded random generator; every random draw of the game comes from here so
/// a run with the same seed and frame times repeats exactly.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) : generator_(seed) {}
    void seed(std::uint64_t seed) { generator_.seed(seed); }
    /// Uniform in [min, max] (both ends included).
    [[nodiscard]] float range(float min, float max);
    /// Uniform integer in [min, max); returns min when max <= min.
    [[nodiscard]] int range(int min, int max);
    /// Uniform in [0, 1].
    [[nodiscard]] float value() { return range(0.0f, 1.0f); }

private:
    std::mt19937_64 generator_;
};

}  // namespace engine
