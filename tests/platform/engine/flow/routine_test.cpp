/*
 * Checks how a component's coroutines start, wait, stop and fail. Walker's coroutines push words
 * into steps as they get past their waits, so a test starts one, advances the world by frames or
 * seconds, and compares the list with what should have run. RoutineTest gives each test a fresh
 * world, object and walker, and RoutineUnderScale repeats one test at several time scales. Where
 * the list cannot show that a routine is gone, the tests ask the engine's runner for its count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace {

using engine::Routine;

class Walker : public engine::Behaviour {
public:
    std::vector<std::string> steps;
    bool gate = false;
    // Null until a test sets it. StopsOther dereferences it one frame after starting, so it must
    // be set before that frame runs.
    Walker* victim = nullptr;

    static void describe(engine::TypeBuilder<Walker>& t) {
        t.base<engine::Behaviour>();
        // Timed is the one coroutine registered as an operation, so it can be started by name
        // alone; the others are handed over as coroutine objects with a label.
        t.op("Timed", &Walker::Timed);
    }

    Routine Timed() {
        steps.push_back("begin");
        co_await engine::wait_seconds(1.0);
        steps.push_back("after-1s");
        co_await engine::wait_seconds(1.0);
        steps.push_back("after-2s");
    }
    Routine RealTime() {
        co_await engine::wait_realtime(0.5);
        steps.push_back("real");
    }
    Routine Gate() {
        // The lambda reads gate through this, so a test can flip the field while the routine is
        // suspended.
        co_await engine::wait_until([this] { return gate; });
        steps.push_back("gate");
    }
    Routine StopsItself() {
        steps.push_back("self-1");
        // Works only if the routine was started under the label "self". The stop does not unwind
        // the running body: it carries on to the next co_await and is not resumed from there.
        stop_routine("self");
        co_await engine::next_frame();
        steps.push_back("self-never");
    }
    Routine StopsOther() {
        co_await engine::next_frame();
        victim->stop_all_routines();
        steps.push_back("stopped-other");
    }
    Routine Forever() {
        for (;;) {
            co_await engine::next_frame();
            steps.push_back("tick");
        }
    }
    // The co_return makes this a coroutine although it never waits, so it is already over when
    // start_routine returns.
    Routine Instant() { co_return; }
    Routine Throws() {
        // Waiting first makes the exception leave a resumed coroutine during a frame, not the
        // start_routine call.
        co_await engine::next_frame();
        throw std::runtime_error("routine failed");
    }
};

class RoutineTest : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so the walker component already exists when
    // its type is registered. The lookup of "Timed" by name comes later, inside the tests.
    RoutineTest() { engine::type_registry().add<Walker>("Walker"); }
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::GameObject& o = e.create_object("o");
    Walker& w = o.add_component<Walker>();
};

class RoutineUnderScale : public RoutineTest, public ::testing::WithParamInterface<double> {};

TEST_P(RoutineUnderScale, WaitsScaledSecondsAndRunsToItsFirstWaitAtOnce) {
    const double scale = GetParam();
    e.time().set_scale(scale);
    w.start_routine("Timed");
    EXPECT_EQ(w.steps, (std::vector<std::string>{"begin"})) << "runs to its first wait at once";
    // Dividing by the scale turns game seconds into the unscaled seconds to step. At scale 0.5
    // this steps 1.94 s, which is 0.97 s of game time; the next call brings it to 1.03 s and the
    // last to 2.08 s, just past each wait.
    world.seconds(0.97 / scale);
    EXPECT_EQ(w.steps.size(), 1u);
    world.seconds(0.06 / scale);
    EXPECT_EQ(w.steps.back(), "after-1s");
    world.seconds(1.05 / scale);
    EXPECT_EQ(w.steps.back(), "after-2s");
    EXPECT_EQ(e.routines().count(), 0u);
}

// 0.0001 would need 10 000 s of frames for one game second; 0.01 shows the same stretch.
INSTANTIATE_TEST_SUITE_P(Scales, RoutineUnderScale, ::testing::Values(1.0, 0.5, 0.01));

TEST_F(RoutineTest, PracticallyStoppedAtATinyScaleButRealTimeWaitsIgnoreIt) {
    e.time().set_scale(0.0001);
    w.start_routine("Timed");
    w.start_routine(w.RealTime(), "real");
    // Sixty seconds at this scale are only 0.006 s of game time, far short of Timed's first wait,
    // while the 0.5 s real-time wait is long over.
    world.seconds(60.0);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"begin", "real"}));
}

TEST_F(RoutineTest, ARoutineStoppedByDeactivationNeverResumes) {
    w.start_routine(w.Forever(), "forever");
    world.frames(2);
    EXPECT_EQ(w.steps.size(), 2u);
    // No frame runs between the two switches, so deactivation itself must end the routine;
    // activating the object again does not bring it back.
    o.set_active(false);
    o.set_active(true);
    world.frames(5);
    EXPECT_EQ(w.steps.size(), 2u);
    EXPECT_EQ(e.routines().count(), 0u);
}

TEST_F(RoutineTest, DestroyEndsRoutinesAndAnInactiveObjectCannotStartOne) {
    w.start_routine(w.Forever(), "forever");
    e.destroy(o);
    // Checked before any frame runs: destroying the object ends its routines at once.
    EXPECT_EQ(e.routines().count(), 0u);
    world.frames(3);  // a resumed routine would touch the freed walker (the sanitizer build reports it)

    auto& off = e.create_object("off");
    auto& w2 = off.add_component<Walker>();
    off.set_active(false);
    EXPECT_EQ(w2.start_routine(w2.Forever(), "x"), 0u);
    EXPECT_TRUE(world.log().contains("cannot start"));
}

TEST_F(RoutineTest, StopSelfAndStopAnotherAreSafe) {
    w.start_routine(w.StopsItself(), "self");
    auto& other = e.create_object("other").add_component<Walker>();
    other.start_routine(other.Forever(), "forever");
    w.victim = &other;
    w.start_routine(w.StopsOther(), "stopper");
    world.frames(3);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"self-1", "stopped-other"}));
    // Both routines wake in the same frame, so the victim may tick once before it is stopped, or
    // not at all.
    EXPECT_LE(other.steps.size(), 1u);
    EXPECT_EQ(e.routines().count(), 0u);
}

TEST_F(RoutineTest, StopByNameAndWaitUntil) {
    w.start_routine(w.Gate(), "gate");
    w.start_routine(w.Forever(), "forever");
    w.stop_routine("forever");
    world.frames(3);
    EXPECT_TRUE(w.steps.empty());
    w.gate = true;
    world.frames(1);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"gate"}));
}

TEST_F(RoutineTest, StartGivesAnIdOnlyToARoutineStillRunningAndStopEndsIt) {
    engine::RoutineRunner& runner = e.routines();
    // Routines that end at once, several in a frame, leave their entries until the frame's
    // sweep; the ids handed out around them must still be right.
    EXPECT_EQ(w.start_routine(w.Instant(), "instant"), 0u);
    // This coroutine is suspended at its wait, not finished, yet it stopped itself during the
    // start and so gets no id.
    EXPECT_EQ(w.start_routine(w.StopsItself(), "self"), 0u);
    const engine::RoutineId forever = w.start_routine(w.Forever(), "forever");
    EXPECT_EQ(w.start_routine(w.Instant(), "instant"), 0u);
    const engine::RoutineId timed = w.start_routine(w.Timed(), "timed");
    ASSERT_NE(forever, 0u);
    ASSERT_NE(timed, 0u);
    EXPECT_NE(forever, timed);
    EXPECT_TRUE(runner.is_running(forever));
    // Only the two live routines count, even though the ended ones may still have entries.
    EXPECT_EQ(runner.count(), 2u);
    world.frames(2);
    w.stop_routine(forever);
    EXPECT_FALSE(runner.is_running(forever));
    EXPECT_TRUE(runner.is_running(timed));
    world.frames(1);
    EXPECT_EQ(runner.count(), 1u);
    // One tick for each of the two frames before the stop and none for the third. Timed is still
    // inside its first one-second wait, which leaves it as the single running routine.
    EXPECT_EQ(std::count(w.steps.begin(), w.steps.end(), "tick"), 2);
}

TEST_F(RoutineTest, AThrowingRoutineIsLoggedAndEnds) {
    w.start_routine(w.Throws(), "thrower");
    world.frames(2);
    EXPECT_TRUE(world.log().contains("routine failed"));
    EXPECT_EQ(e.routines().count(), 0u);
}

}  // namespace
