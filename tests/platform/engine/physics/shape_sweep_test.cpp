/*
 * Checks the capsule sweep `capsule_convex` against Bullet's own convex cast, on named situations
 * and on random ones. Each target is held twice, once as the sweep reads it and once as a Bullet
 * shape with a pose, and both copies must describe the same solid or the comparison means nothing.
 * A single helper runs both sweeps, requires them to agree on hit or miss, and then measures the
 * exact result with the overlap distance functions, which do not depend on Bullet. The cast is
 * therefore held to loose bounds and the sweep to tight ones.
 */
#include "platform/engine/physics/internal/shape_sweep.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace engine::sweep {
namespace {

using overlap::Capsule;
using overlap::Convex;

btVector3 bt(const vec3& v) { return {v.x, v.y, v.z}; }
vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

/// One shape both as the sweep takes it and as the physics library holds it, the way the
/// engine builds colliders (a box's margin inside it, a capsule along its local y).
struct Target {
    // Only `box` sets `kind`. Spheres and capsules keep the default, which has to be something
    // other than Box because the distance helpers below treat everything else as a capsule.
    Convex convex;
    // Owned here, while `library_cast` lends the raw pointer to a collision object, so the target
    // has to outlive the cast.
    std::unique_ptr<btConvexShape> shape;
    btTransform pose;
};

Target box(const vec3& center, const vec3& half, const quat& rotation) {
    Target t;
    t.convex.kind = Convex::Kind::Box;
    // The columns of the rotation matrix are the box's axes in world space; `surface_distance`
    // relies on this when it transposes them to get back into the box's frame.
    t.convex.box = {center, glm::mat3_cast(rotation), half};
    auto shape = std::make_unique<btBoxShape>(bt(half));
    // Bullet shrinks the box's core by the margin, so a margin above the smallest half extent
    // would turn the core inside out along that axis. For a board with a half extent of 0.005 the
    // margin ends up at 0.005 or less.
    shape->setMargin(std::min(shape->getMargin(), std::min({half.x, half.y, half.z})));
    t.shape = std::move(shape);
    // btQuaternion takes x, y, z, w, whereas the glm constructor takes w first.
    t.pose = btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), bt(center));
    return t;
}

Target sphere(const vec3& center, float radius) {
    Target t;
    // A sphere is a capsule whose two ends coincide, so the sweep also gets tested on a segment of
    // zero length.
    t.convex.capsule = {center, center, radius};
    t.shape = std::make_unique<btSphereShape>(radius);
    t.pose = btTransform(btQuaternion::getIdentity(), bt(center));
    return t;
}

/// A capsule of `half_segment` either side of its centre along the rotated y axis.
Target capsule(const vec3& center, float half_segment, float radius, const quat& rotation) {
    Target t;
    // With the 90° turn about z and a half segment of 1.5, this becomes (-1.5, 0, 0): the capsule
    // lies along x, reaching 1.5 each way between cap centres and 1.8 with a radius of 0.3.
    const vec3 half = rotation * vec3(0.0f, half_segment, 0.0f);
    t.convex.capsule = {center + half, center - half, radius};
    // Bullet's height runs between the cap centres and leaves the caps out, hence twice the half
    // segment and no radius.
    t.shape = std::make_unique<btCapsuleShape>(radius, 2.0f * half_segment);
    t.pose = btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), bt(center));
    return t;
}

/// The library's convex cast of the capsule, with the mover's rule that a surface moved along
/// or away from does not stop it.
bool library_cast(const Capsule& c, const vec3& motion, const Target& target, Hit& hit) {
    struct Closest final : btCollisionWorld::ClosestConvexResultCallback {
        Closest(const btVector3& from, const btVector3& to, const btVector3& dir)
            : ClosestConvexResultCallback(from, to), dir(dir) {}
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool in_world) override {
            // Returning the current closest fraction drops this contact and leaves the search
            // bound as it was. `dir` has unit length, so the limit is a cosine: a surface square
            // to the motion gives -1, one parallel to it gives 0 and is ignored.
            if (r.m_hitNormalLocal.dot(dir) > -1e-4f) return m_closestHitFraction;
            return ClosestConvexResultCallback::addSingleResult(r, in_world);
        }
        btVector3 dir;
    };
    const vec3 mid = 0.5f * (c.a + c.b);
    // Only the length between the caps is used and the cast keeps an identity rotation, so the
    // capsule must stand along y, as those from `upright` do. A leaning one would be cast as if it
    // were upright.
    const btCapsuleShape cast_shape(c.radius, glm::length(c.a - c.b));
    const btTransform from(btQuaternion::getIdentity(), bt(mid)), to(btQuaternion::getIdentity(), bt(mid + motion));
    btCollisionObject object;
    object.setCollisionShape(target.shape.get());
    object.setWorldTransform(target.pose);
    // The motion must not be zero, since normalising it would give a direction of NaNs.
    Closest cb(from.getOrigin(), to.getOrigin(), bt(glm::normalize(motion)));
    btCollisionWorld::objectQuerySingle(&cast_shape, from, to, &object, target.shape.get(), target.pose, cb, 0.0f);
    if (!cb.hasHit()) return false;
    hit = {cb.m_closestHitFraction, to_vec(cb.m_hitPointWorld), glm::normalize(to_vec(cb.m_hitNormalWorld))};
    return true;
}

/// Distance from a point to the target's surface (negative inside a sphere or capsule).
float surface_distance(const Target& t, const vec3& p) {
    if (t.convex.kind == Convex::Kind::Box) {
        const overlap::Box& b = t.convex.box;
        // The transpose undoes the rotation, so the box is axis-aligned around the origin from
        // here on.
        const vec3 local = glm::transpose(b.axes) * (p - b.center);
        const vec3 outside = glm::max(glm::abs(local) - b.half, vec3(0.0f));
        // Zero unless the point is within all three slabs, where it is the negative depth to the
        // nearest face. For half extents of 1, the point (1.3, 1.4, 0) gives 0.5 from `outside`
        // alone, and (0.9, 0, 0) gives -0.1 from this term alone.
        const float inside = std::min(0.0f, std::max({std::abs(local.x) - b.half.x, std::abs(local.y) - b.half.y,
                                                      std::abs(local.z) - b.half.z}));
        return glm::length(outside) + inside;
    }
    return std::sqrt(overlap::segment_segment_distance2(p, p, t.convex.capsule.a, t.convex.capsule.b)) -
           t.convex.capsule.radius;
}

/// Distance between the capsule's surface and the target's core, the true clearance.
float clearance(const Capsule& c, const Target& t) {
    // The root cannot go below zero, so the result bottoms out at minus the radius (or both radii
    // for a round target) and says nothing about how deep the axis itself has gone.
    if (t.convex.kind == Convex::Kind::Box) return std::sqrt(overlap::segment_box_distance2(c.a, c.b, t.convex.box)) - c.radius;
    return std::sqrt(overlap::segment_segment_distance2(c.a, c.b, t.convex.capsule.a, t.convex.capsule.b)) - c.radius -
           t.convex.capsule.radius;
}

Capsule moved(const Capsule& c, const vec3& by) { return {c.a + by, c.b + by, c.radius}; }

/// An upright capsule by the centre of its lower cap.
Capsule upright(const vec3& bottom_sphere, float half_segment, float radius) {
    // `a` is the upper cap centre and `b` the lower. A bottom at y 0.5 with half segment 0.5 and
    // radius 0.4 puts `a` at 1.5, and the capsule spans 0.1 to 1.9.
    return {bottom_sphere + vec3(0.0f, 2.0f * half_segment, 0.0f), bottom_sphere, radius};
}

/// What both sweeps must agree on, and what the exact one must hold by itself: the capsule
/// just touches the target where it stops and nowhere before, the point is on the target's
/// surface and the normal points back against the motion.
void expect_matching_sweeps(const Capsule& c, const vec3& motion, const Target& target, bool hits) {
    Hit exact, cast;
    // A failed ASSERT leaves only this helper, so the caller's loop carries on with its next case.
    ASSERT_EQ(capsule_convex(c, motion, target.convex, exact), hits);
    ASSERT_EQ(library_cast(c, motion, target, cast), hits);
    if (!hits) return;
    const float len = glm::length(motion);
    // What this test can measure in world coordinates: a few steps of a float there.
    const float precision = 2.0f * kContactTolerance + 5e-7f * glm::length(c.b);
    // Where the two differ, the cast is off: it stops a millimetre or two short of the
    // surface, or up to several centimetres inside it at a slanting approach. Its normal is a
    // little looser too.
    const float at_cast = clearance(moved(c, motion * cast.fraction), target);
    EXPECT_LT(at_cast, 0.005f);
    EXPECT_GT(at_cast, -0.1f);
    // A cast that travels further than the exact stop must be touching or inside the target by
    // then; a gap there would contradict the earlier stop.
    if (cast.fraction > exact.fraction) {
        EXPECT_LT(at_cast, precision);
    }
    // Compared as distances along the motion, so the 0.1 bound means the same for short and long
    // sweeps.
    EXPECT_NEAR(exact.fraction * len, cast.fraction * len, 0.1f);
    // A cosine of 0.98 allows about 11 degrees between the normals.
    EXPECT_GT(glm::dot(exact.normal, cast.normal), 0.98f);
    EXPECT_LT(glm::dot(exact.normal, motion), 0.0f);
    EXPECT_NEAR(glm::length(exact.normal), 1.0f, 1e-5f);
    EXPECT_LT(std::abs(surface_distance(target, exact.point)), 1e-5f + precision);
    if (clearance(c, target) > kContactTolerance) {
        EXPECT_NEAR(clearance(moved(c, motion * exact.fraction), target), 0.0f, precision);
        // Samples run from the start to 95% of the way. The stop itself is left out because the
        // clearance there is about zero and may round to either side.
        for (int k = 0; k < 20; ++k) ASSERT_GT(clearance(moved(c, motion * (exact.fraction * k / 20.0f)), target), 0.0f);
    } else {
        // A start already within the tolerance must report no travel at all, exactly zero.
        EXPECT_EQ(exact.fraction, 0.0f);
    }
}

TEST(ShapeSweepTest, CapsuleMeetsBoxesSpheresAndCapsulesAsTheLibraryCastDoes) {
    const quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const quat turned = glm::angleAxis(glm::radians(30.0f), vec3(0.0f, 1.0f, 0.0f));
    const quat tipped = glm::angleAxis(glm::radians(20.0f), glm::normalize(vec3(1.0f, 0.0f, 1.0f)));
    const quat lying = glm::angleAxis(glm::radians(90.0f), vec3(0.0f, 0.0f, 1.0f));
    const Target wall = box({0.0f, 1.0f, 0.0f}, {0.2f, 1.0f, 2.0f}, none);
    const Target turned_box = box({0.0f, 0.5f, 0.0f}, {1.0f, 0.5f, 1.0f}, turned);
    const Target tipped_box = box({0.0f, 0.0f, 0.0f}, {1.0f, 0.3f, 0.6f}, tipped);
    const Target step = box({0.0f, 0.15f, 0.0f}, {1.0f, 0.15f, 1.0f}, none);
    const Target thin = box({0.0f, 1.0f, 0.0f}, {0.005f, 1.0f, 1.0f}, none);
    // Here the coordinates are about 5000 from the origin, so `precision` grows by roughly 0.0025;
    // neighbouring floats near 4000 are already about 0.00024 apart.
    const Target far_box = box({4000.0f, 1.0f, -3000.0f}, {0.5f, 1.0f, 0.5f}, turned);
    const Target ball = sphere({0.0f, 1.0f, 0.0f}, 0.6f);
    const Target post = capsule({0.0f, 1.0f, 0.0f}, 0.8f, 0.3f, none);
    const Target log = capsule({0.0f, 0.3f, 0.0f}, 1.5f, 0.3f, lying);
    struct Case {
        const char* name;
        // Points at the locals above, which must outlive the table.
        const Target* target;
        Capsule c;
        vec3 motion;
        bool hits;
    };
    // The near misses leave 0.01 of room: the wall ends at z 2 and the capsule's radius is 0.4, so
    // a path at z 2.41 clears it. The thin board is 0.01 thick and crossed by a 6 m motion;
    // contact comes after 3 - 0.4 - 0.005 = 2.595 m, a fraction of about 0.43.
    const Case cases[] = {
        {"walks into a wall head on", &wall, upright({-1.5f, 0.5f, 0.3f}, 0.5f, 0.4f), {2.0f, 0.0f, 0.0f}, true},
        {"walks into a wall slanting", &wall, upright({-1.5f, 0.5f, 0.3f}, 0.5f, 0.4f), {2.0f, 0.0f, 1.0f}, true},
        {"walks into a wall's upright edge", &wall, upright({-1.0f, 0.5f, 2.3f}, 0.5f, 0.4f), {2.0f, 0.0f, 0.0f}, true},
        {"passes a wall's end just clear", &wall, upright({-1.0f, 0.5f, 2.41f}, 0.5f, 0.4f), {2.0f, 0.0f, 0.0f}, false},
        {"stops short of a wall", &wall, upright({-1.5f, 0.5f, 0.3f}, 0.5f, 0.4f), {0.8f, 0.0f, 0.0f}, false},
        {"walks along a wall a hair clear", &wall, upright({-0.61f, 0.5f, -1.0f}, 0.5f, 0.4f), {0.0f, 0.0f, 2.0f}, false},
        {"walks away from a wall it touches", &wall, upright({-0.6f, 0.5f, 0.0f}, 0.5f, 0.4f), {-1.0f, 0.0f, 0.3f},
         false},
        {"pushes into a wall it touches", &wall, upright({-0.6f + 0.5f * kContactTolerance, 0.5f, 0.0f}, 0.5f, 0.4f),
         {1.0f, 0.0f, 0.3f}, true},
        {"meets a turned box's corner", &turned_box, upright({-2.5f, 0.6f, 0.1f}, 0.5f, 0.4f), {3.0f, 0.0f, 0.0f}, true},
        {"falls onto a tipped box", &tipped_box, upright({0.3f, 1.5f, 0.2f}, 0.5f, 0.4f), {0.0f, -2.0f, 0.0f}, true},
        {"falls past a tipped box", &tipped_box, upright({2.0f, 1.5f, 2.0f}, 0.5f, 0.4f), {0.0f, -3.0f, 0.0f}, false},
        {"falls onto a step's top", &step, upright({0.5f, 1.0f, 0.5f}, 0.5f, 0.4f), {0.0f, -1.0f, 0.0f}, true},
        {"falls onto a step's edge with its cap", &step, upright({1.2f, 1.0f, 0.0f}, 0.5f, 0.4f), {0.0f, -1.0f, 0.0f},
         true},
        {"walks into a step's riser", &step, upright({-1.5f, 0.4f, 0.0f}, 0.5f, 0.4f), {1.0f, 0.0f, 0.0f}, true},
        {"walks over a step just clear", &step, upright({-1.5f, 0.71f, 0.0f}, 0.5f, 0.4f), {3.0f, 0.0f, 0.0f}, false},
        {"rises into a box's underside", &tipped_box, upright({0.0f, -3.0f, 0.0f}, 0.5f, 0.4f), {0.0f, 2.0f, 0.0f}, true},
        {"does not pass a thin board fast", &thin, upright({-3.0f, 0.5f, 0.0f}, 0.5f, 0.4f), {6.0f, 0.0f, 0.0f}, true},
        {"meets a box far from the origin", &far_box, upright({3998.0f, 0.5f, -3000.2f}, 0.5f, 0.4f), {3.0f, 0.0f, 0.0f},
         true},
        {"meets a ball head on", &ball, upright({-2.0f, 0.5f, 0.0f}, 0.3f, 0.4f), {3.0f, 0.0f, 0.0f}, true},
        {"meets a ball with its top cap", &ball, upright({-2.0f, -0.6f, 0.0f}, 0.3f, 0.4f), {3.0f, 0.0f, 0.0f}, true},
        {"falls onto a ball", &ball, upright({0.3f, 2.0f, 0.0f}, 0.3f, 0.4f), {0.0f, -2.0f, 0.0f}, true},
        {"passes a ball", &ball, upright({-2.0f, 0.5f, 1.01f}, 0.3f, 0.4f), {4.0f, 0.0f, 0.0f}, false},
        {"meets an upright post", &post, upright({-2.0f, 0.5f, 0.2f}, 0.5f, 0.4f), {3.0f, 0.0f, 0.0f}, true},
        {"meets a post's top cap from above", &post, upright({0.1f, 2.5f, 0.0f}, 0.5f, 0.4f), {0.0f, -1.0f, 0.0f}, true},
        {"passes a post", &post, upright({-2.0f, 0.5f, 0.71f}, 0.5f, 0.4f), {4.0f, 0.0f, 0.0f}, false},
        {"walks into a lying log", &log, upright({0.5f, 0.41f, -2.0f}, 0.5f, 0.4f), {0.0f, 0.0f, 3.0f}, true},
        {"walks along a lying log", &log, upright({-2.0f, 0.41f, -0.71f}, 0.5f, 0.4f), {4.0f, 0.0f, 0.0f}, false},
        {"walks into a lying log's end", &log, upright({-3.0f, 0.41f, 0.0f}, 0.5f, 0.4f), {2.0f, 0.0f, 0.0f}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        expect_matching_sweeps(test.c, test.motion, *test.target, test.hits);
    }
}

TEST(ShapeSweepTest, RandomSweepsMatchTheLibraryCast) {
    // The fixed seed repeats the same cases on one toolchain, though another standard library may
    // draw different values from the distribution.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), spread(-3.0f, 3.0f);
    auto random_rotation = [&] {
        // The small shift moves an all-zero draw off zero, which could not be normalised into an
        // axis.
        return glm::angleAxis(6.2831853f * unit(rng), glm::normalize(vec3(spread(rng), spread(rng), spread(rng)) + 1e-3f));
    };
    int hits = 0, misses = 0;
    for (int n = 0; n < 1500; ++n) {
        SCOPED_TRACE(n);
        Target target = n % 3 == 0   ? box(vec3(0.0f), vec3(0.1f + unit(rng), 0.1f + unit(rng), 0.1f + unit(rng)), random_rotation())
                        : n % 3 == 1 ? sphere(vec3(0.0f), 0.2f + unit(rng))
                                     : capsule(vec3(0.0f), unit(rng), 0.1f + 0.6f * unit(rng), random_rotation());
        const Capsule c = upright({spread(rng), spread(rng), spread(rng)}, 0.8f * unit(rng), 0.2f + 0.4f * unit(rng));
        // Starts clear; the cast's margins make starts in or near contact differ.
        if (clearance(c, target) < 0.01f) continue;
        // The target sits at the origin, so the negated middle of the capsule points straight at
        // it. Scaling by 0.3 to 1.5 makes some sweeps stop short and others run past, and up to
        // 0.9 of sideways scatter per axis adds misses.
        const vec3 motion = -(0.5f * (c.a + c.b)) * (0.3f + 1.2f * unit(rng)) + vec3(spread(rng), spread(rng), spread(rng)) * 0.3f;
        Hit exact, cast;
        const bool hit = capsule_convex(c, motion, target.convex, exact);
        // A graze within a millimetre may go either way for the cast.
        const bool cast_hit = library_cast(c, motion, target, cast);
        // When the two disagree, 201 samples along the full motion must come within 2 mm of bare
        // contact at their closest. A clear gap or a real overlap fails, and an accepted graze
        // counts as neither hit nor miss.
        if (hit != cast_hit) {
            float nearest = INFINITY;
            for (int k = 0; k <= 200; ++k) nearest = std::min(nearest, clearance(moved(c, motion * (k / 200.0f)), target));
            EXPECT_LT(std::abs(nearest), 2e-3f);
            continue;
        }
        if (!hit) {
            ++misses;
            continue;
        }
        ++hits;
        // Runs both sweeps again and applies every bound; the hit is already known to be mutual.
        expect_matching_sweeps(c, motion, target, true);
    }
    // Keeps the test from passing on nearly empty evidence if the ranges above change so that
    // almost every sweep hits, misses or is skipped.
    EXPECT_GT(hits, 200);
    EXPECT_GT(misses, 200);
}

}  // namespace
}  // namespace engine::sweep
