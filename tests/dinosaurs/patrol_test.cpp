/*
 * Drives the patrolling creature, the free-roaming enemy, the trigger that switches on another
 * trigger, and the debug ray component through a simulated world, checking state only after whole
 * frames have run. Patrol builds the creature, its clips and its route, and the tests then set
 * public fields and advance its world by frames or seconds. Frames last 1/60 s, so expected steps
 * and waits can be worked out by counting frames. Positions are often compared exactly, because a
 * creature that is dead, finished or stopped must not take even a tiny step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dino_fixture.h"
#include "dinosaurs/EdgeClimbTriggerActivate.h"
#include "dinosaurs/Enemy.h"
#include "dinosaurs/EnemyPlayer.h"
#include "dinosaurs/racastingTesting.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"

namespace {

using dinotest::DinoWorld;
using engine::vec3;

// Each clip is one second long and loops, so a clip once started still counts as playing however
// long a test runs. Automatic play is off, which means any clip found playing was started by the
// component under test.
void add_clips(engine::GameObject& o, std::initializer_list<const char*> names) {
    auto& clips = o.add_component<engine::ClipPlayer>();
    clips.play_automatically = false;
    for (const char* name : names) clips.clips.push_back({name, 1.0, engine::ClipWrap::Loop});
}

/// A creature on a floor (or in the air with `floor` false) at the first of `route`'s points.
struct Patrol {
    DinoWorld w;
    EnemyPlayer* creature = nullptr;
    engine::ClipPlayer* clips = nullptr;

    // The creature starts at `start`, not at route[0], so a test can place it away from its route.
    // The ground box is 1 thick and centred at -0.5, putting its top at height 0, and the creature
    // begins 0.05 above it. Waypoints are filled in before commit, so the route is complete when
    // the creature first runs. An empty route creates no waypoint objects.
    explicit Patrol(const std::vector<vec3>& route, bool loop = true, bool floor = true, vec3 start = vec3(0.0f)) {
        engine::ObjectBuild build(w.engine());
        if (floor) {
            engine::GameObject& ground = build.create("Ground");
            ground.transform().set_position({0.0f, -0.5f, 0.0f});
            ground.add_component<engine::BoxCollider>().size = {200.0f, 1.0f, 200.0f};
        }
        engine::GameObject& o = build.create("Creature");
        o.transform().set_position(start + vec3(0.0f, floor ? 0.05f : 0.0f, 0.0f));
        o.add_component<engine::CharacterMover>();
        add_clips(o, {"idle", "walk", "die"});
        creature = &o.add_component<EnemyPlayer>();
        creature->loop = loop;
        for (std::size_t i = 0; i < route.size(); ++i) {
            engine::GameObject& point = build.create("Waypoint" + std::to_string(i));
            point.transform().set_position(route[i]);
            creature->waypoint.push_back(&point.transform());
        }
        build.commit();
        clips = o.get_component<engine::ClipPlayer>();
    }

    [[nodiscard]] vec3 position() const { return creature->transform().position(); }

    /// The waypoints waited at, in order, over `frames` frames.
    std::vector<int> visits(int frames) {
        std::vector<int> waited;
        for (int i = 0; i < frames; ++i) {
            // Index and direction are read before the frame, since afterwards the index already
            // names the next waypoint and the one waited at would be lost.
            const int at = creature->currentWaypoint;
            const bool direction = creature->forward;
            w.frames(1);
            // A turn at a route end moves the index too; only a finished wait counts.
            if (creature->forward == direction && creature->currentWaypoint != at) waited.push_back(at);
        }
        return waited;
    }
};

const std::vector<vec3> kRoute{{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 4.0f}};

// The far end shows up twice because the creature waits there on arrival and again after turning
// round: 0, 1, 2, turn, 2, 1, 0. The start is waited at once before it heads out to 1 again. The
// turn itself is not recorded, as visits skips frames where the direction flips.
TEST(EnemyPlayer, ALoopingRouteWaitsTwiceAtTheFarEndAndOnceAtTheStart) {
    Patrol p(kRoute);
    p.creature->patrolSpeed = 0.2f;
    const std::vector<int> waited = p.visits(600);
    ASSERT_GE(waited.size(), 9u);
    EXPECT_EQ(std::vector<int>(waited.begin(), waited.begin() + 9), (std::vector<int>{0, 1, 2, 2, 1, 0, 1, 2, 2}));
}

TEST(EnemyPlayer, WithoutLoopItStopsForGoodAtTheLastWaypoint) {
    Patrol p(kRoute, false);
    p.creature->patrolSpeed = 0.2f;
    p.w.seconds(5.0);
    const vec3 end = p.position();
    EXPECT_NEAR(glm::distance(vec3(end.x, 0.0f, end.z), kRoute.back()), 0.0f, 0.5f);
    // Index 3 is one past the last of the three waypoints, and that is how a finished route is
    // recognised.
    EXPECT_EQ(p.creature->currentWaypoint, 3);
    // The clip is stopped by hand so that a later call to play one would be noticed; otherwise a
    // clip left over from the walk would hide it.
    p.clips->stop();
    p.w.seconds(2.0);
    EXPECT_EQ(p.position(), end);
    EXPECT_FALSE(p.clips->is_playing()) << "no clip is started once the route is over";
}

TEST(EnemyPlayer, AnEmptyRouteNeverMoves) {
    for (const bool loop : {true, false}) {
        Patrol p({}, loop);
        // The reference position is taken after two frames, so any settling at start-up is not
        // mistaken for patrol movement. Both loop settings are tried, as each has to cope with a
        // route that has no waypoint to index.
        p.w.frames(2);
        const vec3 start = p.position();
        p.w.seconds(2.0);
        EXPECT_EQ(p.position(), start);
    }
}

TEST(EnemyPlayer, NoPauseStillCostsOneFrameAtEachWaypoint) {
    Patrol p({{0.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}});
    const vec3 start = p.position();
    p.w.frames(1);  // the wait at the first waypoint, where it starts
    EXPECT_EQ(p.creature->currentWaypoint, 1);
    EXPECT_EQ(p.position(), start);
    EXPECT_TRUE(p.clips->is_playing("idle"));
    p.w.frames(1);
    EXPECT_TRUE(p.clips->is_playing("walk"));
    // The second frame is the first one walked, and it covers 0.03 units at the default patrol
    // speed. The first frame was spent entirely on the wait, although no pause was set.
    EXPECT_NEAR(p.position().x - start.x, 0.03f, 1e-3f);
}

TEST(EnemyPlayer, APauseHoldsTheCreatureAtTheWaypoint) {
    Patrol p({{0.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}});
    p.creature->pauseDuration = 0.5f;
    // A pause of 0.5 s is 30 frames. After 0.45 s (27 frames) the wait must still be on, and 0.1 s
    // later (33 frames) the index must have moved on.
    p.w.seconds(0.45);
    EXPECT_EQ(p.creature->currentWaypoint, 0);
    p.w.seconds(0.1);
    EXPECT_EQ(p.creature->currentWaypoint, 1);
}

TEST(EnemyPlayer, OffTheGroundItFallsFasterEachFrameWhileWalkingOn) {
    // The waypoint is 10 units away along x and 50 below. Twenty-one steps of 0.03 cover only
    // about 0.63 units, so the creature never arrives and every measured frame is a walking one.
    Patrol p({{10.0f, 0.0f, 0.0f}}, true, false, vec3(0.0f, 50.0f, 0.0f));
    p.w.frames(1);
    float last_drop = 0.0f;
    for (int i = 0; i < 20; ++i) {
        const vec3 before = p.position();
        const float speed_before = p.creature->verticalSpeed;
        p.w.frames(1);
        const vec3 step = p.position() - before;
        // Vertical speed changes by -20 units per second squared, about -0.333 a frame. The
        // sideways step stays at 0.03 whatever the height difference to the waypoint, so falling
        // neither slows nor speeds the walk.
        EXPECT_NEAR(p.creature->verticalSpeed - speed_before, -20.0f / 60.0f, 1e-3f);
        EXPECT_NEAR(glm::length(vec3(step.x, 0.0f, step.z)), 0.03f, 1e-4f);
        EXPECT_GT(-step.y, last_drop);
        last_drop = -step.y;
    }
}

TEST(EnemyPlayer, AnyDamageKillsAndTheDeadNeverMove) {
    Patrol p(kRoute);
    p.w.seconds(0.5);
    // Zero damage is the smallest hit that can be passed, and it must kill just the same: the
    // amount plays no part.
    p.creature->ApplyDamageToEnemy(0);
    EXPECT_TRUE(p.creature->dead);
    EXPECT_TRUE(p.clips->is_playing("die"));
    const vec3 at = p.position();
    p.w.seconds(1.0);
    EXPECT_EQ(p.position(), at);
    EXPECT_TRUE(p.clips->is_playing("die"));
}

TEST(EnemyPlayer, TheStoppedGameStopsThePatrol) {
    Patrol p(kRoute);
    p.w.seconds(0.5);
    // The scale is tiny rather than zero. A step merely multiplied by it would shrink from 0.03 to
    // 0.000003 and still break the exact comparison below, so the creature has to skip its
    // movement altogether.
    p.w.engine().time().set_scale(0.0001);
    const vec3 at = p.position();
    p.w.frames(30);
    EXPECT_EQ(p.position(), at);
}

TEST(Enemy, RunsNoFasterThanItsSpeedAndChangesCourseEvery100To499Frames) {
    DinoWorld w;
    engine::GameObject& o = w.engine().create_object("Roamer");
    add_clips(o, {"Run"});
    auto& roamer = o.add_component<Enemy>();
    w.frames(1);
    EXPECT_EQ(roamer.Myself, &o.transform());
    EXPECT_TRUE(o.get_component<engine::ClipPlayer>()->is_playing("Run"));
    // Frame 0 stands for the target picked during set-up, so the list holds one entry more than
    // the changes seen in the loop.
    std::vector<int> changes{0};
    vec3 target = roamer.targetPosition;
    for (int frame = 1; frame <= 3000; ++frame) {
        const vec3 before = o.transform().position();
        w.frames(1);
        // At most 3 units a second is allowed, which is 0.05 a frame plus a little for rounding.
        ASSERT_LE(glm::distance(o.transform().position(), before), 3.0f / 60.0f + 1e-4f);
        const vec3 now = roamer.targetPosition;
        if (now.x != target.x || now.z != target.z) changes.push_back(frame);
        target = now;
        ASSERT_GE(now.x, -200.0f);
        ASSERT_LT(now.x, 200.0f);
        // The target takes the roamer's own height, so it runs level and never aims up or down.
        ASSERT_EQ(now.y, o.transform().position().y);
    }
    // Even with the longest gap of 499 frames, six changes fit into 3000 frames (6 × 499 = 2994).
    // With the leading 0 that makes seven entries.
    ASSERT_GE(changes.size(), 7u);
    // Starting at 2 leaves out the gap from frame 0 to the first change, which does not lie
    // between two observed changes.
    for (std::size_t i = 2; i < changes.size(); ++i) {
        EXPECT_GE(changes[i] - changes[i - 1], 100);
        EXPECT_LE(changes[i] - changes[i - 1], 499);
    }
}

TEST(EdgeClimbTriggerActivate, AnythingEnteringTurnsTheOtherTriggerOnForGood) {
    DinoWorld w;
    engine::GameObject& zone = w.engine().create_object("Zone");
    zone.add_component<engine::BoxCollider>().is_trigger = true;
    auto& climb = w.engine().create_object("Climb").add_component<engine::BoxCollider>();
    climb.is_trigger = true;
    climb.set_enabled(false);
    // The second trigger sits 30 units up, out of the visitor's reach, so only the zone can be
    // what enables it.
    climb.transform().set_position({0.0f, 30.0f, 0.0f});
    zone.add_component<EdgeClimbTriggerActivate>().triggerToActivate = &climb;
    engine::GameObject& visitor = w.engine().create_object("Visitor");
    visitor.transform().set_position({10.0f, 0.0f, 0.0f});
    // A kinematic body is not pulled down by gravity, so the visitor moves only when the test
    // places it.
    visitor.add_component<engine::RigidBody>().is_kinematic = true;
    visitor.add_component<engine::SphereCollider>();
    w.frames(3);
    EXPECT_FALSE(climb.enabled());
    visitor.transform().set_position({0.0f, 0.0f, 0.0f});
    w.frames(3);
    EXPECT_TRUE(climb.enabled());
    visitor.transform().set_position({10.0f, 0.0f, 0.0f});
    w.frames(3);
    EXPECT_TRUE(climb.enabled());
}

TEST(racastingTesting, ShowsOneThirtyMetreLineAlongItsForwardAxisEachFrameAndMovesNothing) {
    DinoWorld w;
    engine::GameObject& eye = w.engine().create_object("Eye");
    eye.transform().set_position({1.0f, 2.0f, 3.0f});
    // A quarter turn about y swings the forward axis from +z to +x, which gives the expected
    // direction of (30, 0, 0) below. An unrotated object could not tell its own forward axis from
    // the world's.
    eye.transform().set_rotation(glm::angleAxis(glm::radians(90.0f), vec3(0.0f, 1.0f, 0.0f)));
    eye.add_component<racastingTesting>();
    const auto& graphics = w.engine().service<engine::Graphics>();
    const std::uint64_t before = graphics.debug_rays_drawn();
    w.frames(5);
    EXPECT_EQ(graphics.debug_rays_drawn() - before, 5u);
    ASSERT_EQ(graphics.debug_rays().size(), 1u) << "each frame's line replaces the last";
    const engine::DebugRay& ray = graphics.debug_rays().front();
    EXPECT_NEAR(glm::length(ray.origin - vec3(1.0f, 2.0f, 3.0f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(ray.direction - eye.transform().forward() * 30.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(ray.direction - vec3(30.0f, 0.0f, 0.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::length(eye.transform().position() - vec3(1.0f, 2.0f, 3.0f)), 0.0f, 1e-6f);
}

}  // namespace
