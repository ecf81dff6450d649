// The level scene under load: one logic frame with 10, 100 and 1000 dinosaurs hunting and
// striking the player among patrolling creatures, heap allocations per steady frame, the same hunt over a fixed span of
// game time (how the pack closes in, comparable between builds), the scene's load time, a
// store save of 100 changed keys, headless play of a full 10-dinosaur level and one frame drawn
// offscreen, and the player's shots: shots per second through the whole path and a frame with
// a shotgun volley into a pack of 100. bench/README.md says what each figure means and the targets.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/window/screenshot.h"
#include "dinosaurs/EnemyPlayer.h"
#include "effects/CubemapController.h"
#include "level/GameManager.h"
#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/mouse_look.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/player_controller.h"
#include "weapons/WeaponBehavior.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;
// The logic frames' warm-up ends after half a minute of game time at the latest.
constexpr int kMaxWarmUpFrames = 1800;
constexpr int kLevelScene = 2;
/// The level the hunts play (it has two dinosaurs of its own); the benchmark brings the rest.
constexpr int kHuntLevel = 1;
/// The level whose hunt has 10 dinosaurs.
constexpr int kTenDinosaurLevel = 9;

const app::GameData& game_data() {
    static const app::GameData data(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    return data;
}

/// A store file of its own per engine, so no two benchmarks share its lock.
std::string store_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("dinohunt-level-bench-" + name + ".store")).string();
}

std::unique_ptr<engine::Engine> make_engine(const std::string& store = {}) {
    app::register_all_types();
    engine::EngineConfig config;
    config.prefs_path = store;
    auto e = std::make_unique<engine::Engine>(config);
    for (const app::DataProblem& p : game_data().install(*e))
        std::fprintf(stderr, "level_bench: %s\n", p.text().c_str());
    return e;
}

void press(engine::Engine& e, const char* path) {
    engine::GameObject* o = e.find(path);
    auto* button = o ? o->get_component<engine::Button>() : nullptr;
    if (!button || !button->press()) std::fprintf(stderr, "level_bench: cannot press %s\n", path);
}

/// Loads the level scene on `level` and starts it, as the scripts do.
bool start_level(engine::Engine& e, int level) {
    e.prefs().set_int("Level", level);
    if (!e.scenes().load(kLevelScene)) {
        std::fprintf(stderr, "level_bench: the level scene cannot load: %s\n", e.scenes().last_error().c_str());
        return false;
    }
    e.step(kFrame);
    press(e, "UI/InfoPanel/StartButton");
    e.step(kFrame);
    return true;
}

/// The player, made unkillable so the strikes go on for as long as the benchmark runs.
engine::GameObject* immortal_player(engine::Engine& e) {
    engine::GameObject* player = e.find_with_tag("Player");
    if (!player) return nullptr;
    if (auto* pc = player->get_component<kit::PlayerController>()) pc->max_hit_points = pc->hit_points = 1e30f;
    return player;
}

/// The hunting raptors' brains; a dead one's is gone once its body is removed.
using Pack = std::vector<engine::Ref<kit::NpcBrain>>;

/// `count` raptors on rings of 12 around the player, 3 to 40 m out, all hunting the player; the
/// rings turned by `turn` radians.
Pack spawn_hunters(engine::Engine& e, const engine::GameObject& player, int count, float turn = 0.0f) {
    Pack brains;
    const engine::vec3 centre = player.transform().position();
    for (int i = 0; i < count; ++i) {
        const float angle = turn + static_cast<float>(i % 12) * 0.5236f + static_cast<float>(i / 12) * 0.21f;
        const float radius = 3.0f + std::fmod(static_cast<float>(i / 12) * 1.7f, 37.0f);
        engine::Resources::Pose pose;
        pose.position = centre + engine::vec3(std::cos(angle) * radius, 0.0f, std::sin(angle) * radius);
        engine::GameObject& dino = game_data().instantiate(e, "templates", "dinosaurs/raptor", nullptr, pose);
        if (auto* brain = dino.get_component<kit::NpcBrain>()) {
            brain->hunt_the_player();
            brains.push_back(brain);
        }
    }
    return brains;
}

/// One patrolling walker per ten dinosaurs, each on a square loop of 8 m around its own point
/// of the rings, and one roaming flyer per twenty: the level's creatures that need no brain.
void spawn_patrols(engine::Engine& e, const engine::GameObject& player, int dinosaurs) {
    const engine::vec3 centre = player.transform().position();
    for (int i = 0; i < dinosaurs / 10; ++i) {
        const float angle = static_cast<float>(i) * 2.39996f;
        const float radius = 8.0f + std::fmod(static_cast<float>(i) * 3.1f, 30.0f);
        engine::Resources::Pose pose;
        pose.position = centre + engine::vec3(std::cos(angle) * radius, 1.0f, std::sin(angle) * radius);
        engine::GameObject& walker = game_data().instantiate(e, "templates", "dinosaurs/compy", nullptr, pose);
        auto* patrol = walker.get_component<EnemyPlayer>();
        for (const engine::vec3 corner : {engine::vec3(0.0f), engine::vec3(8.0f, 0.0f, 0.0f), engine::vec3(8.0f, 0.0f, 8.0f),
                                          engine::vec3(0.0f, 0.0f, 8.0f)}) {
            engine::GameObject& point = e.create_object("Waypoint");
            point.transform().set_position(pose.position + corner);
            if (patrol) patrol->waypoint.push_back(&point.transform());
        }
    }
    for (int i = 0; i < dinosaurs / 20; ++i) {
        engine::Resources::Pose pose;
        pose.position = centre + engine::vec3(static_cast<float>(i % 7) * 9.0f, 30.0f, static_cast<float>(i / 7) * 9.0f);
        (void)game_data().instantiate(e, "templates", "dinosaurs/pteranodon", nullptr, pose);
    }
}

/// Counts the strikes that reach the player.
struct StrikeCount {
    long long strikes = 0;
    explicit StrikeCount(engine::GameObject& player) {
        if (auto* pc = player.get_component<kit::PlayerController>()) pc->on_damaged = [this](float) { ++strikes; };
    }
};

/// Pairs of colliders whose bounds overlap in the physics world's broad phase now.
int broad_phase_pairs(engine::Engine& e) {
    auto* world = static_cast<btDiscreteDynamicsWorld*>(e.service<engine::Physics>().native_world_for_benchmark());
    return world->getPairCache()->getNumOverlappingPairs();
}

/// Mean distance from each dinosaur to its nearest fellow (m): how tightly the hunt packs.
double mean_nearest_distance(const Pack& brains) {
    double sum = 0.0;
    int counted = 0;
    for (const kit::NpcBrain* a : brains) {
        if (!a) continue;
        float nearest = std::numeric_limits<float>::max();
        for (const kit::NpcBrain* b : brains)
            if (b && a != b) nearest = std::min(nearest, glm::distance(a->transform().position(), b->transform().position()));
        if (nearest == std::numeric_limits<float>::max()) continue;
        sum += nearest;
        ++counted;
    }
    return counted ? sum / counted : 0.0;
}

/// How many of the brains hunt and how many attack now.
struct PackStates {
    int hunting = 0;
    int attacking = 0;
};
PackStates pack_states(const Pack& brains) {
    PackStates states;
    for (const kit::NpcBrain* b : brains) {
        if (!b) continue;
        states.hunting += b->state() == kit::NpcState::Hunting;
        states.attacking += b->state() == kit::NpcState::Attacking;
    }
    return states;
}

/// A level with N raptors hunting an unkillable player among patrolling creatures.
struct Hunt {
    std::unique_ptr<engine::Engine> e;
    engine::GameObject* player = nullptr;
    Pack brains;

    /// Empty `e` when the level does not start.
    explicit Hunt(int dinosaurs) : e(make_engine()) {
        if (!start_level(*e, kHuntLevel) || !(player = immortal_player(*e))) {
            e.reset();
            return;
        }
        brains = spawn_hunters(*e, *player, dinosaurs);
        spawn_patrols(*e, *player, dinosaurs);
    }

    /// At least ten simulated seconds: the first wave reaches the player, strikes and presses
    /// in (a pack that has not yet reached it allocates nothing and would pass for settled).
    /// Then on until two seconds pass without a heap allocation: buffers and routine pools
    /// have grown to what the pack needs (a big pack keeps bringing more attackers in for a
    /// while). Returns the frames it took.
    int warm_up() {
        int frames = 0;
        auto run = [&](int n) {
            for (int i = 0; i < n; ++i) e->step(kFrame);
            frames += n;
        };
        run(600);
        for (long long before = -1; before != bench::g_allocations.load() && frames < kMaxWarmUpFrames;) {
            before = bench::g_allocations.load();
            run(120);
        }
        return frames;
    }
};

/// Logic of one level frame (every phase but drawing) with N raptors hunting the player.
void level_logic_frame(benchmark::State& state) {
    Hunt hunt(static_cast<int>(state.range(0)));
    if (!hunt.e) return state.SkipWithError("the level does not start");
    engine::Engine* e = hunt.e.get();
    const Pack& brains = hunt.brains;
    const StrikeCount strikes(*hunt.player);
    const int warm_up = hunt.warm_up();
    long long frames = 0;
    const long long allocations_before = bench::g_allocations.load();
    const long long strikes_before = strikes.strikes;
    const int killed_before = GameManager::Killed;
    for (auto _ : state) {
        e->step(kFrame);
        ++frames;
    }
    const int deaths = GameManager::Killed - killed_before;
    const long long allocations = bench::g_allocations.load() - allocations_before;
    const PackStates states = pack_states(brains);
    state.counters["strikes_per_s"] =
        static_cast<double>(strikes.strikes - strikes_before) / (static_cast<double>(frames) * kFrame);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    // Strikes of one raptor on another kill some; a death builds a score pop-up and turns the
    // body into a ragdoll, which allocates. The per-frame figure includes those frames.
    state.counters["deaths_per_s"] = static_cast<double>(deaths) / (static_cast<double>(frames) * kFrame);
    if (deaths > 0) state.counters["allocs_per_death"] = static_cast<double>(allocations) / deaths;
    state.counters["hunting"] = states.hunting;
    state.counters["attacking"] = states.attacking;
    state.counters["pairs"] = broad_phase_pairs(*e);
    state.counters["nearest_m"] = mean_nearest_distance(brains);
    state.counters["warm_up_frames"] = warm_up;
}

/// The frame at 100 and at 1000 raptors measured side by side: the two hunts step in turns,
/// a batch of frames each, so the machine's load falls on both alike. `exponent` is the
/// growth of the frame with the number of raptors: log(t1000 / t100) / log(10); 1 is linear.
void level_growth_100_to_1000(benchmark::State& state) {
    constexpr int kBatch = 10;
    constexpr int kRounds = 60;
    Hunt small(100), large(1000);
    if (!small.e || !large.e) return state.SkipWithError("the level does not start");
    (void)small.warm_up();
    (void)large.warm_up();
    auto batch = [](engine::Engine& e) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) e.step(kFrame);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    double small_wall = 0.0, large_wall = 0.0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            small_wall += batch(*small.e);
            large_wall += batch(*large.e);
        }
        state.SetIterationTime(small_wall + large_wall);
    }
    const double frames = static_cast<double>(kBatch) * kRounds * static_cast<double>(state.iterations());
    state.counters["frame_100_us"] = 1e6 * small_wall / frames;
    state.counters["frame_1000_us"] = 1e6 * large_wall / frames;
    state.counters["exponent"] = std::log10(large_wall / small_wall);
}

/// The same hunt over a fixed span of game time from the spawn, so builds compare at the same
/// moments (level_logic_frame stops after a warm-up and iteration count that vary). A big pack's
/// figures swing from moment to moment (the first wave reaches the player, is pushed back and
/// comes again), so each iteration starts from the rings turned a little further, and the
/// figures are means over all of them, sampled after the first ten seconds, as are the heap
/// allocations per frame. The time is that of the frames alone.
void level_hunt_fixed_span(benchmark::State& state) {
    constexpr int kFrames = 1800;
    constexpr int kSettleFrames = 600;
    constexpr int kSampleEvery = 10;
    constexpr float kTurnPerIteration = 0.1f;
    double nearest = 0.0, attacking = 0.0, hunting = 0.0, total_wall = 0.0;
    long long allocations = 0;
    int samples = 0, iteration = 0;
    for (auto _ : state) {
        auto e = make_engine();
        if (!start_level(*e, kHuntLevel)) return state.SkipWithError("the level does not start");
        engine::GameObject* player = immortal_player(*e);
        if (!player) return state.SkipWithError("no player");
        const Pack brains = spawn_hunters(
            *e, *player, static_cast<int>(state.range(0)), kTurnPerIteration * static_cast<float>(iteration++));
        spawn_patrols(*e, *player, static_cast<int>(state.range(0)));
        double wall = 0.0;
        for (int i = 1; i <= kFrames; ++i) {
            const long long allocations_before = bench::g_allocations.load();
            const auto started = std::chrono::steady_clock::now();
            e->step(kFrame);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            if (i <= kSettleFrames) continue;
            allocations += bench::g_allocations.load() - allocations_before;
            if (i % kSampleEvery != 0) continue;
            nearest += mean_nearest_distance(brains);
            const PackStates now = pack_states(brains);
            attacking += now.attacking;
            hunting += now.hunting;
            ++samples;
        }
        state.SetIterationTime(wall);
        total_wall += wall;
        e.reset();
    }
    const double n = std::max(samples, 1);
    state.counters["nearest_m"] = nearest / n;
    state.counters["attacking"] = attacking / n;
    state.counters["hunting"] = hunting / n;
    state.counters["frame_us"] = 1e6 * total_wall / (static_cast<double>(kFrames) * std::max(iteration, 1));
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / (static_cast<double>(kFrames - kSettleFrames) * std::max(iteration, 1));
}

/// Building the level scene into a fresh engine (navigation mesh, synthesised clips and all).
void level_scene_load(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto e = make_engine();
        e->prefs().set_int("Level", kTenDinosaurLevel);
        state.ResumeTiming();
        if (!e->scenes().load(kLevelScene)) return state.SkipWithError("the level scene cannot load");
        benchmark::DoNotOptimize(e->objects().size());
        // Tearing the world down is not part of a load.
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
}

/// Loading the level scene again into the engine that has loaded it (a new level or a retry):
/// the clips are in the asset library and the navigation mesh is remembered.
void level_scene_reload(benchmark::State& state) {
    auto e = make_engine();
    e->prefs().set_int("Level", kTenDinosaurLevel);
    if (!e->scenes().load(kLevelScene)) return state.SkipWithError("the level scene cannot load");
    for (auto _ : state) {
        if (!e->scenes().load(kLevelScene)) return state.SkipWithError("the level scene cannot load");
        benchmark::DoNotOptimize(e->objects().size());
    }
}

/// `save()` of the store file after 100 keys changed (the store holds those 100 keys).
void store_save_100_changed_keys(benchmark::State& state) {
    const std::string path = store_path("save");
    std::filesystem::remove(path);
    auto e = make_engine(path);
    std::vector<std::string> keys;
    for (int i = 0; i < 100; ++i) keys.push_back("bench_key_" + std::to_string(i));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (int i = 0; i < 100; ++i) e->prefs().set_int(keys[static_cast<std::size_t>(i)], round * 100 + i);
        state.ResumeTiming();
        if (!e->prefs().save()) return state.SkipWithError("the store cannot be saved");
    }
    e.reset();
    std::filesystem::remove(path);
}

/// The player walks a square, three seconds along each side, through the input facility as
/// the keys would move it.
void walk_the_square(kit::InputFacility* input, int frame) {
    constexpr int kSideFrames = 180;
    static constexpr engine::vec2 kSides[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    if (frame % kSideFrames != 0 || !input) return;
    const engine::vec2 side = kSides[(frame / kSideFrames) % 4];
    input->set_move(side.x, side.y);
}

/// Level 9 (10 dinosaurs, as the data has it) played headless from its start for 60
/// simulated seconds, the player (unkillable) standing still or walking a square; reports
/// simulated seconds per wall second, the game seconds that passed and how far the player went.
void headless_ten_dinosaur_level(benchmark::State& state, bool walking) {
    constexpr int kFrames = 3600;
    double walked = 0.0;
    double wall = 0.0;
    double simulated = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto e = make_engine();
        if (!start_level(*e, kTenDinosaurLevel)) return state.SkipWithError("the level does not start");
        // Alive the whole minute: a pack that kills the player fails the level, and a failed
        // level stands almost still (time scale 0.0001), which would pass for fast play.
        if (!immortal_player(*e)) return state.SkipWithError("no player");
        const double t0 = e->time().time();
        state.ResumeTiming();
        engine::GameObject* player = e->find_with_tag("Player");
        const engine::vec3 start = player ? player->transform().position() : engine::vec3(0.0f);
        engine::vec3 last = start;
        // Found before the clock starts: the search walks every object, and the window's input
        // reaches the facility without one.
        kit::InputFacility* input = walking ? e->find_object_of_type<kit::InputFacility>() : nullptr;
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            if (walking) walk_the_square(input, i);
            e->step(kFrame);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        simulated += static_cast<double>(kFrames) * kFrame;
        state.counters["game_seconds"] = e->time().time() - t0;
        if (player) last = player->transform().position();
        walked = glm::distance(engine::vec2(start.x, start.z), engine::vec2(last.x, last.z));
        state.PauseTiming();
        e.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] = simulated / wall;
    // A square walked whole ends near its start; the figure shows the player moved at all.
    state.counters["end_from_start_m"] = walked;
}

/// One frame of the level (10 hunting dinosaurs) drawn offscreen at the engine's screen size.
void level_rendered_frame(benchmark::State& state) {
    auto e = make_engine();
    if (!start_level(*e, kTenDinosaurLevel)) return state.SkipWithError("the level does not start");
    for (int i = 0; i < 60; ++i) e->step(kFrame);
    app::Image8 image;
    std::string error;
    // The first capture makes the GL context and uploads the meshes; it is not a frame.
    if (!app::capture_frame(*e, image, error)) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!app::capture_frame(*e, image, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image);
    }
    state.counters["width"] = image.width;
    state.counters["height"] = image.height;
    e.reset();
    app::release_offscreen_renderer();
}

/// A whole frame of level 9 as the window has it with the jungle's reflection probe (refresh
/// rate Fast: four faces a frame, 128 pixels) beside the player and the ten dinosaurs standing
/// in view: the engine step, which asks for the faces, and the offscreen drawing of the faces,
/// their passes and the view at 1280×720.
void level_rendered_frame_reflections(benchmark::State& state) {
    auto e = make_engine();
    auto& graphics = e->service<engine::Graphics>();
    graphics.set_renders_targets(true);
    if (!start_level(*e, kTenDinosaurLevel)) return state.SkipWithError("the level does not start");
    for (int i = 0; i < 60; ++i) e->step(kFrame);
    const engine::Camera* camera = graphics.main_camera();
    if (!camera) return state.SkipWithError("no main camera");
    const engine::vec3 eye = camera->transform().position();
    engine::vec3 ahead = camera->transform().forward();
    ahead.y = 0.0f;
    ahead = glm::normalize(ahead);
    const engine::vec3 side(ahead.z, 0.0f, -ahead.x);
    int placed = 0;
    for (kit::NpcBrain* brain : e->find_objects_of_type<kit::NpcBrain>()) {
        brain->set_enabled(false);  // they stand where they are put
        const float across = static_cast<float>(placed % 5) - 2.0f;
        const float away = 14.0f + 8.0f * static_cast<float>(placed / 5);
        brain->transform().set_position(engine::vec3(eye.x, 0.0f, eye.z) + ahead * away + side * (across * 4.0f));
        ++placed;
    }
    {
        engine::ObjectBuild build(*e);
        engine::GameObject& probe = build.create("BenchProbe");
        probe.set_layer(30);
        probe.transform().set_position(engine::vec3(eye.x, 1.2f, eye.z) + ahead * 6.0f);
        auto& reflections = probe.add_component<CubemapController>();
        reflections.refreshRate = static_cast<CubemapController::RefreshRate>(state.range(0));
        reflections.cubemapSize = 128;
        reflections.farClip = 120.0f;
        reflections.cullingMask = ~((1 << 30) | (1 << 20));
        reflections.shadowed = true;
        reflections.encodeShader = "cubemap_encode";
        reflections.cubeShader = "cubemap_cube";
        reflections.quadShader = "cubemap_quad";
        reflections.blurShader = "cubemap_blur";
        reflections.shadowShader = "cubemap_shadow";
        build.commit();
    }
    app::Image8 image;
    std::string error;
    e->step(kFrame);
    if (!app::capture_frame(*e, image, error)) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        e->step(kFrame);
        if (!app::capture_frame(*e, image, error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(image);
    }
    state.counters["dinosaurs"] = placed;
    state.counters["requests_per_frame"] = static_cast<double>(graphics.render_requests().size());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    e.reset();
    app::release_offscreen_renderer();
}

/// The machine's yardstick: one engine frame of 10 000 behaviours each counting in its
/// update, as engine_bench's frame/behaviours/10000, which no game change touches. Figures
/// from two machines compare as their ratios to it.
class YardstickTicker : public engine::Behaviour {
public:
    long ticks = 0;
    static void describe(engine::TypeBuilder<YardstickTicker>& t) { t.base<engine::Behaviour>(); }
    void update() override { ++ticks; }
};

void yardstick_behaviours_10000(benchmark::State& state) {
    engine::type_registry().add<YardstickTicker>("BenchYardstickTicker");
    engine::Engine e;
    for (int i = 0; i < 10000; ++i) e.create_object("ticker").add_component<YardstickTicker>();
    for (int i = 0; i < 10; ++i) e.step(kFrame);
    for (auto _ : state) e.step(kFrame);
}

constexpr float kTargetHitPoints = 1e6f;
/// Shots (one a frame) before the shot benchmarks measure: 7 s of game time, longer than the
/// 5 s an ejected shell lies before it goes back to its pool, so the pools hold what a shot a
/// frame keeps alive.
constexpr int kWarmShots = 420;

/// A raptor that stands at `position` with a million hit points: its brain walks and runs at 0
/// and sees and hears nothing.
kit::NpcBrain* standing_target(engine::Engine& e, const engine::vec3& position) {
    engine::Resources::Pose pose;
    pose.position = position;
    engine::GameObject& dino = game_data().instantiate(e, "templates", "dinosaurs/raptor", nullptr, pose);
    auto* brain = dino.get_component<kit::NpcBrain>();
    if (!brain) return nullptr;
    brain->walk_speed = brain->run_speed = 0.0f;
    brain->sight_range = brain->hearing_radius = 0.0f;
    if (brain->damage_receiver) brain->damage_receiver->hit_points = kTargetHitPoints;
    return brain;
}

/// Takes the level's own dinosaurs away: they walk into the line of fire, and a shot that
/// kills one measures the kill (pop-up, ragdoll) instead of the shot.
void clear_level_dinosaurs(engine::Engine& e) {
    for (kit::NpcBrain* b : e.find_objects_of_type<kit::NpcBrain>(true)) e.destroy(b->game_object());
    e.step(kFrame);
}

/// Turns the player's view to `point`, as the script's aim does.
void aim_at(engine::Engine& e, const engine::vec3& point) {
    auto* look = e.find_object_of_type<kit::MouseLook>();
    if (!look) return;
    const engine::vec3 d = point - look->transform().position();
    look->set_view(glm::degrees(std::atan2(d.x, d.z)), glm::degrees(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z))));
}

/// The level's weapon at `path` in hand (the others put away), started and past its readiness.
WeaponBehavior* weapon_in_hand(engine::Engine& e, const char* path) {
    engine::GameObject* chosen = e.find(path);
    if (!chosen) return nullptr;
    for (engine::GameObject* w : e.objects())
        if (w != chosen && w->get_component<WeaponBehavior>()) w->set_active(false);
    chosen->set_active(true);
    for (int i = 0; i < 90; ++i) e.step(kFrame);
    return chosen->get_component<WeaponBehavior>();
}

/// A full magazine and a fire-rate clock that lets the next Fire() shoot at once: the
/// benchmarks shoot more often than the gun's rate allows.
void rearm(WeaponBehavior& w) {
    w.bulletsLeft = w.bulletsPerClip;
    w.lastFireTime = -1e9;
    w.nextFireTime = 0.0;
}

double total_hit_points(const std::vector<kit::NpcBrain*>& brains) {
    double sum = 0.0;
    for (const kit::NpcBrain* b : brains) sum += b->hit_points();
    return sum;
}

/// One rifle shot through the whole path: Fire's checks and sound, the routine, the ray, hit
/// resolution through the body part to the damage receiver (health bar, retaliation), blood
/// from the pool. The diagnostic info lines of a hit are off (the log at warning level), as
/// the measurement is of the shot, not of the log sink.
void level_shot_path(benchmark::State& state) {
    auto e = make_engine();
    if (!start_level(*e, kHuntLevel)) return state.SkipWithError("the level does not start");
    engine::GameObject* player = immortal_player(*e);
    WeaponBehavior* gun = weapon_in_hand(*e, "Player/MainCamera/WeaponPivot/AssaultRifle");
    if (!player || !gun || !gun->mainCamTransform) return state.SkipWithError("no player or rifle");
    const engine::vec3 eye = gun->mainCamTransform->position();
    clear_level_dinosaurs(*e);
    kit::NpcBrain* target = standing_target(*e, eye + engine::vec3(0.0f, -1.0f, 20.0f));
    for (int i = 0; i < 30; ++i) e->step(kFrame);
    aim_at(*e, target->transform().position() + engine::vec3(0.0f, 0.96f, 0.0f));
    e->log().set_min_level(engine::LogLevel::Warning);
    const std::vector<kit::NpcBrain*> brains{target};
    const double before = total_hit_points(brains);
    for (int i = 0; i < kWarmShots; ++i) {  // warm: effect pools and routine frames at their size
        rearm(*gun);
        gun->Fire();
        e->step(kFrame);
    }
    if (!(total_hit_points(brains) < before)) return state.SkipWithError("the shots do not reach the raptor");
    long long allocations = 0;
    long long shots = 0;
    for (auto _ : state) {
        rearm(*gun);
        target->damage_receiver->hit_points = kTargetHitPoints;  // it never dies
        const long long allocations_before = bench::g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        gun->Fire();
        const auto end = std::chrono::steady_clock::now();
        allocations += bench::g_allocations.load() - allocations_before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ++shots;
        // A frame between shots, as in play (it also retires the finished shot routines);
        // not timed.
        e->step(kFrame);
    }
    state.SetItemsProcessed(shots);
    state.counters["allocs_per_shot"] = static_cast<double>(allocations) / static_cast<double>(std::max(shots, 1LL));
    // The pools' sizes at the end show they stopped growing once warm.
    if (auto* pool = kit::ObjectPool::find(*e)) {
        for (const char* n : {"shell", "tracer"}) {
            const int i = pool->index_of(n);
            if (i >= 0) state.counters[std::string("pool_") + n] = static_cast<double>(pool->clone_count(i));
        }
    }
}

/// One frame in which the shotgun fires a volley (eight pellets) into a pack of 100 raptors
/// standing 10 to 28 m ahead in a block of 10 by 10, 2 m apart: the volley, then the whole
/// frame's logic with the pack. Counters: the pellets that landed per volley and heap
/// allocations per frame once warm.
void level_shotgun_volley_frame(benchmark::State& state) {
    auto e = make_engine();
    if (!start_level(*e, kHuntLevel)) return state.SkipWithError("the level does not start");
    engine::GameObject* player = immortal_player(*e);
    WeaponBehavior* shotgun = weapon_in_hand(*e, "Player/MainCamera/WeaponPivot/Shotgun");
    if (!player || !shotgun || !shotgun->mainCamTransform) return state.SkipWithError("no player or shotgun");
    const engine::vec3 eye = shotgun->mainCamTransform->position();
    clear_level_dinosaurs(*e);
    std::vector<kit::NpcBrain*> pack;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
            if (kit::NpcBrain* b = standing_target(
                    *e, eye + engine::vec3(-9.0f + 2.0f * static_cast<float>(column), -1.0f, 10.0f + 2.0f * static_cast<float>(row))))
                pack.push_back(b);
    for (int i = 0; i < 60; ++i) e->step(kFrame);
    aim_at(*e, eye + engine::vec3(0.0f, -0.1f, 14.0f));
    e->log().set_min_level(engine::LogLevel::Warning);
    for (int i = 0; i < kWarmShots; ++i) {
        rearm(*shotgun);
        shotgun->Fire();
        e->step(kFrame);
    }
    for (kit::NpcBrain* b : pack) b->damage_receiver->hit_points = kTargetHitPoints;
    const double hit_points_before = total_hit_points(pack);
    long long frames = 0;
    long long volley_allocations = 0;
    // Counted within each iteration: the benchmark library allocates as its loop starts and ends.
    long long frame_allocations = 0;
    for (auto _ : state) {
        rearm(*shotgun);
        const long long volley_before = bench::g_allocations.load();
        shotgun->Fire();
        volley_allocations += bench::g_allocations.load() - volley_before;
        e->step(kFrame);
        frame_allocations += bench::g_allocations.load() - volley_before;
        ++frames;
    }
    state.counters["allocs_per_volley"] =
        static_cast<double>(volley_allocations) / static_cast<double>(std::max(frames, 1LL));
    const double taken = hit_points_before - total_hit_points(pack);
    const double per_pellet = static_cast<double>(shotgun->damage) * 1.15;
    state.counters["pellets_landed"] = taken / per_pellet / static_cast<double>(std::max(frames, 1LL));
    state.counters["allocs_per_frame"] =
        static_cast<double>(frame_allocations) / static_cast<double>(std::max(frames, 1LL));
    state.counters["pack"] = static_cast<double>(pack.size());
}

}  // namespace

BENCHMARK(yardstick_behaviours_10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(level_logic_frame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(level_growth_100_to_1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(level_hunt_fixed_span)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();
BENCHMARK(level_scene_load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(level_scene_reload)->Unit(benchmark::kMillisecond);
BENCHMARK(store_save_100_changed_keys)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(headless_ten_dinosaur_level, standing, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(headless_ten_dinosaur_level, walking, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(level_rendered_frame)->Unit(benchmark::kMillisecond);
// Faces a frame: 4 is the refresh rate Fast; 1 (Slow) shows what one face costs.
BENCHMARK(level_rendered_frame_reflections)->Arg(4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(level_shot_path)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(level_shotgun_volley_frame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
