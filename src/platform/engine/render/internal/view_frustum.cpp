/*
 * Turns a camera matrix into six inward-facing planes once, then rejects a sphere as soon as it
 * lies wholly behind one of them.
 */
#include "platform/engine/render/internal/view_frustum.h"

#include <glm/geometric.hpp>

namespace engine {

ViewFrustum::ViewFrustum(const glm::mat4& m) {
    auto row = [&m](int i) { return vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const vec4 w = row(3);
    planes_ = {w + row(0), w - row(0), w + row(1), w - row(1), w + row(2), w - row(2)};
    // Unit normals make the result in sees a true distance, comparable with radius.
    for (vec4& p : planes_) p /= glm::length(vec3(p));
}

bool ViewFrustum::sees(const vec3& centre, float radius) const {
    for (const vec4& p : planes_)
        if (glm::dot(vec3(p), centre) + p.w < -radius) return false;
    return true;
}

}  // namespace engine
