#include "app/boot.h"

#include <cstdio>

#include "app/data/game_data.h"
#include "app/data/game_types.h"

namespace app {

std::unique_ptr<engine::Engine> open_world(const Options& options, std::shared_ptr<engine::LogSink> console,
                                           int& status) {
    engine::catch_stop_signals();
    engine::EngineConfig config;
    config.seed = options.seed.value_or(1);
    config.prefs_path = options.prefs_path.empty() ? engine::Prefs::default_path() : options.prefs_path;
    auto world = std::make_unique<engine::Engine>(config);
    world->log().add_sink(std::move(console));
    switch (world->prefs_open_result()) {
    case engine::OpenResult::Opened:
    case engine::OpenResult::Recovered: return world;
    case engine::OpenResult::Refused:
        std::fprintf(stderr, "dinohunt: the store %s is in use by another running game\n", config.prefs_path.c_str());
        break;
    case engine::OpenResult::Failed:
        std::fprintf(stderr, "dinohunt: cannot use the store %s (the log above says why)\n",
                     config.prefs_path.empty() ? "(no path: set HOME or pass --prefs)" : config.prefs_path.c_str());
        break;
    }
    status = 2;
    return nullptr;
}

bool load_first_scene(engine::Engine& world, const Options& options) {
    register_all_types();
    const GameData data(options.data_dir);
    const std::vector<DataProblem> problems = data.install(world);
    for (const DataProblem& p : problems) std::fprintf(stderr, "dinohunt: %s\n", p.text().c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "dinohunt: %zu data problem%s in %s; --check-data lists them all\n", problems.size(),
                     problems.size() == 1 ? "" : "s", options.data_dir.c_str());
        return false;
    }
    if (!world.scenes().has_scene(0)) {
        std::fprintf(stderr, "dinohunt: no scene in %s/scenes has build index 0\n", options.data_dir.c_str());
        return false;
    }
    if (!world.scenes().load(0)) {
        std::fprintf(stderr, "dinohunt: cannot load the first scene:\n%s\n", world.scenes().last_error().c_str());
        return false;
    }
    return true;
}

}  // namespace app
