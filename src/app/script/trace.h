#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace app {

/// The run's trace: JSON Lines, one record a line, each with `frame`, `time` (game
/// seconds), `unscaled` (unscaled seconds) and `kind`, then the record's own details.
///
/// Kinds: "log" (every log line: `level`, `text`), "scene" (every completed load:
/// `build_index`, `name`), "pref" (every store write: `op`, `key`, `type`,
/// `value`), "script" (script commands and the result), "dump" (an object's dump), and
/// for the SDK stand-ins "event" and "ad". Lines are flushed as written, so a crash loses
/// nothing. Main thread only.
class Trace {
public:
    /// Writes to `out`, which is not owned and must outlive the trace. Adds a log sink to
    /// `engine` and listens for scene loads; call before the first scene loads.
    Trace(engine::Engine& engine, std::ostream& out);
    /// Removes the log sink; the scene listener falls silent.
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    /// Opens the trace file at `path` ("-" is standard output). Returns null, with `error`
    /// naming the file, when it cannot be written.
    [[nodiscard]] static std::unique_ptr<Trace> open(engine::Engine& engine, const std::string& path,
                                                     std::string& error);

    /// Writes one record of `kind`; the members of `details` (an object) follow the common
    /// ones. Any phase.
    void record(std::string_view kind, const nlohmann::json& details = nlohmann::json::object());

    /// A store write: `op` is "set" or "delete", `type` "int", "float" or "string" (empty
    /// for a delete), `value` null for a delete.
    void pref(std::string_view op, std::string_view key, std::string_view type, const nlohmann::json& value);
    /// An object's dump, as `dump_object` makes it.
    void dump(const engine::GameObject& object);
    /// An analytics event with its parameters.
    void event(std::string_view name, const nlohmann::json& parameters = nlohmann::json::object());
    /// An ad call: `network` ("main", "video", ...), `call` ("show", "closed", ...) and details.
    void ad(std::string_view network, std::string_view call, const nlohmann::json& details = nlohmann::json::object());

    struct State;  // private to trace.cpp

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<engine::LogSink> sink_;
    std::unique_ptr<std::ostream> owned_;
};

}  // namespace app
