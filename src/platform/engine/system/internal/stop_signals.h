#pragma once

namespace engine {

/// Makes SIGTERM, SIGINT and SIGHUP only note that they came, so the run can end at the end
/// of its frame with the store saved (Engine::step quits on one). Call once, at start-up,
/// from the main thread.
void catch_stop_signals();

/// Gives SIGTERM, SIGINT and SIGHUP back their default action (the process ends at once),
/// for a wait that no frame ends, such as a blocking message box, and that has nothing left
/// to save. A signal noted before stays noted. Main thread.
void release_stop_signals();

/// The stop signal caught since catch_stop_signals (the first one, if several came), or 0.
/// Any thread.
[[nodiscard]] int caught_stop_signal();

}  // namespace engine
