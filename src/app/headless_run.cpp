#include "app/headless_run.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/autoplay/driven_run.h"
#include "app/boot.h"
#include "platform/engine.h"

namespace app {

namespace {

/// Plays the script; returns its exit status and the frames it stepped.
std::pair<int, long> play_script(engine::Engine& world, const Options& options, const HeadlessHooks& hooks,
                                 Trace* trace) {
    ScriptRunner runner(world, trace);
    if (hooks.hit) runner.set_hit_handler(hooks.hit);
    if (hooks.screenshot) runner.set_screenshot_handler(hooks.screenshot);
    const ScriptResult result = runner.run_file(options.script_path);
    if (result.outcome != ScriptOutcome::Passed)
        std::fprintf(stderr, "dinohunt: %s%s\n", result.outcome == ScriptOutcome::Error ? "script error: " : "failed: ",
                     result.message.c_str());
    return {result.exit_status(), result.frames};
}

/// Standard output may be the trace; the run's own lines then go to standard error.
std::FILE* summary_stream(const Options& options) { return options.trace_path == "-" ? stderr : stdout; }

/// A scene asked for by name plays as it is, for `--frames` (default 10 s of game time).
long play_named_scene(engine::Engine& world, const Options& options) {
    constexpr long kDefaultFrames = 600;
    const long frames = options.frames.value_or(kDefaultFrames);
    long ran = 0;
    // A scene that fails to load mid-run ends it: never go on in an empty world.
    for (; ran < frames && !world.quit_requested() && world.scenes().last_error().empty(); ++ran)
        world.step(1.0 / 60.0);
    return ran;
}

}  // namespace

int run_headless(const Options& options, const HeadlessHooks& hooks) {
    // Without a script or a scene by name the game plays itself: the demo, the autoplay or a
    // replay.
    std::optional<DrivenRun> driven;
    if (options.script_path.empty() && options.scene.empty()) {
        std::string error;
        driven = DrivenRun::plan(options, error);
        if (!driven) {
            std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
            return 2;
        }
    }
    const auto prepare = [&driven, &options](engine::Engine& world) {
        // A picture of the last frame shows render targets only when they are drawn every frame.
        world.service<engine::Graphics>().set_renders_targets(!options.screenshot_path.empty());
        if (driven) driven->prepare(world);
    };
    std::optional<Boot> game = boot(driven ? driven->options() : options, FrontEnd::Headless, nullptr, prepare);
    if (!game) return 2;
    engine::Engine& world = *game->engine;
    Trace* trace = game->trace.get();
    int status = 0;

    const auto started = std::chrono::steady_clock::now();
    long ran = 0;
    if (!options.script_path.empty()) std::tie(status, ran) = play_script(world, options, hooks, trace);
    else if (!driven) ran = play_named_scene(world, options);
    else {
        std::unique_ptr<FrameDriver> driver = driven->start(world, summary_stream(options));
        ran = drive_headless(world, *driver, driven->frame_limit());
        status = driver->finish(world, summary_stream(options));
    }
    if (!world.scenes().last_error().empty()) {
        std::fprintf(stderr, "dinohunt: scene \"%s\" failed to load: %s\n", world.scenes().active_name().c_str(),
                     world.scenes().last_error().c_str());
        status = 2;
    }
    if (const int signal = engine::caught_stop_signal()) {
        std::fprintf(stderr, "dinohunt: stopped by signal %d at the end of a frame; the store was saved\n", signal);
        status = 128 + signal;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.screenshot_path.empty()) {
        // The last frame, drawn offscreen.
        std::string error;
        if (!hooks.screenshot) error = "screenshots need the window front end";
        else if (hooks.screenshot(world, options.screenshot_path, error)) error.clear();
        else if (error.empty()) error = "the screenshot failed";
        if (!error.empty()) {
            std::fprintf(stderr, "dinohunt: cannot save %s: %s\n", options.screenshot_path.c_str(), error.c_str());
            status = 2;
        }
    }

    std::FILE* out = summary_stream(options);
    std::fprintf(out, "dinohunt: headless, %ld frames, %.2f s game time, scene \"%s\", %zu objects, %.3f s wall%s\n", ran,
                 world.time().time(), world.scenes().active_name().c_str(), world.objects().size(), wall,
                 options.script_path.empty() ? "" : status == 0 ? ", script passed" : status == 1 ? ", script failed"
                                                                                        : ", script error");
    return status;
}

}  // namespace app
