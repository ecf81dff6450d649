#pragma once

#include <optional>

#include "app/command_line.h"

namespace app {

/// Whether `dinohunt` should open a window: not asked to run headless or to play the demo,
/// and a window system is there.
[[nodiscard]] bool wants_window(const Options& options);

/// Plays the game in a window from the loading scene until the player quits (or for
/// `--frames N`, then saves `--screenshot FILE`): input into the engine, one engine step per
/// displayed frame, the scene and UI drawn, audio mixed. Quitting saves the store. Returns
/// the exit status, or nothing when no window could be opened (the caller may run headless).
[[nodiscard]] std::optional<int> run_window(const Options& options);

}  // namespace app
