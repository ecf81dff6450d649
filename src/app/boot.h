#pragma once

#include <memory>

#include "app/command_line.h"
#include "platform/engine.h"

namespace app {

/// The start-up both front ends share. Each step prints why it fails to standard error.

/// Catches the stop signals, starts the engine of one run with its store open and `console`
/// attached. Null, with `status` set to 2, when the store is refused (another game holds it)
/// or cannot be used (a folder, a place that cannot be written): a run never plays on a
/// store that saves nothing.
[[nodiscard]] std::unique_ptr<engine::Engine> open_world(const Options& options,
                                                         std::shared_ptr<engine::LogSink> console, int& status);

/// Registers the game's types, installs the data folder and loads the first scene (build
/// index 0). False when the data has any problem or the scene does not build: a data
/// problem is fatal to a run, and a run never goes on in an empty world.
[[nodiscard]] bool load_first_scene(engine::Engine& world, const Options& options);

}  // namespace app
