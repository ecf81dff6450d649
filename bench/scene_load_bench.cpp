// Load time of a generated scene of 5000 objects and 20 000 components, through the data layer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/core/json.h"
#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "platform/engine.h"

namespace {

// A component with data and no behaviour of its own, so a load measures creating it and filling
// its fields. They cover an integer, a float, a vector and a reference to another object's
// component.
class Part : public engine::Behaviour {
public:
    int hit_points = 100;
    float speed = 1.0f;
    engine::vec3 offset{0.0f};
    engine::Ref<Part> next;
    // These names have to match the keys that `parts` writes under "fields".
    static void describe(engine::TypeBuilder<Part>& t) {
        t.base<engine::Behaviour>();
        t.field("hit_points", &Part::hit_points).field("speed", &Part::speed);
        t.field("offset", &Part::offset).field("next", &Part::next);
    }
};

// Four components for object i of group g, differing in speed (0, 0.5, 1 and 1.5) and in the
// middle of `offset`. All four share one `next`.
engine::Json parts(int i, int g, const std::string& next) {
    engine::Json components = engine::Json::array();
    for (int c = 0; c < 4; ++c)
        components.push_back({{"type", "BenchPart"},
                              {"fields", {{"hit_points", i}, {"speed", 0.5 * c}, {"offset", {i, c, g}}, {"next", next}}}});
    return components;
}

/// 50 groups of 100 objects, each object with 4 components and a reference to another.
std::string write_scene(const std::filesystem::path& dir) {
    engine::Json objects = engine::Json::array();
    // The group object counts as one of its 100, with 99 children below it. The children's
    // references form a ring: O0 names O1, and O98 wraps round to O0.
    for (int g = 0; g < 50; ++g) {
        engine::Json children = engine::Json::array();
        const std::string group = "G" + std::to_string(g);
        for (int i = 0; i < 99; ++i)
            children.push_back({{"name", "O" + std::to_string(i)},
                                {"position", {i, 0, g}},
                                {"components", parts(i, g, "@" + group + "/O" + std::to_string((i + 1) % 99))}});
        objects.push_back({{"name", group}, {"components", parts(0, g, "@" + group + "/O0")}, {"children", children}});
    }
    std::filesystem::create_directories(dir / "scenes");
    const auto file = dir / "scenes" / "generated.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything loads it.
    std::ofstream(file) << engine::Json{{"name", "generated"}, {"build_index", 0}, {"objects", objects}}.dump();
    return file.string();
}

void generated_scene_load(benchmark::State& state) {
    app::register_all_types();
    // Has to come before the load, as the scene file refers to the component by this name.
    engine::type_registry().add<Part>("BenchPart");
    const auto dir = std::filesystem::temp_directory_path() / "dinohunt-scene-bench";
    const std::string file = write_scene(dir);
    const app::GameData data(dir.string());
    for (auto _ : state) {
        state.PauseTiming();
        // A new engine for each iteration, created with the clock paused, so loads do not pile up
        // in one world.
        auto world = std::make_unique<engine::Engine>();
        state.ResumeTiming();
        data.build_scene(*world, file);
        benchmark::DoNotOptimize(world->objects().size());
        // Tearing the world down is not part of a load.
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    // Worked out by hand from the loops in `write_scene` and `parts`; change them together.
    state.counters["objects"] = 50 * 100;
    state.counters["components"] = 50 * 100 * 4;
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(generated_scene_load)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
