// Cost of one engine frame under load, and heap allocations per steady-state frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "alloc_counter.h"
#include "platform/engine.h"

namespace {

// Each benchmark measures one kind of per-frame work on its own. The registered cases at the end
// pass a load and an object count to the frame function, which has a world built and warmed up
// before the timed loop steps it at a fixed 1/60 s. The components here supply the work: plain
// updates, calls made by name, and routines that sleep, resume or restart. Allocations come from
// the program-wide counter, read before and after the loop.
class Ticker : public engine::Behaviour {
public:
    long ticks = 0;
    static void describe(engine::TypeBuilder<Ticker>& t) {
        t.base<engine::Behaviour>();
        // The string must match the one make_world passes to invoke and invoke_repeating, which
        // name the method instead of pointing to it.
        t.op("Tick", &Ticker::Tick);
    }
    void update() override { ++ticks; }
    void Tick() { ++ticks; }
    // A billion seconds outlasts any run, so the routine stays suspended and the frame bears only
    // the cost of keeping it waiting.
    engine::Routine Sleep() { co_await engine::wait_seconds(1e9); }
    engine::Routine EveryFrame() {
        for (;;) co_await engine::next_frame();
    }
};

/// Starts a routine every frame that ends in the next one, as a brain entering its attack does.
class Restarter : public engine::Behaviour {
public:
    static void describe(engine::TypeBuilder<Restarter>& t) { t.base<engine::Behaviour>(); }
    void update() override { start_routine(Blink(), "blink"); }
    engine::Routine Blink() { co_await engine::next_frame(); }
};

enum class Load {
    Behaviours,
    DelayedCalls,
    WaitingRoutines,
    RoutinesResumingEveryFrame,
    RoutinesStartingAndEndingEveryFrame,
    RepeatingCallsEveryFrame
};

std::unique_ptr<engine::Engine> make_world(Load load, int count) {
    engine::type_registry().add<Ticker>("BenchTicker");
    engine::type_registry().add<Restarter>("BenchRestarter");
    auto world = std::make_unique<engine::Engine>();
    for (int i = 0; i < count; ++i) {
        engine::GameObject& o = world->create_object("ticker");
        auto& t = o.add_component<Ticker>();
        // Only the measured kind of work is live; the rest of the components sleep.
        if (load != Load::Behaviours) t.set_enabled(false);
        switch (load) {
            case Load::Behaviours: break;
            case Load::DelayedCalls: t.invoke("Tick", 1e9); break;
            case Load::WaitingRoutines: t.start_routine(t.Sleep(), "sleep"); break;
            case Load::RoutinesResumingEveryFrame: t.start_routine(t.EveryFrame(), "tick"); break;
            // The restarting component joins the disabled ticker on the same object, so this load
            // holds two components per object.
            case Load::RoutinesStartingAndEndingEveryFrame: o.add_component<Restarter>(); break;
            case Load::RepeatingCallsEveryFrame: t.invoke_repeating("Tick", 0.0, 0.0); break;
        }
    }
    // Warm up: first starts, vectors at their steady capacity.
    for (int i = 0; i < 10; ++i) world->step(1.0 / 60.0);
    return world;
}

void frame(benchmark::State& state, Load load) {
    auto world = make_world(load, static_cast<int>(state.range(0)));
    long long frames = 0;
    // Read after the world is built and warmed up, so setup allocations stay out of the per-frame
    // figure.
    const long long allocations_before = bench::g_allocations.load();
    for (auto _ : state) {
        world->step(1.0 / 60.0);
        ++frames;
    }
    const long long allocations = bench::g_allocations.load() - allocations_before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // Rate and invert together give elapsed time divided by items handled, in seconds: 10000 items
    // over 600 frames in 0.3 s is 0.3 / 6000000 = 5e-8, or 50 ns.
    state.counters["per_item_ns"] = benchmark::Counter(static_cast<double>(state.range(0)) * frames,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(frame, behaviours, Load::Behaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, pending_delayed_calls, Load::DelayedCalls)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, waiting_routines, Load::WaitingRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, routines_resuming_each_frame, Load::RoutinesResumingEveryFrame)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, routines_starting_and_ending_each_frame, Load::RoutinesStartingAndEndingEveryFrame)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(frame, repeating_calls_each_frame, Load::RepeatingCallsEveryFrame)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
