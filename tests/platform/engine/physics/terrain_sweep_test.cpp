#include "platform/engine/physics/internal/terrain_sweep.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace engine::sweep {
namespace {

using overlap::Capsule;
using overlap::Triangle;

btVector3 bt(const vec3& v) { return {v.x, v.y, v.z}; }
vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

/// A square grid of heights, both as the sweep reads it and built into the physics library's
/// heightfield shape the way the engine builds terrains (centred on its bounds, scaled per cell).
class Terrain {
public:
    Terrain(const vec3& corner, float cell_x, float cell_z, int samples, std::vector<float> heights)
        : heights_(std::move(heights)),
          grid_{corner, cell_x, cell_z, samples, heights_.data()},
          shape_(samples, samples, heights_.data(), lowest(), highest(), 1, false) {
        shape_.setLocalScaling(btVector3(cell_x, 1.0f, cell_z));
        const float span = static_cast<float>(samples - 1);
        const vec3 mid = corner + vec3(0.5f * cell_x * span, 0.5f * (lowest() + highest()), 0.5f * cell_z * span);
        object_.setCollisionShape(&shape_);
        object_.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(mid)));
    }

    [[nodiscard]] const TerrainGrid& grid() const { return grid_; }

    /// Every triangle of the physics shape, in world space.
    [[nodiscard]] std::vector<Triangle> shape_triangles() {
        struct Collect final : btTriangleCallback {
            void processTriangle(btVector3* v, int, int) override {
                out.push_back({{to_vec(v[0]) + origin, to_vec(v[1]) + origin, to_vec(v[2]) + origin}});
            }
            vec3 origin;
            std::vector<Triangle> out;
        } collect;
        collect.origin = to_vec(object_.getWorldTransform().getOrigin());
        btVector3 lo, hi;
        shape_.getAabb(btTransform::getIdentity(), lo, hi);
        shape_.processAllTriangles(&collect, lo, hi);
        return collect.out;
    }

    /// The convex cast per triangle the mover used to run, with its rule that a surface moved
    /// along or away from does not stop it.
    bool convex_cast(const Capsule& c, const vec3& motion, Hit& hit) {
        struct Closest final : btCollisionWorld::ClosestConvexResultCallback {
            Closest(const btVector3& from, const btVector3& to, const btVector3& dir)
                : ClosestConvexResultCallback(from, to), dir(dir) {}
            btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool in_world) override {
                if (r.m_hitNormalLocal.dot(dir) > -1e-4f) return m_closestHitFraction;
                return ClosestConvexResultCallback::addSingleResult(r, in_world);
            }
            btVector3 dir;
        };
        const vec3 mid = 0.5f * (c.a + c.b);
        const btCapsuleShape capsule(c.radius, glm::length(c.a - c.b));
        const btTransform from(btQuaternion::getIdentity(), bt(mid)), to(btQuaternion::getIdentity(), bt(mid + motion));
        Closest cb(from.getOrigin(), to.getOrigin(), bt(glm::normalize(motion)));
        btCollisionWorld::objectQuerySingle(&capsule, from, to, &object_, &shape_, object_.getWorldTransform(), cb, 0.0f);
        if (!cb.hasHit()) return false;
        hit = {cb.m_closestHitFraction, to_vec(cb.m_hitPointWorld), glm::normalize(to_vec(cb.m_hitNormalWorld))};
        return true;
    }

    /// The exact distance from the capsule's axis to the nearest triangle.
    [[nodiscard]] float axis_distance(const Capsule& c) const {
        float best = INFINITY;
        for (int z = 0; z + 1 < grid_.samples; ++z)
            for (int x = 0; x + 1 < grid_.samples; ++x) {
                Triangle t[2];
                grid_.cell_triangles(x, z, t[0], t[1]);
                for (const Triangle& tri : t) best = std::min(best, std::sqrt(overlap::segment_triangle_distance2(c.a, c.b, tri)));
            }
        return best;
    }

private:
    [[nodiscard]] float lowest() const { return *std::min_element(heights_.begin(), heights_.end()); }
    [[nodiscard]] float highest() const { return *std::max_element(heights_.begin(), heights_.end()); }

    std::vector<float> heights_;
    TerrainGrid grid_;
    btHeightfieldTerrainShape shape_;
    btCollisionObject object_;
};

/// Rolling hills with steep flanks on 2 × 1.5 m cells.
Terrain bumpy_terrain() {
    constexpr int kSamples = 9;
    std::vector<float> heights(kSamples * kSamples);
    for (int z = 0; z < kSamples; ++z)
        for (int x = 0; x < kSamples; ++x)
            heights[z * kSamples + x] = 1.5f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.4f * ((x * 7 + z * 3) % 5 == 0);
    return Terrain({-8.0f, 1.0f, -6.0f}, 2.0f, 1.5f, kSamples, std::move(heights));
}

/// An upright capsule by the centre of its lower cap.
Capsule upright(const vec3& bottom_sphere, float half_segment, float radius) {
    return {bottom_sphere + vec3(0.0f, 2.0f * half_segment, 0.0f), bottom_sphere, radius};
}

constexpr int kMotionSamples = 20000;

bool same_point(const vec3& p, const vec3& q) { return glm::length(p - q) < 1e-4f; }

bool same_triangle(const Triangle& p, const Triangle& q) {
    for (const vec3& v : p.v)
        if (std::none_of(std::begin(q.v), std::end(q.v), [&](const vec3& w) { return same_point(v, w); })) return false;
    return true;
}

TEST(TerrainSweepTest, CellsSplitAsThePhysicsShapeSplitsThem) {
    Terrain terrain = bumpy_terrain();
    const TerrainGrid& grid = terrain.grid();
    std::vector<Triangle> shape = terrain.shape_triangles();
    ASSERT_EQ(shape.size(), static_cast<std::size_t>(2 * (grid.samples - 1) * (grid.samples - 1)));
    for (int z = 0; z + 1 < grid.samples; ++z)
        for (int x = 0; x + 1 < grid.samples; ++x) {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
            Triangle cell[2];
            grid.cell_triangles(x, z, cell[0], cell[1]);
            for (const Triangle& t : cell) {
                EXPECT_TRUE(std::any_of(shape.begin(), shape.end(), [&](const Triangle& s) { return same_triangle(t, s); }));
                EXPECT_GT(glm::cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).y, 0.0f);  // facing up
            }
        }
}

/// The first point of the motion, sampled finely, at which the capsule is within `gap` of the
/// triangle (by the plain overlap test), or a negative fraction when it never is.
float sampled_touch(const Capsule& c, const vec3& motion, const Triangle& t, float gap) {
    for (int i = 0; i <= kMotionSamples; ++i) {
        const float f = static_cast<float>(i) / kMotionSamples;
        if (overlap::triangle_capsule_within(t, {c.a + motion * f, c.b + motion * f, c.radius}, gap)) return f;
    }
    return -1.0f;
}

TEST(TerrainSweepTest, CapsuleMeetsATriangleWhereFineSamplingFirstFindsTheTouch) {
    constexpr float kSin30 = 0.5f, kCos30 = 0.8660254f;
    // Flat, facing up.
    const Triangle flat{{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f}, {4.0f, 0.0f, 0.0f}}};
    // Upright in the plane z = 0, facing -z, with a vertical edge along x = 0.
    const Triangle wall{{{0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, {3.0f, 0.0f, 0.0f}}};
    // Rising 30° along +z through the origin.
    const float k = kSin30 / kCos30;
    const Triangle slope{{{-6.0f, -6.0f * k, -6.0f}, {-6.0f, 6.0f * k, 6.0f}, {6.0f, -6.0f * k, -6.0f}}};
    const vec3 up(0.0f, 1.0f, 0.0f), slope_normal(0.0f, kCos30, -kSin30);
    const vec3 along_slope(0.0f, kSin30, kCos30), on_slope(-2.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        const Triangle* t;
        Capsule c;
        vec3 motion;
        bool hits;
        vec3 normal;  // expected, when it hits
    };
    const Case cases[] = {
        {"falls onto the face", &flat, upright({1.0f, 1.5f, 1.0f}, 0.5f, 0.5f), {0.0f, -2.0f, 0.0f}, true, up},
        {"falls past the far edge", &flat, upright({5.0f, 1.5f, 5.0f}, 0.5f, 0.5f), {0.0f, -2.0f, 0.0f}, false, {}},
        {"falls onto a corner from outside", &flat, upright({-0.24f, 1.5f, -0.32f}, 0.5f, 0.5f), {0.0f, -2.0f, 0.0f},
         true, glm::normalize(vec3(-0.24f, 0.3f, -0.32f))},
        {"stops short of the face", &flat, upright({1.0f, 1.5f, 1.0f}, 0.5f, 0.5f), {0.0f, -0.9f, 0.0f}, false, {}},
        {"walks a hair above the face", &flat, upright({1.0f, 0.501f, 1.0f}, 0.5f, 0.5f), {2.0f, 0.0f, 1.0f}, false, {}},
        {"walks along the face touching it", &flat, upright({1.0f, 0.5f + 0.5f * kContactTolerance, 1.0f}, 0.5f, 0.5f),
         {1.0f, 0.0f, 0.5f}, false, {}},
        {"starts touching and pushes in", &flat, upright({1.0f, 0.5f + 0.5f * kContactTolerance, 1.0f}, 0.5f, 0.5f),
         {0.3f, -0.2f, 0.0f}, true, up},
        {"starts sunk in and pushes in", &flat, upright({1.0f, 0.3f, 1.0f}, 0.5f, 0.5f), {0.5f, -0.5f, 0.0f}, true, up},
        {"starts sunk in and leaves", &flat, upright({1.0f, 0.3f, 1.0f}, 0.5f, 0.5f), {0.0f, 0.5f, 0.0f}, false, {}},
        {"axis through the face, pushing down", &flat, upright({1.0f, -0.5f, 1.0f}, 0.5f, 0.5f), {0.0f, -0.5f, 0.0f},
         true, up},
        {"axis through the face, rising out", &flat, upright({1.0f, -0.5f, 1.0f}, 0.5f, 0.5f), {0.0f, 0.5f, 0.0f}, false,
         {}},
        {"rises into the underside", &flat, upright({1.0f, -2.5f, 1.0f}, 0.5f, 0.5f), {0.0f, 2.0f, 0.0f}, true, -up},
        {"meets the upright edge side-on", &wall, upright({-1.0f, 0.5f, -0.3f}, 0.5f, 0.5f), {2.0f, 0.0f, 0.0f}, true,
         {-0.8f, 0.0f, -0.6f}},
        {"barely clips the upright edge", &wall, upright({-1.0f, 0.5f, -0.498f}, 0.5f, 0.5f), {2.0f, 0.0f, 0.0f}, true,
         glm::normalize(vec3(-std::sqrt(0.25f - 0.498f * 0.498f), 0.0f, -0.498f))},
        {"passes the upright edge just clear", &wall, upright({-1.0f, 0.5f, -0.502f}, 0.5f, 0.5f), {2.0f, 0.0f, 0.0f},
         false, {}},
        {"walks into the slope", &slope, upright({-2.0f, 0.6f, -2.0f}, 0.5f, 0.5f), {0.0f, 0.0f, 3.0f}, true,
         slope_normal},
        {"climbs along the slope touching it", &slope,
         upright(on_slope - along_slope + slope_normal * (0.5f + 0.5f * kContactTolerance), 0.5f, 0.5f),
         along_slope * 2.0f, false, {}},
        {"steps off the slope", &slope, upright(on_slope + slope_normal * 0.5f, 0.5f, 0.5f), slope_normal, false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Hit hit;
        ASSERT_EQ(capsule_triangle(test.c, test.motion, *test.t, hit), test.hits);
        if (!test.hits) continue;
        // Reported once within the contact tolerance, and not after the true touch.
        const float near = sampled_touch(test.c, test.motion, *test.t, kContactTolerance);
        const float touch = sampled_touch(test.c, test.motion, *test.t, 0.0f);
        ASSERT_GE(near, 0.0f);
        EXPECT_GE(hit.fraction, near - 1.0f / kMotionSamples);
        EXPECT_LE(hit.fraction, touch + 1.0f / kMotionSamples);
        EXPECT_GT(glm::dot(hit.normal, test.normal), 0.9999f);
        EXPECT_LT(glm::dot(hit.normal, test.motion), 0.0f);
        // The point is on the triangle; from a clear start, the capsule just touches it.
        EXPECT_LT(overlap::point_triangle_distance2(hit.point, *test.t), 1e-8f);
        if (near > 0.0f) {
            const vec3 offset = test.motion * hit.fraction;
            EXPECT_NEAR(std::sqrt(overlap::segment_triangle_distance2(test.c.a + offset, test.c.b + offset, *test.t)),
                        test.c.radius, 2.0f * kContactTolerance);
        }
    }
}

// Two by two 2 m cells: the one at the corner flat, the others rising toward the far corner
// in creases along their diagonals.
TEST(TerrainSweepTest, CapsuleMeetsTheTerrainWhereFineSamplingAndTheConvexCastDo) {
    Terrain terrain({0.0f, 0.0f, 0.0f}, 2.0f, 2.0f, 3, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 0.0f, 1.5f, 3.0f});
    const TerrainGrid& grid = terrain.grid();
    struct Case {
        const char* name;
        vec3 bottom;  // centre of the lower cap
        vec3 motion;
        bool hits;
    };
    const Case cases[] = {
        {"falls onto the flat cell", {1.0f, 2.0f, 1.0f}, {0.0f, -3.0f, 0.0f}, true},
        {"falls beside a crease, onto the slope past it", {2.93f, 2.0f, 0.93f}, {0.0f, -3.0f, 0.0f}, true},
        {"falls onto the vertex six triangles share", {2.0f, 2.0f, 2.0f}, {0.0f, -3.0f, 0.0f}, true},
        {"walks into the slope across a crease", {2.5f, 0.41f, 0.5f}, {1.5f, 0.0f, 0.0f}, true},
        {"walks over the flat cell just clear", {0.5f, 0.41f, 0.5f}, {1.0f, 0.0f, 1.0f}, false},
        {"slides over the flat cell's diagonal a hair clear", {0.5f, 0.4f + 3.0f * kContactTolerance, 0.5f},
         {1.0f, 0.0f, 0.5f}, false},
        {"rises into the underside", {1.0f, -3.0f, 1.0f}, {0.0f, 1.8f, 0.0f}, true},
        {"walks in from beyond the grid under a hill's edge", {5.0f, 0.6f, 3.0f}, {-2.0f, 0.0f, 0.0f}, true},
        {"walks away beyond the grid", {1.0f, 0.41f, -0.5f}, {0.0f, 0.0f, -2.0f}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const Capsule c = upright(test.bottom, 0.5f, 0.4f);
        Hit exact, cast;
        ASSERT_EQ(capsule_terrain(c, test.motion, grid, exact), test.hits);
        ASSERT_EQ(terrain.convex_cast(c, test.motion, cast), test.hits);
        if (!test.hits) continue;
        EXPECT_GT(glm::dot(exact.normal, cast.normal), 0.995f);
        // Reported once within the contact tolerance of some triangle, and not after the first
        // true touch of any.
        float near = INFINITY, touch = INFINITY;
        for (int z = 0; z + 1 < grid.samples; ++z)
            for (int x = 0; x + 1 < grid.samples; ++x) {
                Triangle cell[2];
                grid.cell_triangles(x, z, cell[0], cell[1]);
                for (const Triangle& t : cell) {
                    if (const float f = sampled_touch(c, test.motion, t, kContactTolerance); f >= 0.0f) near = std::min(near, f);
                    if (const float f = sampled_touch(c, test.motion, t, 0.0f); f >= 0.0f) touch = std::min(touch, f);
                }
            }
        EXPECT_GE(exact.fraction, near - 1.0f / kMotionSamples);
        EXPECT_LE(exact.fraction, touch + 1.0f / kMotionSamples);
    }
}

TEST(TerrainSweepTest, SweepsOverBumpyTerrainMatchTheConvexCast) {
    Terrain terrain = bumpy_terrain();
    std::mt19937 rng(11);
    // Some start beyond the grid, which spans x -8..8 and z -6..6.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), spread(-9.0f, 9.0f);
    int hits = 0, misses = 0;
    for (int n = 0; n < 1000; ++n) {
        SCOPED_TRACE(n);
        const float radius = 0.2f + 0.4f * unit(rng), half = 0.8f * unit(rng);
        Capsule c = upright({spread(rng), 0.0f, spread(rng)}, half, radius);
        // Lowered onto the ground, then lifted clear of it by up to 1.5 m.
        for (vec3* p : {&c.a, &c.b}) p->y += 5.0f;
        const float clearance = terrain.axis_distance(c) - radius - (0.02f + 1.5f * unit(rng));
        for (vec3* p : {&c.a, &c.b}) p->y -= clearance;
        if (terrain.axis_distance(c) < radius + 0.01f) continue;  // started inside a fold
        const vec3 dir = glm::normalize(vec3(spread(rng), -6.0f * unit(rng) + 1.0f, spread(rng)));
        const vec3 motion = dir * (0.2f + 3.0f * unit(rng));

        Hit exact, cast;
        const bool hit = capsule_terrain(c, motion, terrain.grid(), exact);
        ASSERT_EQ(hit, terrain.convex_cast(c, motion, cast));
        if (!hit) {
            ++misses;
            continue;
        }
        ++hits;
        // The cast stops a millimetre or so short of the surface, or as far past it at a
        // slanting approach.
        EXPECT_NEAR(exact.fraction * glm::length(motion), cast.fraction * glm::length(motion), 0.01f);
        EXPECT_GT(glm::dot(exact.normal, cast.normal), 0.995f);
        EXPECT_LT(glm::length(exact.point - cast.point), 0.05f);  // the cast's point is looser
        EXPECT_LT(glm::dot(exact.normal, dir), 0.0f);
        // The sweep itself is exact: the capsule touches the ground there and nowhere before.
        auto clearance_at = [&](float fraction) {
            return terrain.axis_distance({c.a + motion * fraction, c.b + motion * fraction, radius}) - radius;
        };
        EXPECT_NEAR(clearance_at(exact.fraction), 0.0f, 2.0f * kContactTolerance);
        for (int k = 0; k < 20; ++k) ASSERT_GT(clearance_at(exact.fraction * k / 20.0f), 0.0f);
        // Its point is where the capsule meets the ground: a radius from the axis along the normal.
        const vec3 offset = motion * exact.fraction;
        const vec3 centre = exact.point + exact.normal * radius;
        EXPECT_LT(overlap::segment_segment_distance2(c.a + offset, c.b + offset, centre, centre), 4e-8f);
        EXPECT_LT(terrain.axis_distance({exact.point, exact.point, 0.0f}), 1e-4f);
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

}  // namespace
}  // namespace engine::sweep
