/*
 * Brings a game from parsed options to a loaded first scene, or gives up. boot settles the store
 * path, builds the engine with its ad and service settings, opens the trace, runs the caller's
 * hook and then loads the scenes. The trace and the hook have to come before the first load, or
 * they would miss it. A failure at any step returns nothing, and the half-built Boot then takes
 * down its trace, engine and temporary store in that order.
 */
#include "app/boot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/service_settings.h"
#include "ads/AdsManager.h"
#include "platform/sdk.h"

namespace app {

namespace {

/// Where start-up tells why it stopped: standard error, and the window's own message.
class Complaints {
public:
    // The string may be null; otherwise it is borrowed and must outlive this object.
    explicit Complaints(std::string* copy) : copy_(copy) {}
    void say(const std::string& line) {
        std::fprintf(stderr, "dinohunt: %s\n", line.c_str());
        // Appended, so several lines add up and whatever the caller's string already held stays in
        // front.
        if (copy_) *copy_ += line + "\n";
    }

private:
    std::string* copy_;
};

// Filters for the console alone: Info lines are dropped here, while other sinks on the same log
// are unaffected.
class WarningsToConsole final : public engine::LogSink {
public:
    void write(const engine::LogLine& line) override {
        if (line.level != engine::LogLevel::Info) console_.write(line);
    }

private:
    engine::ConsoleSink console_;
};

// A recovered store is as good as an opened one here; Refused and Failed each tell their reason
// before they stop the run.
bool store_usable(const engine::Engine& world, const std::string& path, Complaints& out) {
    switch (world.prefs_open_result()) {
    case engine::OpenResult::Opened:
    case engine::OpenResult::Recovered: return true;
    case engine::OpenResult::Refused:
        out.say("the store " + path + " is in use by another running game");
        return false;
    case engine::OpenResult::Failed:
        out.say("cannot use the store " + (path.empty() ? std::string("(no path: set HOME or pass --prefs)") : path) +
                " (the log above says why)");
        return false;
    }
    // Reached only by a value outside the enumerators, which counts as unusable.
    return false;
}

// A run never plays on a store that saves nothing.
std::unique_ptr<engine::Engine> make_engine(const Options& options, FrontEnd front_end, const std::string& store,
                                            Complaints& out) {
    engine::catch_stop_signals();
    engine::EngineConfig config;
    config.seed = options.seed.value_or(1);
    config.prefs_path = store;
    auto world = std::make_unique<engine::Engine>(config);
    world->log().add_sink(std::make_shared<WarningsToConsole>());
    if (!store_usable(*world, config.prefs_path, out)) return nullptr;
    world->service<sdk::AdNetworks>().configure(ad_config_of(options, front_end == FrontEnd::Window && !plays_itself(options)));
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
bool load_first_scene(engine::Engine& world, const Options& options, Complaints& out) {
    register_all_types();
    const GameData data(options.data_dir);
    const std::vector<DataProblem> problems = data.install(world);
    // Each problem gets its own line before the closing count, so one failed start shows all that
    // install returned.
    for (const DataProblem& p : problems) out.say(p.text());
    if (!problems.empty()) {
        out.say(std::to_string(problems.size()) + " data problem" + (problems.size() == 1 ? "" : "s") + " in " +
                options.data_dir + "; --check-data lists them all");
        return false;
    }
    // Asked before loading, so that a missing start scene gets its own message, apart from one
    // that exists but fails to load.
    if (!world.scenes().has_scene(0)) {
        out.say("no scene in " + options.data_dir + "/scenes has build index 0");
        return false;
    }
    if (world.scenes().load(0)) return true;
    out.say("cannot load the first scene:\n" + world.scenes().last_error());
    return false;
}

bool load_named_scene(engine::Engine& world, const std::string& name, Complaints& out) {
    // A negative index means that no scene has this name.
    if (world.scenes().build_index_of(name) < 0) {
        out.say("--scene: no scene is named \"" + name + "\" in the data's scenes");
        return false;
    }
    if (!world.scenes().load(name)) {
        out.say("cannot load the scene \"" + name + "\":\n" + world.scenes().last_error());
        return false;
    }
    // The first scene asked for the start-up splash ad, which greets a player opening the
    // game; a scene started by name is shown as it is, so the splash goes unshown.
    if (AdsManager* ads = AdsManager::Instance(world)) ads->SP_HideAdmobInterstitial();
    return true;
}

}  // namespace

// A replay path alone is enough; the autoplay flag need not be set.
bool plays_itself(const Options& options) { return options.autoplay || !options.replay_path.empty(); }

std::unique_ptr<TemporaryStore> TemporaryStore::create(std::string& error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder for the run's store: " + ec.message() + "; pass --prefs PATH";
        return nullptr;
    }
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and afterwards it holds the folder's real name.
    std::string pattern = (base / "dinohunt-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder in " + base.string() + " for the run's store: " + std::strerror(errno) +
                "; pass --prefs PATH";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TemporaryStore>(new TemporaryStore(pattern));
}

TemporaryStore::~TemporaryStore() {
    // A destructor must not throw, so a failed removal lands in ec and is dropped, which can leave
    // the folder behind.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::optional<Boot> boot(const Options& options, FrontEnd front_end, std::string* why,
                         const std::function<void(engine::Engine&)>& prepare) {
    Complaints out(why);
    Boot started;
    std::string store = options.prefs_path;
    // A path given with --prefs wins in every case. Without one, a headless or self-playing run
    // gets a temporary folder, and only a window played by a person falls through to the default
    // path below.
    if (store.empty() && (front_end == FrontEnd::Headless || plays_itself(options))) {
        std::string error;
        started.temporary_store = TemporaryStore::create(error);
        if (!started.temporary_store) {
            out.say(error);
            return std::nullopt;
        }
        store = started.temporary_store->path();
    }
    // An empty default is not caught here; store_usable has its own wording for a store without a
    // path.
    if (store.empty()) store = engine::Prefs::default_path();
    started.engine = make_engine(options, front_end, store, out);
    if (!started.engine) return std::nullopt;
    if (!options.trace_path.empty()) {
        // Before the first scene, so its load is traced.
        std::string error;
        started.trace = Trace::open(*started.engine, options.trace_path, error);
        if (!started.trace) {
            out.say(error);
            return std::nullopt;
        }
    }
    // An empty std::function tests false, so a caller without a hook can leave the argument out.
    if (prepare) prepare(*started.engine);
    if (!load_first_scene(*started.engine, options, out)) return std::nullopt;
    // The named scene loads after the first scene, not instead of it, so the scene with build
    // index 0 must load even when --scene is given.
    if (!options.scene.empty() && !load_named_scene(*started.engine, options.scene, out)) return std::nullopt;
    return started;
}

}  // namespace app
