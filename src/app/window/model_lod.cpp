#include "app/window/model_lod.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

/// Sizes on screen, in pixels, from which each level is no longer fine enough: a model at
/// least the first is drawn at level 0, one at least the second at level 1, and so on.
constexpr float kLevelFrom[] = {160.0f, 60.0f};

}  // namespace

float projected_pixels(const glm::mat4& projection, int view_height, float distance, float radius) {
    // projection[1][1] maps a height at unit depth (or, orthographic, a height) to clip
    // space's -1..1; a perspective projection divides by the depth (its [2][3] is -1).
    const float scale = std::abs(projection[1][1]) * 0.5f * static_cast<float>(view_height);
    const bool perspective = std::abs(projection[2][3]) > 0.5f;
    const float depth = perspective ? std::max(distance - radius, 1e-3f) : 1.0f;
    return 2.0f * radius * scale / depth;
}

int lod_for_pixels(float pixels, int levels) {
    int level = 0;
    for (float from : kLevelFrom) {
        if (pixels >= from) break;
        ++level;
    }
    return std::clamp(level, 0, std::max(levels - 1, 0));
}

}  // namespace app
