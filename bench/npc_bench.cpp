// The kit's NPC brains alone under load: N brains around the player, each with a body
// collider, hunting by sight (a ray per look), no navigation agent, animator or moving body,
// so the frame is the brains' own work. Reports the mean frame, the 95th percentile frame
// (where brains that look in the same frame pile up) and heap allocations per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "alloc_counter.h"
#include "app/data/game_types.h"
#include "platform/engine.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/npc_brain.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kPlayerLayer = 11;
constexpr int kBodyLayer = 13;

void make_ground(engine::Engine& e) {
    auto& ground = e.create_object("Ground");
    ground.transform().set_position({0.0f, -0.5f, 0.0f});
    ground.add_component<engine::BoxCollider>().size = {200.0f, 1.0f, 200.0f};
}

void make_player(engine::Engine& e) {
    auto& player = e.create_object("Player");
    player.set_tag("Player");
    player.set_layer(kPlayerLayer);
    player.transform().set_position({0.0f, 0.9f, 0.0f});
    player.add_component<engine::BoxCollider>().size = {0.8f, 1.8f, 0.8f};
}

/// `count` NPCs on rings of 12, 5 to 29 m out, facing the player.
void make_watchers(engine::Engine& e, int count) {
    for (int i = 0; i < count; ++i) {
        const float angle = static_cast<float>(i % 12) * 0.5236f + static_cast<float>(i / 12) * 0.21f;
        const float radius = 5.0f + std::fmod(static_cast<float>(i / 12) * 1.3f, 24.0f);
        auto& npc = e.create_object("Npc");
        npc.transform().set_position({std::cos(angle) * radius, 0.0f, std::sin(angle) * radius});
        npc.transform().look_at({0.0f, 0.0f, 0.0f});
        auto& body = e.create_object("Body", &npc.transform());
        body.set_layer(kBodyLayer);
        body.transform().set_local_position({0.0f, 1.0f, 0.0f});
        body.add_component<engine::BoxCollider>().size = {0.7f, 0.6f, 1.4f};
        auto& brain = npc.add_component<kit::NpcBrain>();
        brain.sight_range = 30.0f;
    }
}

/// The frame time that 95 % of the frames stay under: brains that look in the same frame make
/// a slow frame in every perception period (one in 12 here), which this catches and the mean
/// hides.
double frame_time_p95(std::vector<double> frame_seconds) {
    if (frame_seconds.empty()) return 0.0;
    auto at = frame_seconds.begin() + static_cast<std::ptrdiff_t>(frame_seconds.size() * 95 / 100);
    std::nth_element(frame_seconds.begin(), at, frame_seconds.end());
    return *at;
}

/// One frame of N brains watching and hunting the player by sight.
void npc_brains_by_sight(benchmark::State& state) {
    app::register_all_types();
    auto e = std::make_unique<engine::Engine>();
    make_ground(*e);
    make_player(*e);
    make_watchers(*e, static_cast<int>(state.range(0)));
    // One second: every brain has looked several times and the buffers are at capacity.
    for (int i = 0; i < 60; ++i) e->step(kFrame);
    std::vector<double> frame_seconds;
    frame_seconds.reserve(static_cast<std::size_t>(state.max_iterations));
    const long long allocations_before = bench::g_allocations.load();
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        e->step(kFrame);
        frame_seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    const long long allocations = bench::g_allocations.load() - allocations_before;
    const auto frames = static_cast<double>(frame_seconds.size());
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["p95_frame_us"] = frame_time_p95(frame_seconds) * 1e6;
    state.counters["per_brain_ns"] = benchmark::Counter(static_cast<double>(state.range(0)) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(npc_brains_by_sight)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
