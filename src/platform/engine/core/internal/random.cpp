#include "platform/engine/core/internal/random.h"

namespace engine {

float Random::range(float min, float max) {
    if (max < min) std::swap(min, max);
    // 24 random bits give every float step in [0, 1] with 1 itself reachable.
    constexpr std::uint64_t kSteps = 1u << 24;
    const auto bits = generator_() >> (64 - 24);
    const float t = static_cast<float>(bits) / static_cast<float>(kSteps - 1);
    return min + (max - min) * t;
}

int Random::range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> dist(min, max - 1);
    return dist(generator_);
}

}  // namespace engine
