#pragma once

#include <functional>

#include "app/command_line.h"
#include "app/script/script_runner.h"

namespace app {

/// What the game and the front ends lend a headless run; each may be left empty.
struct HeadlessHooks {
    /// Deals `hit` commands (the dinosaurs' body parts).
    HitHandler hit;
    /// Saves `screenshot` commands (the window front end's offscreen renderer).
    ScreenshotHandler screenshot;
};

/// Without a script the game plays itself without a window at 60 frames a second of game
/// time, as fast as the machine allows, and prints a one-line summary: the demo (when the data
/// holds the level scene, build index 2, it loads after the first scene and the autoplay bot
/// plays the level the store names for the frames asked, 600 by default), the autoplay
/// (`--autoplay`, exit 0 only when every level was won) or a replay (`--replay`, exit 0 when it
/// ends as recorded, 1 when it diverges, 2 when the file is no whole replay).
/// With `--script`: loads the first scene, plays the script (see ScriptRunner) and prints
/// the failure, if any, and the summary; the exit status is the script's (0, 1 or 2).
/// `--trace` writes the JSON Lines trace either way. Returns the process exit status; 2
/// when the store is refused, the trace cannot be written or the first scene cannot load.
int run_headless(const Options& options, const HeadlessHooks& hooks = {});

}  // namespace app
