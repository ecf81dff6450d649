#include "platform/engine/terrain_sweep.h"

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
/// heightfield shape the way the engine builds terrains.
class Terrain {
public:
    Terrain(const vec3& corner, float cell, int samples, std::vector<float> heights)
        : heights_(std::move(heights)),
          grid_{corner, cell, cell, samples, heights_.data()},
          shape_(samples, samples, heights_.data(), *std::min_element(heights_.begin(), heights_.end()),
                 *std::max_element(heights_.begin(), heights_.end()), 1, false) {
        shape_.setLocalScaling(btVector3(cell, 1.0f, cell));
        const float half = 0.5f * cell * static_cast<float>(samples - 1);
        const float mid = 0.5f * (*std::min_element(heights_.begin(), heights_.end()) +
                                  *std::max_element(heights_.begin(), heights_.end()));
        object_.setCollisionShape(&shape_);
        object_.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(corner + vec3(half, mid, half))));
    }

    [[nodiscard]] const TerrainGrid& grid() const { return grid_; }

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
    std::vector<float> heights_;
    TerrainGrid grid_;
    btHeightfieldTerrainShape shape_;
    btCollisionObject object_;
};

/// Rolling hills with steep flanks, 2 m cells.
Terrain bumpy_terrain() {
    constexpr int kSamples = 9;
    std::vector<float> heights(kSamples * kSamples);
    for (int z = 0; z < kSamples; ++z)
        for (int x = 0; x < kSamples; ++x)
            heights[z * kSamples + x] = 1.5f * std::sin(0.9f * x) * std::cos(0.7f * z) + 0.4f * ((x * 7 + z * 3) % 5 == 0);
    return Terrain({-8.0f, 1.0f, -8.0f}, 2.0f, kSamples, std::move(heights));
}

Capsule upright(const vec3& bottom_sphere, float half_segment, float radius) {
    return {bottom_sphere + vec3(0.0f, 2.0f * half_segment, 0.0f), bottom_sphere, radius};
}

TEST(TerrainSweepTest, SweepsOverBumpyTerrainMatchTheConvexCast) {
    Terrain terrain = bumpy_terrain();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), spread(-5.0f, 5.0f);
    int hits = 0;
    for (int n = 0; n < 600; ++n) {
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
        if (!hit) continue;
        ++hits;
        // The cast stops a millimetre or so short of the surface, or as far past it at a
        // slanting approach.
        EXPECT_NEAR(exact.fraction * glm::length(motion), cast.fraction * glm::length(motion), 0.01f);
        EXPECT_GT(glm::dot(exact.normal, cast.normal), 0.995f);
        EXPECT_LT(glm::length(exact.point - cast.point), 0.02f);
        EXPECT_LT(glm::dot(exact.normal, dir), 0.0f);
        // The sweep itself is exact: the capsule touches the ground there and nowhere before.
        auto clearance_at = [&](float fraction) {
            return terrain.axis_distance({c.a + motion * fraction, c.b + motion * fraction, radius}) - radius;
        };
        EXPECT_NEAR(clearance_at(exact.fraction), 0.0f, 2.0f * kContactTolerance);
        for (int k = 0; k < 20; ++k) ASSERT_GT(clearance_at(exact.fraction * k / 20.0f), 0.0f);
    }
    EXPECT_GT(hits, 150);
}

}  // namespace
}  // namespace engine::sweep
