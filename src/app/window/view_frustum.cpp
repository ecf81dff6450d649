/*
 * Derives six inward-facing clip planes from the matrix rows, then tests spheres against them.
 */
#include "app/window/view_frustum.h"

#include <glm/geometric.hpp>

namespace app {

ViewFrustum::ViewFrustum(const glm::mat4& m) {
    auto row = [&m](int i) { return engine::vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const engine::vec4 w = row(3);
    planes_ = {w + row(0), w - row(0), w + row(1), w - row(1), w + row(2), w - row(2)};
    // Unit normals make the plane distances comparable with a radius.
    for (engine::vec4& p : planes_) p /= glm::length(engine::vec3(p));
}

bool ViewFrustum::sees(const engine::vec3& centre, float radius) const {
    // One plane wholly behind is enough to reject.
    for (const engine::vec4& p : planes_)
        if (glm::dot(engine::vec3(p), centre) + p.w < -radius) return false;
    return true;
}

}  // namespace app
