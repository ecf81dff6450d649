#include "app/boot.h"

#include <cstdio>
#include <string>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "platform/sdk.h"

namespace app {

namespace {

class WarningsToConsole final : public engine::LogSink {
public:
    void write(const engine::LogLine& line) override {
        if (line.level != engine::LogLevel::Info) console_.write(line);
    }

private:
    engine::ConsoleSink console_;
};

std::unique_ptr<engine::Engine> make_engine(const Options& options, FrontEnd front_end) {
    engine::EngineConfig config;
    config.seed = options.seed.value_or(1);
    config.prefs_path = options.prefs_path.empty() ? engine::Prefs::default_path() : options.prefs_path;
    auto world = std::make_unique<engine::Engine>(config);
    world->log().add_sink(std::make_shared<WarningsToConsole>());
    if (world->prefs_open_result() == engine::OpenResult::Refused) {
        std::fprintf(stderr, "dinohunt: the store %s is in use by another running game\n", config.prefs_path.c_str());
        return nullptr;
    }
    world->service<sdk::AdNetworks>().configure(ad_config_of(options, front_end == FrontEnd::Window));
    return world;
}

bool load_first_scene(engine::Engine& world, const Options& options) {
    register_all_types();
    const GameData data(options.data_dir);
    for (const DataProblem& p : data.install(world)) std::fprintf(stderr, "dinohunt: %s\n", p.text().c_str());
    // Without the game's scenes (a bare data folder) the engine still runs, on an empty scene.
    if (!world.scenes().has_scene(0)) world.scenes().register_scene(0, "empty", [](engine::Engine&) {});
    if (world.scenes().load(0)) return true;
    std::fprintf(stderr, "dinohunt: cannot load the first scene:\n%s\n", world.scenes().last_error().c_str());
    return false;
}

}  // namespace

std::optional<Boot> boot(const Options& options, FrontEnd front_end) {
    Boot started;
    started.engine = make_engine(options, front_end);
    if (!started.engine) return std::nullopt;
    if (!options.trace_path.empty()) {
        // Before the first scene, so its load is traced.
        std::string error;
        started.trace = Trace::open(*started.engine, options.trace_path, error);
        if (!started.trace) {
            std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
            return std::nullopt;
        }
    }
    if (!load_first_scene(*started.engine, options)) return std::nullopt;
    return started;
}

}  // namespace app
