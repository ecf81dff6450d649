/*
 * Turns engine and game activity into JSON lines on one stream. The constructor hooks the log,
 * scene loads, store writes and two SDK services; the hooks shape their arguments into JSON and
 * end in State::write, which puts the frame and times in front. The log and scene hooks hold the
 * state weakly, while the store and SDK hooks capture the Trace itself, so the destructor must
 * clear them before the object goes.
 */
#include "app/script/trace.h"

#include <fstream>
#include <iostream>

#include "app/data/object_dump.h"
#include "platform/sdk.h"

namespace app {

using Json = nlohmann::json;

/// Shared with the log sink and the scene listener, which the engine may keep after the
/// trace has gone: they hold it weakly and fall silent then.
struct Trace::State {
    engine::Engine& engine;
    std::ostream& out;

    void write(std::string_view kind, const Json& details) {
        const engine::Time& t = engine.time();
        // Ordered, so every line starts with the common members.
        nlohmann::ordered_json line{{"frame", t.frame_count()}, {"time", t.time()},
                                    {"unscaled", t.unscaled_time()}, {"kind", kind}};
        // A detail named like a common member, such as "time", replaces that member's value where
        // it stands. Details that are neither an object nor null go under "details".
        if (details.is_object())
            for (const auto& [k, v] : details.items()) line[k] = v;
        else if (!details.is_null())
            line["details"] = details;
        // Invalid UTF-8 in a log line must not stop the run: replace it.
        out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        out.flush();
    }
};

/// Forwards log lines to the trace while it lives.
class TraceSink final : public engine::LogSink {
public:
    explicit TraceSink(std::weak_ptr<Trace::State> state) : state_(std::move(state)) {}
    void write(const engine::LogLine& line) override {
        if (auto s = state_.lock()) s->write("log", {{"level", engine::log_level_name(line.level)}, {"text", line.text}});
    }

private:
    std::weak_ptr<Trace::State> state_;
};

Trace::Trace(engine::Engine& engine, std::ostream& out) : state_(std::make_shared<State>(State{engine, out})) {
    sink_ = std::make_shared<TraceSink>(state_);
    engine.log().add_sink(sink_);
    std::weak_ptr<State> weak = state_;
    engine.scenes().on_loaded([weak](int build_index) {
        if (auto s = weak.lock())
            s->write("scene", {{"build_index", build_index}, {"name", s->engine.scenes().active_name()}});
    });
    // Every store write, the game's own and the script's.
    engine.prefs().set_write_listener([this](std::string_view key, const std::variant<int, float, std::string>* value) {
        // A null pointer marks a deletion, recorded with no type and a null value.
        if (!value) {
            pref("delete", key, {}, nullptr);
            return;
        }
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The variant has three alternatives, so what is neither int nor float is a
                // string: setting 3 gives type "int" and value 3.
                const char* type = std::is_same_v<V, int> ? "int" : std::is_same_v<V, float> ? "float" : "string";
                pref("set", key, type, v);
            },
            *value);
    });
    engine.service<sdk::AdNetworks>().set_observer(
        [this](std::string_view network, std::string_view call, const Json& details) { ad(network, call, details); });
    engine.service<sdk::Analytics>().set_observer([this](std::string_view name) { event(name); });
}

// Goes through the engine reference in state_, so the engine must still be alive here.
Trace::~Trace() {
    state_->engine.service<sdk::AdNetworks>().set_observer({});
    state_->engine.service<sdk::Analytics>().set_observer({});
    state_->engine.prefs().set_write_listener({});
    state_->engine.log().remove_sink(sink_.get());
}

std::unique_ptr<Trace> Trace::open(engine::Engine& engine, const std::string& path, std::string& error) {
    // owned_ stays null for standard output, so the trace never destroys std::cout.
    if (path == "-") return std::make_unique<Trace>(engine, std::cout);
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*file) {
        error = "cannot write the trace file " + path;
        return nullptr;
    }
    auto trace = std::make_unique<Trace>(engine, *file);
    // Moving the pointer leaves the stream at its address, so the reference the state took from
    // *file stays valid.
    trace->owned_ = std::move(file);
    return trace;
}

void Trace::record(std::string_view kind, const Json& details) { state_->write(kind, details); }

void Trace::pref(std::string_view op, std::string_view key, std::string_view type, const Json& value) {
    Json d{{"op", op}, {"key", key}};
    // Json sorts its keys, so a set is written as key, op, type, value and a delete as key, op,
    // value.
    if (!type.empty()) d["type"] = type;
    d["value"] = value;
    record("pref", d);
}

void Trace::dump(const engine::GameObject& object) {
    record("dump", {{"path", object.path()}, {"object", dump_object(object)}});
}

void Trace::event(std::string_view name, const Json& parameters) {
    record("event", {{"name", name}, {"parameters", parameters}});
}

void Trace::ad(std::string_view network, std::string_view call, const Json& details) {
    Json d{{"network", network}, {"call", call}};
    // Details are merged flat beside the two names; one called "network" or "call" would replace
    // that entry.
    for (const auto& [k, v] : details.items()) d[k] = v;
    record("ad", d);
}

}  // namespace app
