#pragma once

#include <memory>
#include <optional>

#include "app/command_line.h"
#include "app/script/trace.h"
#include "platform/engine.h"

namespace app {

/// A started game: the engine on its first scene, and its trace when `--trace` asked for
/// one. Members go in reverse order, so the trace leaves before the engine it listens to.
struct Boot {
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<Trace> trace;
};

/// The one start-up of every front end: the engine with the store and seed of `options`,
/// the stop signals caught, a console sink for warnings and errors (every line still
/// reaches the trace and the log capture), the trace, the game's types and data, and the
/// first scene loaded. Nothing, with the reason printed to standard error, when the store
/// is in use by another game or cannot be used, the trace cannot be written, the data has
/// any problem or the first scene cannot load; the caller then exits with status 2.
/// Which front end starts: the window lets full-screen ads wait for the player's close.
enum class FrontEnd { Headless, Window };

[[nodiscard]] std::optional<Boot> boot(const Options& options, FrontEnd front_end);

}  // namespace app
