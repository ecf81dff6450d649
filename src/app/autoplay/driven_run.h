#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/autoplay/frame_driver.h"
#include "app/autoplay/replay_file.h"
#include "app/command_line.h"

namespace app {

/// A run that the bot or a replay plays, planned before the game starts: the options it runs
/// with (a replay's own seed and settings), the store it starts from, and its driver.
class DrivenRun {
public:
    /// The game's last level (store key "Level" value).
    static constexpr int kLastLevel = 9;

    /// Without a script: `--replay FILE`, `--autoplay`, or the headless demo. Nothing, with
    /// `error` filled, when the replay cannot be read (a missing, foreign, damaged or cut
    /// file; the run then exits 2).
    [[nodiscard]] static std::optional<DrivenRun> plan(const Options& options, std::string& error);

    [[nodiscard]] const Options& options() const { return options_; }
    /// Before the first scene: a replay's store, or a bot's levels unlocked up to its first;
    /// a recording notes the store it starts from.
    void prepare(engine::Engine& world);
    /// After the first scene has loaded: the demo goes straight to its level. Lines go to `out`.
    [[nodiscard]] std::unique_ptr<FrameDriver> start(engine::Engine& world, std::FILE* out);
    /// Frames the run may step at most.
    [[nodiscard]] long frame_limit() const;

private:
    Options options_;
    std::optional<Replay> replay_;
    /// What the recording starts from, when `--record` asked for one.
    std::optional<Replay> recording_;
    bool demo_ = false;
    /// The levels the bot plays (store key "Level" values).
    int first_level_ = 0;
    int last_level_ = kLastLevel;
};

/// Steps `driver` headless at 1/60 s a frame until it finishes, the frames run out, the game
/// quits or a scene fails; returns the frames stepped.
long drive_headless(engine::Engine& world, FrameDriver& driver, long frame_limit);

}  // namespace app
