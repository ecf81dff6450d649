/*
 * Checks the pool that supplies memory for coroutine frames, first alone and then under running
 * routines. Alone, frames of chosen sizes are taken and given back while the counters for frames
 * made, idle and held are compared. Under routines, a component starts coroutines that fill their
 * locals with a pattern, check it after each wait and note the address of those locals, so a
 * shared record shows both frame reuse and overwritten memory. The routine tests use the one pool
 * returned by RoutineFramePool::frames(), so they compare counts before and after instead of
 * expecting fixed totals.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/flow/internal/routine_frame_pool.h"
#include "support/test_world.h"

namespace {

using engine::Routine;
using engine::RoutineFramePool;

// ---- The pool itself ------------------------------------------------------------------

struct SizePair {
    std::size_t first, second;
    bool same_class;
};

class FrameSizeClasses : public ::testing::TestWithParam<SizePair> {};

// Gives a frame of the first size back and takes one of the second. In the same class the
// identical address returns and one frame was made in total; otherwise the idle frame is left
// alone and a second one is made.
TEST_P(FrameSizeClasses, AFrameGivenBackServesTheNextTakeOfItsClassOnly) {
    const auto [first, second, same_class] = GetParam();
    RoutineFramePool pool;
    void* a = pool.take(first);
    pool.give_back(a, first);
    EXPECT_EQ(pool.idle(), 1u);
    void* b = pool.take(second);
    EXPECT_EQ(a == b, same_class);
    pool.give_back(b, second);
    EXPECT_EQ(pool.made(), same_class ? 1u : 2u);
}

constexpr std::size_t kLargest = RoutineFramePool::kLargestPooled;

// The pairs fit classes 64 bytes wide: 100 and 128 both lie in 65 to 128, while 64 and 65 fall on
// either side of a boundary. The last pair spans the top class from end to end.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameSizeClasses,
                         ::testing::Values(SizePair{100, 128, true}, SizePair{1, 64, true}, SizePair{64, 65, false},
                                           SizePair{300, 100, false}, SizePair{kLargest, kLargest - 63, true}));

TEST(RoutineFramePool, FramesAboveTheLargestClassGoBackToTheHeap) {
    RoutineFramePool pool;
    const std::size_t big = kLargest + 1;
    void* frame = pool.take(big);
    static_cast<char*>(frame)[big - 1] = 1;  // the whole size is usable (the sanitizer build checks)
    pool.give_back(frame, big);
    EXPECT_EQ(pool.idle(), 0u);
    // Frames this big pass the pool by, so they count neither as idle nor as made.
    EXPECT_EQ(pool.made(), 0u);
}

TEST(RoutineFramePool, FramesAliveAtOnceAreDistinctAndAllComeBack) {
    RoutineFramePool pool;
    std::vector<void*> alive;
    for (int i = 0; i < 100; ++i) alive.push_back(pool.take(200));
    // A set drops duplicates, so equal sizes prove that no address was handed out twice.
    EXPECT_EQ(std::set<void*>(alive.begin(), alive.end()).size(), alive.size());
    for (void* f : alive) pool.give_back(f, 200);
    EXPECT_EQ(pool.idle(), 100u);
    for (int i = 0; i < 100; ++i) alive[static_cast<std::size_t>(i)] = pool.take(200);
    EXPECT_EQ(pool.made(), 100u) << "a warm pool makes no new frames";
    for (void* f : alive) pool.give_back(f, 200);
}

TEST(RoutineFramePool, AReservedPeakOfFramesIsServedWithoutMakingMore) {
    RoutineFramePool pool;
    pool.reserve(200, 5);
    EXPECT_EQ(pool.made(), 5u);
    EXPECT_EQ(pool.idle(), 5u);
    // 200 and 250 share a class, and 300 falls in a higher one that has nothing reserved.
    EXPECT_EQ(pool.held(250), 5u) << "the reserve is for the whole size class";
    EXPECT_EQ(pool.held(300), 0u);
    std::vector<void*> alive;
    for (int i = 0; i < 5; ++i) alive.push_back(pool.take(200));
    EXPECT_EQ(pool.made(), 5u);
    // The reserve counts frames held, taken or not: asking again for fewer or as many makes
    // none, one past the peak makes one.
    pool.reserve(200, 5);
    pool.reserve(250, 3);
    EXPECT_EQ(pool.made(), 5u);
    alive.push_back(pool.take(200));
    // All five reserved frames are out at this point, so the sixth take has to make one.
    EXPECT_EQ(pool.made(), 6u);
    pool.reserve(kLargest + 1, 4);
    EXPECT_EQ(pool.made(), 6u) << "frames above the largest class are not pooled";
    for (void* f : alive) pool.give_back(f, 200);
    EXPECT_EQ(pool.idle(), 6u);
    // This is the size asked for by the last take, not rounded up to its class, and the reserve
    // calls since then haven't changed it.
    EXPECT_EQ(pool.last_taken(), 200u);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(RoutineFramePoolDeathTest, TheSanitizerBuildReportsAFrameUsedPastItsSizeOrAfterItWasGivenBack) {
    RoutineFramePool pool;
    // The volatile read keeps the compiler from dropping an access whose result is unused.
    auto read = [](void* frame, std::size_t at) { return static_cast<volatile char*>(frame)[at]; };
    void* frame = pool.take(100);
    read(frame, 99);
    // Byte 100 still lies inside the block of its size class, so it is caught because the pool
    // poisons the part beyond the requested size.
    EXPECT_DEATH(read(frame, 100), "use-after-poison");
    pool.give_back(frame, 100);
    EXPECT_DEATH(read(frame, 0), "use-after-poison");
    // Taken again, it is whole once more.
    frame = pool.take(120);
    // 120 is in the same class as 100, so bytes that were poisoned before must be readable up to
    // the new size.
    read(frame, 119);
    pool.give_back(frame, 120);
}
#endif

#ifndef NDEBUG
TEST(RoutineFramePoolDeathTest, AnotherThreadIsRefused) {
    RoutineFramePool pool;
    pool.give_back(pool.take(64), 64);  // this thread owns the pool now
    // EXPECT_DEATH runs the statement in a child process, so the abort there doesn't end the test
    // run.
    EXPECT_DEATH(std::thread([&pool] { pool.give_back(pool.take(64), 64); }).join(), "main thread");
}
#endif

// ---- Routines on the pool -------------------------------------------------------------

/// What the routines of a test saw: where each frame was and whether its locals held.
struct Record {
    std::vector<const void*> frames;
    int corrupted = 0;
    int finished = 0;
};

class Keeper : public engine::Behaviour {
public:
    // Must be set before a routine starts, since the routine writes to it without a check;
    // keeper() does so.
    Record* record = nullptr;

    static void describe(engine::TypeBuilder<Keeper>& t) { t.base<engine::Behaviour>(); }

    /// Fills `Bytes` of locals with a pattern of its own and checks it after every wait; the
    /// address of the locals identifies the routine's frame.
    template <std::size_t Bytes>
    Routine keeps(std::uint8_t seed, int waits) {
        // These locals are used after a co_await, so they have to live in the coroutine frame, and
        // their address can stand for it.
        std::array<std::uint8_t, Bytes> local;
        // The sum wraps at 256, so seed 250 at index 10 stores 4; the check below casts the same
        // way.
        for (std::size_t i = 0; i < Bytes; ++i) local[i] = static_cast<std::uint8_t>(seed + i);
        // Noted before the first wait, so the address is on record as soon as the body has begun.
        record->frames.push_back(local.data());
        for (int w = 0; w < waits; ++w) {
            co_await engine::next_frame();
            for (std::size_t i = 0; i < Bytes; ++i)
                if (local[i] != static_cast<std::uint8_t>(seed + i)) {
                    // Leaving the loop here counts a damaged frame at most once per wait, not once
                    // per byte.
                    ++record->corrupted;
                    break;
                }
        }
        ++record->finished;
    }
};

class PooledRoutines : public ::testing::Test {
protected:
    PooledRoutines() { engine::type_registry().add<Keeper>("Keeper"); }

    Keeper& keeper(const std::string& name) {
        Keeper& k = e.create_object(name).add_component<Keeper>();
        k.record = &record;
        return k;
    }

    /// Starts routines of three frame sizes (the last above the largest class) that end after
    /// 1 to 12 frames, `per_frame` a frame for `frames` frames.
    void churn(Keeper& k, int frames, int per_frame) {
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < per_frame; ++i) {
                // Neighbouring routines get different seeds, so one writing over another's locals
                // shows up. The value wraps: frame 30 with 9 a frame starts at 270, stored as 14.
                const auto seed = static_cast<std::uint8_t>(f * per_frame + i);
                // Mixes the lifetimes so that frames come back in another order than they were
                // taken: f = 5 and i = 8 give 1 + 13 % 12 = 2 waits.
                const int waits = 1 + (f + i) % 12;
                switch (i % 3) {
                    case 0: k.start_routine(k.keeps<16>(seed, waits), "small"); break;
                    case 1: k.start_routine(k.keeps<700>(seed, waits), "medium"); break;
                    // The locals alone fill the largest class, and the coroutine's own state comes
                    // on top, so this frame goes to the heap.
                    default: k.start_routine(k.keeps<kLargest>(seed, waits), "large"); break;
                }
            }
            world.frames(1);
        }
        // The longest routine waits 12 frames, so 13 more let the last ones finish and give their
        // frames back.
        world.frames(13);
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    RoutineFramePool& pool = RoutineFramePool::frames();
    Record record;
};

enum class Ending { Finishes, StoppedMidWait, OwnerDestroyedMidWait };

class AnEndedRoutine : public PooledRoutines, public ::testing::WithParamInterface<Ending> {};

TEST_P(AnEndedRoutine, HandsItsFrameToTheNextRoutine) {
    Keeper& first = keeper("first");
    Keeper& next = keeper("next");
    // One wait is over within the two frames run below; 1000 waits leave the routine suspended
    // when it is stopped or its owner destroyed.
    first.start_routine(first.keeps<32>(1, GetParam() == Ending::Finishes ? 1 : 1000), "held");
    // Measured while the routine holds its frame, so its end must raise the count by exactly one.
    const std::size_t idle_while_held = pool.idle();
    world.frames(2);
    switch (GetParam()) {
        case Ending::Finishes: EXPECT_EQ(record.finished, 1); break;
        case Ending::StoppedMidWait: first.stop_routine("held"); break;
        case Ending::OwnerDestroyedMidWait: e.destroy(first.game_object()); break;
    }
    // No frame is run between the ending and this check: stopping a routine or destroying its
    // owner must release the frame at once, not at the end of the frame.
    EXPECT_EQ(e.routines().count(), 0u);
    EXPECT_EQ(pool.idle(), idle_while_held + 1);
    next.start_routine(next.keeps<32>(2, 1), "reuses");
    // The second address is there before another frame runs, because starting a routine runs its
    // body up to the first wait.
    ASSERT_EQ(record.frames.size(), 2u);
    // Both routines come from the same template instance, so their frames have the same size and
    // layout, and equal addresses of the locals mean the same frame.
    EXPECT_EQ(record.frames[1], record.frames[0]);
    world.frames(2);
    EXPECT_EQ(record.corrupted, 0);
}

INSTANTIATE_TEST_SUITE_P(Endings, AnEndedRoutine,
                         ::testing::Values(Ending::Finishes, Ending::StoppedMidWait, Ending::OwnerDestroyedMidWait),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             switch (info.param) {
                                 case Ending::Finishes: return "Finishes";
                                 case Ending::StoppedMidWait: return "StoppedMidWait";
                                 case Ending::OwnerDestroyedMidWait: return "OwnerDestroyedMidWait";
                             }
                             return "";
                         });

TEST_F(PooledRoutines, RoutinesAliveAtOnceKeepTheirLocalsWhileOthersStartAndEnd) {
    Keeper& k = keeper("k");
    churn(k, 40, 9);
    EXPECT_EQ(record.finished, 40 * 9);
    EXPECT_EQ(record.corrupted, 0);
    // Up to 12 frames' worth were alive together, so frames were both shared out and reused.
    const std::set<const void*> distinct(record.frames.begin(), record.frames.end());
    // The bound is 9 * 12 / 3 = 36 addresses, well below the 360 routines started, which the next
    // check needs in order to show reuse.
    EXPECT_GT(distinct.size(), 9u * 12u / 3u);
    EXPECT_LT(distinct.size(), record.frames.size());
}

TEST_F(PooledRoutines, AWarmPoolMakesNoFramesForTheSameWork) {
    Keeper& k = keeper("k");
    // The first run warms the pool up to its peak and ends with its routines finished. The second
    // repeats the same sizes and waits, so neither the made nor the idle count may move.
    churn(k, 20, 9);
    const std::size_t made = pool.made();
    const std::size_t idle = pool.idle();
    churn(k, 20, 9);
    EXPECT_EQ(pool.made(), made);
    EXPECT_EQ(pool.idle(), idle);
    EXPECT_EQ(record.corrupted, 0);
}

}  // namespace
