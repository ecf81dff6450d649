/*
 * Prepares and drives a run in a fixed order: plan settles the options, prepare sets up the store
 * before the first scene, and start builds the driver once that scene is loaded. Data gathered for
 * a recording is filled in across all three. Start moves the replay or recording out, so it may be
 * called only once. The headless loop then alternates driver and engine until something ends the
 * run.
 */
#include "app/autoplay/driven_run.h"

#include <algorithm>
#include <climits>

#include "app/autoplay/autoplay_session.h"
#include "app/autoplay/replay_session.h"
#include "app/autoplay/state_checksum.h"

namespace app {

namespace {

constexpr int kLevelScene = 2;
constexpr long kDemoFrames = 600;
constexpr const char* kLevelKey = "Level";
constexpr const char* kUnlockedKey = "UnlockLevels";

// Writes each value back with the type it was saved as. Keys absent from the recorded store are
// left as they are.
void restore_store(engine::Engine& world, const StoreContents& store) {
    auto& prefs = world.prefs();
    for (const auto& [key, value] : store) {
        if (const int* i = std::get_if<int>(&value)) prefs.set_int(key, *i);
        else if (const float* f = std::get_if<float>(&value)) prefs.set_float(key, *f);
        else prefs.set_string(key, std::get<std::string>(value));
    }
}

}  // namespace

std::optional<DrivenRun> DrivenRun::plan(const Options& options, std::string& error) {
    DrivenRun run;
    run.options_ = options;
    // A replay takes precedence: this branch returns before the autoplay and record options are
    // looked at.
    if (!options.replay_path.empty()) {
        run.replay_ = read_replay(options.replay_path, error);
        if (!run.replay_) return std::nullopt;
        Options& o = run.options_;
        o.seed = run.replay_->seed;
        o.ads_fill = run.replay_->ads_fill;
        o.ads_latency = run.replay_->ads_latency;
        run.first_level_ = run.replay_->first_level;
        run.last_level_ = run.replay_->last_level;
        // The recorded store is the one to play on, never the player's.
        o.prefs_path.clear();
        run.demo_ = run.replay_->demo;
        return run;
    }
    run.demo_ = !options.autoplay;
    if (!options.record_path.empty()) {
        Replay start;
        start.data_fingerprint = data_fingerprint(options.data_dir);
        // The same default of 1 that start gives the bot, so the recording names the seed really
        // used.
        start.seed = options.seed.value_or(1);
        start.demo = run.demo_;
        const sdk::AdConfig ads = ad_config_of(options, false);
        start.ads_fill = ads.fill;
        start.ads_latency = ads.latency;
        run.recording_ = std::move(start);
    }
    return run;
}

void DrivenRun::prepare(engine::Engine& world) {
    if (replay_) {
        // Different data only earns a warning; the replay still runs.
        if (replay_->data_fingerprint != data_fingerprint(options_.data_dir))
            std::fprintf(stderr, "dinohunt: the replay was recorded with other data than %s; it may diverge\n",
                         options_.data_dir.c_str());
        restore_store(world, replay_->store);
        return;
    }
    // Without --levels the bot plays on from the highest level open; a run over later levels
    // starts as a player who has come that far.
    const int unlocked = world.prefs().get_int(kUnlockedKey, 0);
    // The cap keeps the first level in range: a stored 10 becomes 9.
    first_level_ = options_.levels ? options_.levels->first : std::min(unlocked, kLastLevel);
    last_level_ = options_.levels ? options_.levels->second : kLastLevel;
    // Only ever raises the stored value, so a player who is further on loses nothing.
    if (!demo_ && unlocked < first_level_) world.prefs().set_int(kUnlockedKey, first_level_);
    if (recording_) {
        // Taken after the unlock above, so a replay starts from the store the bot really played
        // on.
        recording_->store = store_contents(world);
        recording_->first_level = first_level_;
        recording_->last_level = last_level_;
    }
}

std::unique_ptr<FrameDriver> DrivenRun::start(engine::Engine& world, std::FILE* out) {
    // If the level scene is absent or does not load, the demo goes on from the current scene with
    // the levels prepare chose.
    if (demo_ && world.scenes().has_scene(kLevelScene) && world.scenes().load(kLevelScene)) {
        // The level scene plays the level the store names, as the level map left it.
        const int level = world.prefs().get_int(kLevelKey, 0);
        std::fprintf(out, "dinohunt: the demo plays level %d (store key \"%s\" = %d)\n", level + 1, kLevelKey, level);
        // Stored levels count from 0, so a stored 3 is printed as level 4 while the recording
        // keeps 3.
        first_level_ = last_level_ = level;
        if (recording_) recording_->first_level = recording_->last_level = level;
    }
    // The optional stays engaged after its content is moved out, so frame_limit still recognises a
    // replay.
    if (replay_) return std::make_unique<ReplaySession>(std::move(*replay_), out);
    BotSettings bot;
    bot.first_level = first_level_;
    bot.last_level = last_level_;
    bot.seed = options_.seed.value_or(1);
    bot.pause_after = options_.autoplay_pause;
    std::unique_ptr<ReplayRecorder> recorder;
    if (recording_) recorder = std::make_unique<ReplayRecorder>(options_.record_path, std::move(*recording_));
    return std::make_unique<AutoplaySession>(bot, demo_, std::move(recorder), out);
}

long DrivenRun::frame_limit() const {
    if (options_.frames) return *options_.frames;
    // A plain demo stops after 600 frames, 10 s at 1/60 s each. A replayed demo has no such cap,
    // as its driver decides when it is finished.
    return demo_ && !replay_ ? kDemoFrames : LONG_MAX;
}

long drive_headless(engine::Engine& world, FrameDriver& driver, long frame_limit) {
    long ran = 0;
    // A scene that fails to load mid-run ends it: never go on in an empty world.
    for (; ran < frame_limit && !driver.finished() && !world.quit_requested() && world.scenes().last_error().empty();
         ++ran) {
        // The step uses the time the driver returns, which need not be the default offered to it.
        world.step(driver.before_step(world, FrameInput::kDefaultFrameTime));
        driver.after_step(world);
    }
    return ran;
}

}  // namespace app
