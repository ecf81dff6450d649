/*
 * Checks the distance and overlap functions for segments, triangles, boxes and capsules in two
 * ways. Random shapes are compared with a brute-force estimate or with properties the answer must
 * have, while hand-placed shapes sit just either side of a known threshold. The distance functions
 * return squares, so the tests take roots before applying tolerances in plain length. The random
 * triangle checks rely on point_triangle_distance2 as their reference, and that function has its
 * own test with distances worked out by hand.
 */
#include "platform/engine/physics/internal/shape_overlap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace engine::overlap {
namespace {

// Builds a box from its centre, half extents and a rotation in degrees. The columns of axes are
// the box's own directions in world space.
Box box(const vec3& center, const vec3& half, const vec3& euler_degrees = vec3(0.0f)) {
    return {center, glm::mat3_cast(quat_from_euler(euler_degrees)), half};
}

// Squared distance from a point to a solid box, zero inside it. With half extents of 0.5, a point
// at local (2, 0, 0) is 1.5 outside on x and gives 2.25.
float point_box_distance2(const vec3& p, const Box& b) {
    // The axes form a pure rotation, so the transpose is the inverse and brings the offset into
    // the box's frame.
    const vec3 local = glm::transpose(b.axes) * (p - b.center);
    const vec3 outside = glm::max(glm::abs(local) - b.half, vec3(0.0f));
    return glm::dot(outside, outside);
}

// Dense sampling of the segment, the nearest sample refined by its neighbours' spacing: an
// independent estimate of the exact minimum the closed forms compute.
template <class PointDistance2>
float sampled_segment_distance2(const vec3& p0, const vec3& p1, PointDistance2 d2) {
    // Endpoints lie in a cube of side 6, so a segment is at most about 10.4 long and samples are
    // at most 0.0026 apart. The nearest sample is then within 0.0013 of the true closest point,
    // which fits the 2e-3 tolerance used below.
    constexpr int kSamples = 4000;
    float best = INFINITY;
    // The inclusive bound samples both ends, where the minimum often lies.
    for (int i = 0; i <= kSamples; ++i) best = std::min(best, d2(p0 + (p1 - p0) * (float(i) / kSamples)));
    return best;
}

TEST(ShapeOverlapTest, SegmentDistancesMatchDenseSampling) {
    // The fixed seed repeats the same shapes on each run, so a failing n in the trace can be
    // reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f), size(0.1f, 1.5f), angle(0.0f, 360.0f);
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        const vec3 p0(pos(rng), pos(rng), pos(rng)), p1(pos(rng), pos(rng), pos(rng));
        // Centres are kept within 0.9 of the origin on each axis, so that segments pass through
        // boxes as well as missing them.
        const Box b = box({pos(rng) * 0.3f, pos(rng) * 0.3f, pos(rng) * 0.3f}, {size(rng), size(rng), size(rng)},
                          {angle(rng), angle(rng), angle(rng)});
        const float exact = std::sqrt(segment_box_distance2(p0, p1, b));
        const float sampled = std::sqrt(sampled_segment_distance2(p0, p1, [&](const vec3& p) { return point_box_distance2(p, b); }));
        EXPECT_NEAR(exact, sampled, 2e-3f);
        EXPECT_LE(exact, sampled + 1e-4f);  // exact is the minimum: never above a sample

        const Triangle t{{{pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)}}};
        const float tri = std::sqrt(segment_triangle_distance2(p0, p1, t));
        const float tri_sampled =
            std::sqrt(sampled_segment_distance2(p0, p1, [&](const vec3& p) { return point_triangle_distance2(p, t); }));
        EXPECT_NEAR(tri, tri_sampled, 2e-3f);
        EXPECT_LE(tri, tri_sampled + 1e-4f);
    }
}

// The nearest pairs the sweeps move along: on each shape, exactly as far apart as the distance.
TEST(ShapeOverlapTest, ClosestPointsLieOnBothShapesAtTheDistance) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-3.0f, 3.0f);
    // Going through p may lengthen the path between the ends by less than 1e-4. A point past an
    // end by d adds 2d, while a sideways offset h near the middle adds only about 2h²/length.
    auto on_segment = [](const vec3& p, const vec3& p0, const vec3& p1) {
        return glm::length(p - p0) + glm::length(p1 - p) - glm::length(p1 - p0) < 1e-4f;
    };
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        const vec3 p0(pos(rng), pos(rng), pos(rng)), p1(pos(rng), pos(rng), pos(rng));
        const vec3 q0(pos(rng), pos(rng), pos(rng)), q1(pos(rng), pos(rng), pos(rng));
        const Triangle t{{{pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)}, {pos(rng), pos(rng), pos(rng)}}};
        // Both closest-point calls write to these, so the triangle checks must come before the
        // segment call.
        vec3 a, b;
        const float tri = segment_triangle_closest(p0, p1, t, a, b);
        EXPECT_NEAR(tri, segment_triangle_distance2(p0, p1, t), 1e-6f);
        EXPECT_NEAR(glm::length(a - b), std::sqrt(tri), 1e-4f);
        EXPECT_TRUE(on_segment(a, p0, p1));
        // This limit is on a squared distance, so b may be 1e-4 off the triangle.
        EXPECT_LT(point_triangle_distance2(b, t), 1e-8f);
        const float seg = segment_segment_closest(p0, p1, q0, q1, a, b);
        EXPECT_NEAR(seg, segment_segment_distance2(p0, p1, q0, q1), 1e-6f);
        EXPECT_NEAR(glm::length(a - b), std::sqrt(seg), 1e-4f);
        EXPECT_TRUE(on_segment(a, p0, p1));
        EXPECT_TRUE(on_segment(b, q0, q1));
    }
}

TEST(ShapeOverlapTest, PointTriangleDistanceInEachRegion) {
    // A right triangle in the plane y = 0 whose slanted edge is x + z = 2. The point (1.5, 0, 1.5)
    // has a sum of 3, so it lies 1/√2 beyond that edge.
    const Triangle t{{{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}}};
    struct Case {
        vec3 p;
        float distance;
    };
    const Case cases[] = {
        {{0.5f, 1.0f, 0.5f}, 1.0f},                       // above the face
        {{-1.0f, 0.0f, -1.0f}, std::sqrt(2.0f)},          // beyond a corner
        {{1.0f, 0.0f, -0.5f}, 0.5f},                      // beyond an edge
        {{1.5f, 0.0f, 1.5f}, std::sqrt(2.0f) * 0.5f},     // beyond the slanted edge
        {{1.0f, -2.0f, 0.5f}, 2.0f},                      // below the face
    };
    for (const Case& c : cases)
        EXPECT_NEAR(std::sqrt(point_triangle_distance2(c.p, t)), c.distance, 1e-5f) << c.p.x << " " << c.p.z;
}

TEST(ShapeOverlapTest, BoxesMeetOnlyWhenNoAxisSeparatesThemByMoreThanTheGap) {
    struct Case {
        const char* name;
        Box a, b;
        float gap;
        bool within;
    };
    const Box unit = box(vec3(0.0f), vec3(0.5f));
    // The face cases leave gaps of 0.01 and 0.004 around the allowed 0.005. The box turned about y
    // starts at 1.25 - 0.707 = 0.543, past the face at 0.5, or at 0.443 once moved closer. The
    // crossed edges reach 0.707 each, 1.414 together, so centres 1.5 apart miss and 1.4 meet.
    const Case cases[] = {
        {"overlapping", unit, box({0.8f, 0.0f, 0.0f}, vec3(0.5f)), 0.0f, true},
        {"one inside the other", unit, box({0.1f, 0.1f, 0.0f}, vec3(0.1f)), 0.0f, true},
        {"apart along a face normal", unit, box({1.01f, 0.0f, 0.0f}, vec3(0.5f)), 0.005f, false},
        {"within the gap", unit, box({1.004f, 0.0f, 0.0f}, vec3(0.5f)), 0.005f, true},
        // Turned 45° about y: its edge reaches 0.707 toward -x; bounds overlap, the boxes do not.
        {"turned, apart", unit, box({1.25f, 0.0f, 0.0f}, vec3(0.5f), {0.0f, 45.0f, 0.0f}), 0.0f, false},
        {"turned, touching", unit, box({1.15f, 0.0f, 0.0f}, vec3(0.5f), {0.0f, 45.0f, 0.0f}), 0.0f, true},
        // Two edges crossing at right angles, separated only along their cross product.
        {"crossed edges apart", box(vec3(0.0f), vec3(0.5f), {0.0f, 0.0f, 45.0f}),
         box({0.0f, 1.5f, 0.0f}, vec3(0.5f), {45.0f, 0.0f, 0.0f}), 0.0f, false},
        {"crossed edges meeting", box(vec3(0.0f), vec3(0.5f), {0.0f, 0.0f, 45.0f}),
         box({0.0f, 1.4f, 0.0f}, vec3(0.5f), {45.0f, 0.0f, 0.0f}), 0.0f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxes_within(c.a, c.b, c.gap), c.within) << c.name;
        // The answer must not depend on which box comes first.
        EXPECT_EQ(boxes_within(c.b, c.a, c.gap), c.within) << c.name << " (swapped)";
    }
}

TEST(ShapeOverlapTest, TriangleAgainstBoxesAndCapsules) {
    // A ground triangle at y = 0 under x, z in 0..4.
    const Triangle ground{{{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}}};
    struct Case {
        const char* name;
        Convex shape;
        bool within;
    };
    // The kind selects the shape in use; the other member is left as an empty initialiser.
    auto box_shape = [](const Box& b) { return Convex{Convex::Kind::Box, {}, b}; };
    auto capsule_shape = [](const Capsule& c) { return Convex{Convex::Kind::Capsule, c, {}}; };
    // With the 0.01 gap, the box at 0.52 has its bottom at 0.02 and misses. The box beside the
    // edge has its nearest corner at (2.5, 2.5), beyond x + z = 4. The turned box reaches 0.854
    // below its centre at 0.8, so a corner dips under the ground. The lying capsule clears it by
    // 0.25 - 0.2 = 0.05. A sphere is a capsule with equal ends, which also exercises a segment of
    // zero length.
    const Case cases[] = {
        {"box resting on it", box_shape(box({1.0f, 0.5f, 1.0f}, vec3(0.5f))), true},
        {"box just above", box_shape(box({1.0f, 0.52f, 1.0f}, vec3(0.5f))), false},
        {"box beside the slanted edge", box_shape(box({3.0f, 0.0f, 3.0f}, vec3(0.5f))), false},
        {"turned box reaching down with a corner", box_shape(box({1.0f, 0.8f, 1.0f}, vec3(0.5f), {45.0f, 0.0f, 45.0f})), true},
        {"sphere touching", capsule_shape({{1.0f, 0.3f, 1.0f}, {1.0f, 0.3f, 1.0f}, 0.3f}), true},
        {"sphere above", capsule_shape({{1.0f, 0.4f, 1.0f}, {1.0f, 0.4f, 1.0f}, 0.3f}), false},
        {"capsule piercing it", capsule_shape({{1.0f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0.1f}), true},
        {"lying capsule above", capsule_shape({{0.5f, 0.25f, 0.5f}, {2.5f, 0.25f, 0.5f}, 0.2f}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(within(ground, c.shape, 0.01f), c.within) << c.name;
}

TEST(ShapeOverlapTest, CapsulesAndBoxesByClosestPoints) {
    // The radius extends the segment at both ends, so this capsule spans y from 0 to 2.
    const Capsule upright{{0.0f, 1.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, 0.5f};
    // The radii sum to 1, so 0.99 between the axes overlaps, while 1.02 leaves 0.02, outside a gap
    // of 0.01 but inside 0.03.
    EXPECT_TRUE(capsules_within(upright, {{0.99f, 1.0f, 0.0f}, {0.99f, 1.0f, 0.0f}, 0.5f}, 0.0f));
    EXPECT_FALSE(capsules_within(upright, {{1.02f, 1.0f, 0.0f}, {1.02f, 1.0f, 0.0f}, 0.5f}, 0.01f));
    EXPECT_TRUE(capsules_within(upright, {{1.02f, 1.0f, 0.0f}, {1.02f, 1.0f, 0.0f}, 0.5f}, 0.03f));
    // Crossing segments far from their ends.
    EXPECT_TRUE(capsules_within({{-2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, 0.1f},
                                {{0.0f, 0.15f, -2.0f}, {0.0f, 0.15f, 2.0f}, 0.1f}, 0.0f));
    // A capsule passing a turned box's corner: apart, then within once moved 5 cm closer.
    const Box turned = box(vec3(0.0f), vec3(0.5f), {0.0f, 45.0f, 0.0f});
    // Turned 45° about y, the box has a vertical edge at x = 0.707. The capsule runs parallel to
    // that edge with radius 0.2, so an offset of 0.25 leaves 0.05 clear and 0.15 overlaps by 0.05.
    const float corner = 0.5f * std::sqrt(2.0f);
    EXPECT_FALSE(capsule_box_within({{corner + 0.25f, -2.0f, 0.0f}, {corner + 0.25f, 2.0f, 0.0f}, 0.2f}, turned, 0.0f));
    EXPECT_TRUE(capsule_box_within({{corner + 0.15f, -2.0f, 0.0f}, {corner + 0.15f, 2.0f, 0.0f}, 0.2f}, turned, 0.0f));
}

}  // namespace
}  // namespace engine::overlap
