#pragma once

#include <array>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/internal/math.h"

namespace engine {

/// The six planes of a camera's view volume, for skipping what it cannot see before the
/// driver spends time on it.
class ViewFrustum {
public:
    /// The volume `view_projection` (world to clip space, GL depth −1..1) maps into view.
    explicit ViewFrustum(const glm::mat4& view_projection);
    /// Whether any part of the sphere may be in view (spheres that graze a corner outside
    /// may count as seen).
    [[nodiscard]] bool sees(const vec3& centre, float radius) const;

private:
    std::array<vec4, 6> planes_{};
};

}  // namespace engine
