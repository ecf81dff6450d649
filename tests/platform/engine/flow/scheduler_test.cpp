/*
 * Checks delayed and repeating calls that a component requests by operation name. Counter records
 * what ran, and each test requests calls, steps the world, then compares the records with what
 * is_invoking and the scheduler's pending count report. Delays are in game time, so a test that
 * changes the time scale must convert them to the unscaled seconds it steps. Calls run during
 * frames, never inside invoke itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/test_world.h"

namespace {

class Counter : public engine::Behaviour {
public:
    std::vector<double> calls;  // game time of each call
    int other = 0;
    static void describe(engine::TypeBuilder<Counter>& t) {
        t.base<engine::Behaviour>();
        t.op("Tick", &Counter::Tick);
        t.op("Other", &Counter::Other);
        t.op("StopAll", &Counter::StopAll);
        // Registered although it takes an argument, so its refusal comes from the parameter and
        // not from an unknown name.
        t.op("WithArg", &Counter::WithArg);
    }
    void Tick() { calls.push_back(engine().time().time()); }
    void Other() { ++other; }
    // Without a name this drops every pending call of the component, including a repeat that is
    // due again later.
    void StopAll() { cancel_invoke(); }
    void WithArg(int) {}
};

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() { engine::type_registry().add<Counter>("SchedulerCounter"); }
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::GameObject& o = e.create_object("o");
    Counter& c = o.add_component<Counter>();
};

// The delay is in game seconds; delay / scale gives the unscaled seconds it takes.
struct ScaleCase {
    double scale;
    double delay;
};

class DelayedCallUnderScale : public SchedulerTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DelayedCallUnderScale, RunsOnceItsGameTimeHasPassed) {
    const auto [scale, delay] = GetParam();
    e.time().set_scale(scale);
    c.invoke("Tick", delay);
    // Just short of the delay in game time: not yet.
    const double unscaled_needed = delay / scale;
    // With scale 0.5 and delay 3.0 the call needs 6 s unscaled. This steps 5.88 s, or 2.94 s of
    // game time; the later step adds 0.24 s and two frames, which passes 3.0 even when the due
    // time falls between frames.
    world.seconds(unscaled_needed * 0.98);
    EXPECT_TRUE(c.calls.empty());
    EXPECT_TRUE(c.is_invoking("Tick"));
    world.seconds(unscaled_needed * 0.04 + 2 * test::TestWorld::kFrame);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_GE(c.calls[0], delay - 1e-9);
    EXPECT_FALSE(c.is_invoking());
}

// The smallest scale is paired with a tiny delay, so it needs 0.0004 / 0.0001 = 4 s of frames.
// Test names use the index because gtest allows no decimal point in them.
INSTANTIATE_TEST_SUITE_P(Scales, DelayedCallUnderScale,
                         ::testing::Values(ScaleCase{1.0, 3.0}, ScaleCase{0.5, 3.0}, ScaleCase{0.0001, 0.0004}),
                         [](const auto& info) { return "scale_" + std::to_string(info.index); });

TEST_F(SchedulerTest, RepeatingCallsFollowTheFirstDelayThenThePeriod) {
    c.invoke_repeating("Tick", 0.09, 0.2);
    world.seconds(1.0);
    // 0.09, 0.29, 0.49, 0.69, 0.89
    ASSERT_EQ(c.calls.size(), 5u);
    // A call records the time of the frame that runs it, which can be up to a frame after it was
    // due, hence the tolerance.
    EXPECT_NEAR(c.calls[0], 0.1, 0.02);
    EXPECT_NEAR(c.calls[4] - c.calls[0], 0.8, 0.02);
    e.time().set_scale(0.5);
    // The next calls are due at 1.09 and 1.29; game time ends near 1.4, before the one at 1.49.
    world.seconds(0.8);  // 0.4 s of game time: two more
    EXPECT_EQ(c.calls.size(), 7u);
}

TEST_F(SchedulerTest, ACallCanCancelEverythingOfItsComponentIncludingItsOwnRepeat) {
    c.invoke_repeating("Tick", 0.1, 0.1);
    // Falls between the repeats due at 0.3 and 0.4, so exactly three ticks come first.
    c.invoke("StopAll", 0.35);
    world.seconds(1.0);
    EXPECT_EQ(c.calls.size(), 3u);
    EXPECT_FALSE(c.is_invoking());

    // A zero period repeats once a frame and is still cancelled by a call due in the same pass.
    c.calls.clear();
    c.invoke_repeating("Tick", 0.0, 0.0);
    world.frames(5);
    EXPECT_EQ(c.calls.size(), 5u);
    // In the next frame the repeat still ticks once, the sixth call, before StopAll removes it;
    // the two frames after that add nothing.
    c.invoke("StopAll", 0.0);
    world.frames(3);
    EXPECT_EQ(c.calls.size(), 6u);
    EXPECT_FALSE(c.is_invoking());
    EXPECT_EQ(e.scheduler().pending_count(), 0u);
}

TEST_F(SchedulerTest, CancelByNameLeavesTheOthers) {
    c.invoke("Tick", 0.1);
    c.invoke("Other", 0.1);
    c.cancel_invoke("Tick");
    EXPECT_FALSE(c.is_invoking("Tick"));
    EXPECT_TRUE(c.is_invoking("Other"));
    world.seconds(0.5);
    EXPECT_TRUE(c.calls.empty());
    EXPECT_EQ(c.other, 1);
}

TEST_F(SchedulerTest, ZeroDelayRunsInTheNextFrameAndDueCallsRunInDueThenRequestOrder) {
    struct Order : engine::Behaviour {
        std::vector<char> seen;
        static void describe(engine::TypeBuilder<Order>& t) {
            t.op("A", &Order::A);
            t.op("B", &Order::B);
            t.op("C", &Order::C);
        }
        void A() { seen.push_back('A'); }
        void B() { seen.push_back('B'); }
        void C() { seen.push_back('C'); }
    };
    engine::type_registry().add<Order>("SchedulerOrder");
    auto& order = o.add_component<Order>();
    // C is requested first but due last. B and A are due together and requested against
    // alphabetical order, so neither sorting by name nor plain request order would pass.
    order.invoke("C", 0.05);
    order.invoke("B", 0.0);
    order.invoke("A", 0.0);
    EXPECT_TRUE(order.seen.empty());
    world.frames(1);
    EXPECT_EQ(order.seen, (std::vector<char>{'B', 'A'}));
    world.frames(3);
    EXPECT_EQ(order.seen, (std::vector<char>{'B', 'A', 'C'}));
}

TEST_F(SchedulerTest, CallsRunOnDisabledOrInactiveTargetsButNotOnDestroyedOnes) {
    c.invoke("Tick", 0.1);
    c.set_enabled(false);
    world.seconds(0.2);
    EXPECT_EQ(c.calls.size(), 1u);

    // Here the object is inactive before the call is requested, whereas above the component was
    // disabled while its call was already pending.
    o.set_active(false);
    c.invoke("Tick", 0.1);
    world.seconds(0.2);
    EXPECT_EQ(c.calls.size(), 2u);

    c.invoke("Tick", 0.1);
    e.destroy(o);
    // The component is last read here, before another frame runs; afterwards only the scheduler is
    // asked.
    EXPECT_FALSE(c.is_invoking());
    world.seconds(0.2);
    EXPECT_EQ(e.scheduler().pending_count(), 0u);
}

TEST_F(SchedulerTest, UnknownOperationsAndOperationsWithArgumentsAreRefused) {
    c.invoke("Nope", 0.1);
    c.invoke("WithArg", 0.1);
    EXPECT_FALSE(c.is_invoking());
    // The type is registered as "SchedulerCounter", and the text looked for also matches the end
    // of that longer name.
    EXPECT_TRUE(world.log().contains("Counter has no operation \"Nope\""));
    EXPECT_TRUE(world.log().contains("\"WithArg\" without arguments"));
}

}  // namespace
