#include "app/boot.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/service_settings.h"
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

bool store_usable(const engine::Engine& world, const std::string& path) {
    switch (world.prefs_open_result()) {
    case engine::OpenResult::Opened:
    case engine::OpenResult::Recovered: return true;
    case engine::OpenResult::Refused:
        std::fprintf(stderr, "dinohunt: the store %s is in use by another running game\n", path.c_str());
        return false;
    case engine::OpenResult::Failed:
        std::fprintf(stderr, "dinohunt: cannot use the store %s (the log above says why)\n",
                     path.empty() ? "(no path: set HOME or pass --prefs)" : path.c_str());
        return false;
    }
    return false;
}

// A run never plays on a store that saves nothing.
std::unique_ptr<engine::Engine> make_engine(const Options& options, FrontEnd front_end) {
    engine::catch_stop_signals();
    engine::EngineConfig config;
    config.seed = options.seed.value_or(1);
    config.prefs_path = options.prefs_path.empty() ? engine::Prefs::default_path() : options.prefs_path;
    auto world = std::make_unique<engine::Engine>(config);
    world->log().add_sink(std::make_shared<WarningsToConsole>());
    if (!store_usable(*world, config.prefs_path)) return nullptr;
    world->service<sdk::AdNetworks>().configure(ad_config_of(options, front_end == FrontEnd::Window));
    std::string error;
    const std::optional<ServiceSettings> services = read_service_settings(options, error);
    if (!services) {
        std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
        return nullptr;
    }
    configure_services(*world, *services);
    return world;
}

// A data problem is fatal to a run, and a run never goes on in an empty world.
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
