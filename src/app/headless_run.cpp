#include "app/headless_run.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/game_data.h"
#include "app/game_types.h"
#include "platform/engine.h"

namespace app {

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr long kDefaultFrames = 600;

std::string prefs_path_for(const Options& options) {
    return options.prefs_path.empty() ? engine::Prefs::default_path() : options.prefs_path;
}

}  // namespace

int run_headless(const Options& options) {
    engine::EngineConfig config;
    config.seed = options.seed.value_or(1);
    config.prefs_path = prefs_path_for(options);
    engine::Engine world(config);
    world.log().add_sink(std::make_shared<engine::ConsoleSink>());
    world.log().set_min_level(engine::LogLevel::Warning);
    if (world.prefs_open_result() == engine::OpenResult::Refused) {
        std::fprintf(stderr, "dinohunt: the store %s is in use by another running game\n", config.prefs_path.c_str());
        return 2;
    }

    register_all_types();
    const GameData data(options.data_dir);
    for (const DataProblem& p : data.install(world)) std::fprintf(stderr, "dinohunt: %s\n", p.text().c_str());
    // Without the game's scenes (a bare data folder) the engine still runs, on an empty scene.
    if (!world.scenes().has_scene(0)) world.scenes().register_scene(0, "empty", [](engine::Engine&) {});
    if (!world.scenes().load(0)) {
        std::fprintf(stderr, "dinohunt: cannot load the first scene:\n%s\n", world.scenes().last_error().c_str());
        return 2;
    }

    const long frames = options.frames.value_or(kDefaultFrames);
    const auto started = std::chrono::steady_clock::now();
    long ran = 0;
    for (; ran < frames && !world.quit_requested(); ++ran) world.step(kFrameSeconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("dinohunt: headless, %ld frames, %.2f s game time, scene \"%s\", %zu objects, %.3f s wall\n", ran,
                world.time().time(), world.scenes().active_name().c_str(), world.objects().size(), wall);
    return 0;
}

}  // namespace app
