#pragma once

#include "app/command_line.h"

namespace app {

/// Runs the game without a window for the frames asked (600 by default) at 60 frames a
/// second of game time, as fast as the machine allows, and prints a one-line summary.
/// Returns the process exit status.
int run_headless(const Options& options);

}  // namespace app
