#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/script/trace.h"
#include "platform/engine.h"

namespace app {

/// A folder for one run's store, removed with everything in it when the run ends.
class TemporaryStore {
public:
    /// Null with `error` filled when no folder can be made.
    [[nodiscard]] static std::unique_ptr<TemporaryStore> create(std::string& error);
    ~TemporaryStore();
    TemporaryStore(const TemporaryStore&) = delete;
    TemporaryStore& operator=(const TemporaryStore&) = delete;
    [[nodiscard]] std::string path() const { return (folder_ / "prefs.db").string(); }

private:
    explicit TemporaryStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

/// A started game: the engine on its first scene, and its trace when `--trace` asked for
/// one. Members go in reverse order, so the trace leaves before the engine it listens to.
struct Boot {
    /// A headless run without `--prefs` plays on a store of its own, removed at the end, so
    /// it neither reads nor changes the player's progress. First, so it goes last.
    std::unique_ptr<TemporaryStore> temporary_store;
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<Trace> trace;
};

/// The game plays itself: the autoplay or a replay.
[[nodiscard]] bool plays_itself(const Options& options);

/// The one start-up of every front end: the engine with the store and seed of `options`,
/// the stop signals caught, a console sink for warnings and errors (every line still
/// reaches the trace and the log capture), the trace, the game's types and data, and the
/// first scene loaded. Nothing, with the reason printed to standard error, when the store
/// is in use by another game or cannot be used, the trace cannot be written, the data has
/// any problem or the first scene cannot load; the caller then exits with status 2.
/// Which front end starts: the window lets full-screen ads wait for the player's close.
enum class FrontEnd { Headless, Window };

/// `why`, when given, receives the lines printed about a failure too (the window shows them).
/// `prepare`, when given, runs on the new engine before the first scene loads (the window
/// reports its graphics device there; a replay sets its store).
/// A run that plays itself (--autoplay, --replay) plays on a store of its own, as a headless
/// one does, and full-screen ads end without waiting for a close.
[[nodiscard]] std::optional<Boot> boot(const Options& options, FrontEnd front_end, std::string* why = nullptr,
                                       const std::function<void(engine::Engine&)>& prepare = {});

}  // namespace app
