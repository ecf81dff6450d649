/*
 * Checks the sphere test that decides what the camera may see. One frustum is built from
 * projection times view, then a table of spheres is run against it, with centres given in world
 * space.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/render/internal/view_frustum.h"

namespace {

using engine::vec3;

// A camera at the origin looking down −z (GL's convention for lookAt/perspective), 90° wide,
// seeing from 0.5 to 100 m.
TEST(ViewFrustum, KeepsWhatTheCameraMaySeeAndDropsTheRest) {
    const glm::mat4 view = glm::lookAt(vec3(0.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.5f, 100.0f);
    const engine::ViewFrustum frustum(projection * view);
    struct Case {
        const char* what;
        vec3 centre;
        float radius;
        bool seen;
    };
    // At 90° the view is as wide to each side as it is deep. At depth 10 a centre at x = -10.8
    // lies 0.8 outside, which is 0.8/√2 = 0.57 from the slanted plane, so radius 1 reaches in.
    const Case cases[] = {
        {"straight ahead", {0.0f, 0.0f, -10.0f}, 1.0f, true},
        {"behind the camera", {0.0f, 0.0f, 10.0f}, 1.0f, false},
        {"behind, but big enough to reach round it", {0.0f, 0.0f, 3.0f}, 4.0f, true},
        {"far to the left of the view", {-30.0f, 0.0f, -10.0f}, 1.0f, false},
        {"its edge pokes in from the left", {-10.8f, 0.0f, -10.0f}, 1.0f, true},
        {"above the view", {0.0f, 40.0f, -10.0f}, 2.0f, false},
        {"beyond the far plane", {0.0f, 0.0f, -150.0f}, 10.0f, false},
        {"straddling the far plane", {0.0f, 0.0f, -105.0f}, 10.0f, true},
        {"nearer than the near plane", {0.0f, 0.0f, -0.1f}, 0.2f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frustum.sees(c.centre, c.radius), c.seen);
    }
}

}  // namespace
