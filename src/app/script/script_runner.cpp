/*
 * Runs a parsed script against a live engine: each command changes the game, moves time on or
 * checks state, and the result tells how the run ended and at which line. run_file reads the text
 * for run_text, which parses it and, if no line is bad, hands the commands to a Run. Run checks
 * names against the type registry for the whole script first, then carries the commands out in
 * order. A command ends the run by throwing Stop, through failed (the game did not match) or error
 * (the script or its setup cannot work). Frame time, log mark and captured log belong to the
 * ScriptRunner, so they carry over between its scripts.
 */
#include "app/script/script_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/script/trace.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/mouse_look.h"
#include "platform/sdk.h"
#include "platform/touch_controls.h"

namespace app {

using Json = nlohmann::json;
using engine::Component;
using engine::GameObject;

// Compares JSON by value, going down into arrays and objects. Numbers match within a tolerance
// whatever their JSON type, so 3 matches 3.0; other pairs, including mixed types such as 1 and
// true, must be equal by JSON's own rules.
bool values_match(const Json& expected, const Json& actual) {
    if (expected.is_number() && actual.is_number()) {
        const double a = expected.get<double>();
        const double b = actual.get<double>();
        // The tolerance is relative for large numbers and absolute for small ones. For 200 against
        // 201 the allowed gap is 201 times kFloatTolerance; for 0 against 0.001 the floor of 1.0
        // makes it kFloatTolerance itself, where a purely relative test would shrink to nearly
        // nothing.
        return std::abs(a - b) <= ScriptRunner::kFloatTolerance * std::max({1.0, std::abs(a), std::abs(b)});
    }
    if (expected.is_array() && actual.is_array()) {
        // Order and length both count, and the size test keeps the index below valid for both
        // arrays.
        if (expected.size() != actual.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (!values_match(expected[i], actual[i])) return false;
        return true;
    }
    if (expected.is_object() && actual.is_object()) {
        // With equal sizes, finding each expected key in the actual object proves the key sets are
        // the same, so an extra actual key is a mismatch too.
        if (expected.size() != actual.size()) return false;
        for (const auto& [k, v] : expected.items())
            if (!actual.contains(k) || !values_match(v, actual[k])) return false;
        return true;
    }
    return expected == actual;
}

namespace {

/// Ends a run early; thrown by a command and caught by the run loop in this file.
struct Stop {
    // Tells a check the game did not meet from a script that could not be carried out.
    ScriptOutcome outcome;
    // The message body only; execute puts the label, line and verb in front of it.
    std::string what;
};

// Being [[noreturn]], this lets lookups use a pointer right after testing it, and lets functions
// such as static_named end without a return value.
[[noreturn]] void error(std::string what) { throw Stop{ScriptOutcome::Error, std::move(what)}; }
[[noreturn]] void failed(std::string what) { throw Stop{ScriptOutcome::ExpectationFailed, std::move(what)}; }

/// Resolves "@Path" references and "kind:name" assets that scripts write into fields.
class ScriptRefs final : public engine::RefContext {
public:
    explicit ScriptRefs(engine::Engine& engine) : engine_(engine) {}
    // Throws FieldError rather than Stop, so that the command writing the field can catch it and
    // put the component and field name before the message.
    GameObject& object_at(std::string_view path) override {
        if (GameObject* o = engine_.find(path)) return *o;
        throw engine::FieldError("no object at \"" + std::string(path) + "\"");
    }
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view name) override {
        // Turns whatever standard exception the library throws into a FieldError. The commands
        // that write fields catch only that type and execute catches only Stop, so another
        // exception would leave the run altogether.
        try {
            return engine_.service<engine::AssetLibrary>().get(kind, name);
        } catch (const std::exception& e) {
            throw engine::FieldError(e.what());
        }
    }
    [[nodiscard]] std::string path_of(const GameObject& object) const override { return object.path(); }

private:
    // Not owned. The commands create a ScriptRefs on the stack for their own use, so it does not
    // outlive the run.
    engine::Engine& engine_;
};

// Ends the run on an unknown name, so callers may use the reference without a test.
const engine::TypeInfo& type_named(const std::string& name) {
    const engine::TypeInfo* t = engine::type_registry().find(name);
    if (!t) error("unknown component type \"" + name + "\"");
    return *t;
}

const engine::FieldInfo& field_named(const engine::TypeInfo& type, const std::string& name) {
    const engine::FieldInfo* f = type.find_field(name);
    if (!f) error(type.name + " has no field \"" + name + "\"");
    return *f;
}

const engine::StaticFieldInfo& static_named(const engine::TypeInfo& type, const std::string& name) {
    // Searches the type itself first and then its bases, so a class-wide field declared nearer to
    // the type wins over one of the same name further up.
    for (const engine::TypeInfo* t = &type; t; t = t->base)
        if (const auto* f = t->find_static(name)) return *f;
    error(type.name + " has no class-wide field \"" + name + "\"");
}

// Turns a JSON literal into the loosest fitting argument; checked_op_arg then converts that to
// what the operation declares. Null stands for an argument that was left out, while arrays and
// objects are refused.
engine::OpArg op_arg_of(const Json& j) {
    if (j.is_null()) return {};
    if (j.is_boolean()) return j.get<bool>();
    // Must come before the is_number test, which is true for integers as well and would turn them
    // into floats, losing digits of large values.
    if (j.is_number_integer()) {
        const auto v = j.get<long long>();
        // Checked before the cast narrows the value: 3000000000 is above 2147483647 and ends the
        // run instead of wrapping to another number.
        if (v < INT32_MIN || v > INT32_MAX) error("the argument " + j.dump() + " is out of range");
        return static_cast<int>(v);
    }
    if (j.is_number()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    error("an operation takes a number, boolean or string, got " + j.dump());
}

/// The operation and its converted argument; checks before anything runs.
engine::OpArg checked_op_arg(const engine::TypeInfo& type, const std::string& op, const Json& arg) {
    // Looks the operation up by name, then converts the argument to its declared kind. Used both
    // by check_names before the run and by the commands themselves, which need the converted
    // value.
    const engine::OpInfo* info = type.find_op(op);
    if (!info) error(type.name + " has no operation \"" + op + "\"");
    engine::OpArg out;
    // A conversion that does not fit is an error in the script, and the message names the kind the
    // operation takes next to what was written.
    if (!engine::convert_op_arg(info->arg, op_arg_of(arg), out))
        error(type.name + "." + op + " takes " + engine::op_arg_kind_name(info->arg) + ", got " +
              (arg.is_null() ? "no argument" : arg.dump()));
    return out;
}

std::optional<kit::InputFlag> flag_named(const std::string& name) {
    // The position in this list is cast to the enum, so the order must follow kit::InputFlag:
    // "reload" is found at index 2 and becomes the flag with value 2.
    static constexpr std::array<std::string_view, kit::kInputFlagCount> kNames{
        "fire", "zoom", "reload", "firemode", "melee", "flashlight", "grenade", "extra",
        "sprint", "crouch", "jump", "prone"};
    std::string lower;
    // Names match in any letter case. The cast to unsigned char is needed because std::tolower is
    // undefined for negative values, which a plain char can hold.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == lower) return static_cast<kit::InputFlag>(i);
    return std::nullopt;
}

const engine::OpInfo& value_op_named(const engine::TypeInfo& type, const std::string& op, const Json& arg) {
    // Called for its errors only; the result is dropped. It proves that the operation exists,
    // which is why the find_op result can be dereferenced on the next line.
    checked_op_arg(type, op, arg);
    const engine::OpInfo& info = *type.find_op(op);
    // An operation can be callable and still have no way to hand back a result; `expect-call`
    // needs one that has.
    if (!info.call_for_value) error(type.name + "." + op + " returns no value to expect");
    return info;
}

Json json_of(const engine::OpArg& value) {
    return std::visit(
        [](const auto& v) -> Json {
            // An operation that yields nothing reads as JSON null, so it can be compared with an
            // expected null.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) return nullptr;
            else return v;
        },
        value);
}

void check_expected(const ScriptCommand& c) {
    // Transform values are read straight from the object and are not looked up in the registry.
    // Without a component to search for, "*" could not pick an object, so it is refused here.
    if (c.component == "Transform") {
        if (c.path == "*") error("\"*\" needs a component; name the object's path");
        return;
    }
    const engine::TypeInfo& type = type_named(c.component);
    // An animator parameter is not a field. Whether it exists depends on the controller the live
    // object holds, so that is left to expect_parameter.
    if (c.component != "Animator" || c.name != "parameter") field_named(type, c.name);
}

/// Checks every name the script uses against the registry, so a typo stops the script
/// before it runs rather than halfway.
void check_names(const ScriptCommand& c) {
    // Looks only at names and argument kinds, never at objects, since a path may name something
    // that an earlier command of the script has yet to bring in.
    switch (c.kind) {
    case CommandKind::Expect: check_expected(c); break;
    case CommandKind::ExpectCall: value_op_named(type_named(c.component), c.name, c.argument); break;
    case CommandKind::Until:
    case CommandKind::Set: field_named(type_named(c.component), c.name); break;
    case CommandKind::SetStatic:
    case CommandKind::ExpectStatic: static_named(type_named(c.component), c.name); break;
    case CommandKind::Call: checked_op_arg(type_named(c.component), c.name, c.value); break;
    // input dereferences the result of flag_named without a test and relies on this check having
    // passed; key relies on the one below in the same way.
    case CommandKind::Input:
        if (!flag_named(c.name))
            error("unknown input flag \"" + c.name +
                  "\" (fire, zoom, reload, firemode, melee, flashlight, grenade, extra, sprint, crouch, jump, prone)");
        break;
    case CommandKind::Key:
        if (!engine::key_from_name(c.name)) error("unknown key \"" + c.name + "\" (as W, Space, LeftShift, Num1, F1)");
        break;
    // These commands carry no component type, so "*" would have nothing to search for.
    case CommandKind::Aim:
    case CommandKind::Place:
    case CommandKind::Dump:
    case CommandKind::Activate:
    case CommandKind::ExpectActive:
    case CommandKind::ExpectMissing:
        if (c.path == "*") error("\"*\" needs a component; name the object's path");
        break;
    // The other kinds have no registry name to check here. Press and hit may use "*", because they
    // supply their own component type when they run.
    default: break;
    }
}

std::string recent_lines(const std::vector<engine::LogLine>& lines, std::size_t from) {
    // `from` is the log mark, so with no newer line there is nothing to quote.
    if (lines.size() <= from) return "no line was logged";
    std::string out = "the last line was \"" + lines.back().text + "\"";
    return out;
}

}  // namespace

/// One run of one script.
class ScriptRunner::Run {
public:
    // Made afresh for each script, so the frame count starts at zero, while changes made through
    // r_ stay in the runner.
    Run(ScriptRunner& runner, std::string label) : r_(runner), e_(runner.engine_), label_(std::move(label)) {}

    // Goes through the commands twice: the first pass only checks names, so a misspelt field on
    // the last line stops the script before its first command has touched the game. Both passes
    // report through the same catch.
    ScriptResult execute(const std::vector<ScriptCommand>& commands) {
        ScriptResult result;
        const ScriptCommand* current = nullptr;
        try {
            for (const ScriptCommand& c : commands) {
                // Set before the check that may throw, because the catch block reads the line and
                // verb from it. With no commands neither loop body runs, nothing throws, and the
                // null pointer is never read.
                current = &c;
                check_names(c);
            }
            for (const ScriptCommand& c : commands) {
                current = &c;
                // Recorded before the command runs, so the trace also holds the command that ended
                // the script.
                if (r_.trace_) r_.trace_->record("script", {{"line", c.line}, {"command", c.text}});
                run(c);
                // Needed besides the check in step, because a command such as `load` can leave a
                // failed scene without stepping a frame.
                check_scene();
            }
        } catch (const Stop& stop) {
            result.outcome = stop.outcome;
            result.line = current->line;
            result.message = label_ + ":" + std::to_string(current->line) + ": " + command_name(current->kind) +
                             ": " + stop.what;
        }
        // Filled in after a stop as well, so a failed run still tells how far it got.
        result.frames = frames_;
        return result;
    }

private:
    void step() {
        // Every frame a script runs goes through here, which keeps the count right and lets a
        // failed scene or a quit request end `frames`, `wait` and `until` in the middle of their
        // loops.
        e_.step(r_.frame_time_);
        ++frames_;
        check_scene();
        check_quit();
    }

    /// The engine quits on a stop signal at the end of a frame; between frames (a sleep) the
    /// runner does it.
    void check_quit() {
        // A signal caught between frames has not reached the engine yet, so it is passed on before
        // the quit flag is read below.
        if (engine::caught_stop_signal() != 0 && !e_.quit_requested()) e_.quit();
        // Quitting ends the script as an error, so a run cut short cannot count as passed.
        if (e_.quit_requested()) error("the run was asked to quit at frame " + std::to_string(frames_));
    }

    /// Real time, cut short by a stop signal.
    void sleep(double seconds) {
        using Seconds = std::chrono::duration<double>;
        // The steady clock keeps the length right if the system time is changed meanwhile. The
        // cast gives the sum a whole-nanosecond duration instead of one counted in doubles.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                  Seconds(seconds));
        // Sleeps in slices of at most 10 ms so that a stop signal is noticed soon: 0.025 s is
        // slept as about 10, 10 and 5 ms. No frame is stepped meanwhile, so game time stands
        // still.
        while (engine::caught_stop_signal() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::min(Seconds(until - std::chrono::steady_clock::now()), Seconds(0.01)));
        check_quit();
    }

    /// A run never goes on in an empty world.
    void check_scene() const {
        // A non-empty last error is the sign of a failed load; going on would check objects that
        // are not there.
        if (!e_.scenes().last_error().empty())
            error("scene \"" + e_.scenes().active_name() + "\" failed to load: " + e_.scenes().last_error());
    }

    /// `wait` and `until` step at the current frame time; bounded like `frames`.
    void check_frames_for(double seconds) const {
        // Counts the frames the duration takes at the present `dt`, so a duration within bounds
        // can still be refused: 3600 s at 0.02 s a frame is 180000 frames and passes, at 0.01 s it
        // is 360000 and exceeds the limit of 216000.
        const double frames = std::ceil(seconds / r_.frame_time_);
        if (frames > static_cast<double>(kMaxScriptFrames))
            error(Json(seconds).dump() + " s at " + Json(r_.frame_time_).dump() + " s a frame is " + Json(frames).dump() +
                  " frames, more than the " + std::to_string(kMaxScriptFrames) + " a script may step at once");
    }

    GameObject& object(const ScriptCommand& c, const std::string& component) {
        // "*" takes the first object that is not destroyed and carries the component, in the
        // engine's own order. For a plain path the component is not looked at; component_on checks
        // that.
        if (c.path == "*") {
            for (GameObject* o : e_.objects())
                if (!o->is_destroyed() && o->get_component(component)) return *o;
            error("no object in the scene carries " + component);
        }
        GameObject* o = e_.find(c.path);
        if (!o) error("no object at \"" + c.path + "\"");
        return *o;
    }

    // Separate from object, so that a wrong path and a missing component get different messages.
    Component& component_on(GameObject& o, const std::string& type) {
        Component* c = o.get_component(type);
        if (!c) error("\"" + o.path() + "\" has no " + type);
        return *c;
    }

    Component& component(const ScriptCommand& c) { return component_on(object(c, c.component), c.component); }

    void write_field(Component& target, const engine::FieldInfo& f, const ScriptCommand& c) {
        // Lets the field resolve object paths and asset names while it is being read.
        ScriptRefs refs(e_);
        try {
            // A value the field refuses becomes an error of the script, not a failed expectation.
            f.from_json(target, c.value, &refs);
        } catch (const engine::FieldError& ex) {
            error(c.component + "." + c.name + ": " + ex.what());
        }
    }

    void run(const ScriptCommand& c) {
        switch (c.kind) {
        case CommandKind::Load: load(static_cast<int>(c.number)); break;
        // Stays in force for all later steps, and for later scripts on the same runner, until
        // another `dt` changes it.
        case CommandKind::Dt: r_.frame_time_ = c.number; break;
        case CommandKind::Frames:
            // A quit or a failed scene throws out of step, which also ends this loop.
            for (int i = 0; i < static_cast<int>(c.number); ++i) step();
            break;
        case CommandKind::Sleep: sleep(c.number); break;
        case CommandKind::Wait: wait(c.number); break;
        case CommandKind::Until: until(c); break;
        case CommandKind::Press: press(c); break;
        case CommandKind::Call: call(c); break;
        case CommandKind::Set: {
            // check_names has already passed this lookup; it is repeated to get hold of the field
            // itself. The object is looked up only now, as earlier commands may have created or
            // removed it.
            const auto& f = field_named(type_named(c.component), c.name);
            write_field(component(c), f, c);
            break;
        }
        case CommandKind::SetStatic: {
            const auto& f = static_named(type_named(c.component), c.name);
            // Does by hand what write_field does for objects, as a class-wide field has no
            // component to write to.
            ScriptRefs refs(e_);
            try {
                f.from_json(c.value, &refs);
            } catch (const engine::FieldError& ex) {
                error(c.component + "." + c.name + ": " + ex.what());
            }
            break;
        }
        case CommandKind::Activate: object(c, {}).set_active(c.value.get<bool>()); break;
        case CommandKind::Pref: pref(c); break;
        case CommandKind::PrefDelete:
            e_.prefs().delete_key(c.name);
            break;
        case CommandKind::Save:
            // A store that cannot be written is an error, and the trace gets its record only after
            // a save that worked.
            if (!e_.prefs().save()) error("the store could not be saved (the log says why)");
            if (r_.trace_) r_.trace_->record("pref", {{"op", "save"}});
            break;
        case CommandKind::Input: input(c); break;
        case CommandKind::Move:
            input_facility().set_move(static_cast<float>(c.number), static_cast<float>(c.number2));
            break;
        case CommandKind::Key: key(c); break;
        case CommandKind::Mouse:
            e_.input().add_mouse_motion({static_cast<float>(c.number), static_cast<float>(c.number2)});
            break;
        case CommandKind::MouseButton: mouse_button(c); break;
        case CommandKind::Aim: aim(c); break;
        case CommandKind::Place: place(c); break;
        case CommandKind::Expect: expect(c); break;
        case CommandKind::ExpectStatic: expect_static(c); break;
        case CommandKind::ExpectActive: expect_active(c); break;
        case CommandKind::ExpectMissing: expect_missing(c); break;
        case CommandKind::ExpectPref: expect_pref(c); break;
        case CommandKind::ExpectPrefAbsent:
            // A key counts as present whatever type its value has.
            if (e_.prefs().has_key(c.name)) failed("expected no key \"" + c.name + "\", it holds a value");
            break;
        case CommandKind::ExpectCall: expect_call(c); break;
        case CommandKind::ExpectTimeScale:
            if (std::abs(e_.time().scale() - c.number) > kTimeScaleTolerance)
                failed("expected time scale " + Json(c.number).dump() + ", got " + Json(e_.time().scale()).dump());
            break;
        case CommandKind::ExpectScene:
            // Compares build indexes; the scene's name appears only in the message.
            if (e_.scenes().active_index() != static_cast<int>(c.number))
                failed("expected scene " + std::to_string(static_cast<int>(c.number)) + ", got " +
                       std::to_string(e_.scenes().active_index()) + " (\"" + e_.scenes().active_name() + "\")");
            break;
        case CommandKind::ExpectLog: expect_log(c); break;
        case CommandKind::ExpectNoLog: expect_no_log(c); break;
        case CommandKind::Hit: hit(c); break;
        case CommandKind::Dump: {
            // The object is looked up even when there is no trace, so a wrong path is an error
            // with or without one.
            GameObject& o = object(c, {});
            if (r_.trace_) r_.trace_->dump(o);
            break;
        }
        case CommandKind::Ad: ad(c); break;
        case CommandKind::InputStyle:
            e_.service<engine::TouchControls>().set_input_style(c.mode == "touch" ? engine::InputStyle::Touch
                                                                                 : engine::InputStyle::Desktop);
            break;
        case CommandKind::Screenshot: {
            // The handler is set from outside the runner, so without one a script that asks for a
            // picture ends here instead of passing with no file written.
            if (!r_.screenshot_handler_) error("screenshots need the window front end");
            std::string why;
            if (!r_.screenshot_handler_(e_, c.name, why)) error("cannot save " + c.name + ": " + why);
            break;
        }
        }
    }

    void load(int index) {
        // Asked first, so that an index no scene has gets its own message and is not mixed up with
        // a scene that exists but fails to load.
        if (!e_.scenes().has_scene(index)) error("no scene has build index " + std::to_string(index));
        if (!e_.scenes().load(index)) error("scene " + std::to_string(index) + " cannot load: " + e_.scenes().last_error());
    }

    void wait(double seconds) {
        check_frames_for(seconds);
        // Measured in unscaled time, so a game paused with a time scale of 0 does not make the
        // wait endless. The slack of 1e-9 absorbs rounding: ten steps of 0.01 may add up to just
        // under 0.1, and without it an eleventh frame would run. Waiting 0 s steps no frame.
        const double until = e_.time().unscaled_time() + seconds;
        while (e_.time().unscaled_time() + 1e-9 < until) step();
    }

    // Looks at the field before each step, so a condition that already holds costs no frame. A
    // missing object or component is not an error here, as it may appear in a later frame; only
    // the deadline turns it into a failure.
    void until(const ScriptCommand& c) {
        const auto& f = field_named(type_named(c.component), c.name);
        check_frames_for(c.timeout.value_or(kDefaultUntilTimeout));
        const double deadline = e_.time().unscaled_time() + c.timeout.value_or(kDefaultUntilTimeout);
        ScriptRefs refs(e_);
        // What the failure message will quote; it is replaced once an object or a value has been
        // seen.
        std::string last = "no object at \"" + c.path + "\"";
        for (;;) {
            // Searched for again on every pass, since a frame can create, destroy or replace
            // objects. It does not use object, which would end the run when nothing is found.
            GameObject* o = nullptr;
            if (c.path == "*") {
                for (GameObject* each : e_.objects())
                    if (!each->is_destroyed() && each->get_component(c.component)) { o = each; break; }
            } else {
                o = e_.find(c.path);
            }
            if (Component* comp = o ? o->get_component(c.component) : nullptr) {
                const Json actual = f.to_json(*comp, &refs);
                if (values_match(c.value, actual)) return;
                last = actual.dump();
            } else if (o) {
                last = "\"" + o->path() + "\" has no " + c.component;
            }
            // Tested after the comparison, so the state at the deadline itself still gets a look;
            // with a timeout of 0 the field is read exactly once.
            if (e_.time().unscaled_time() + 1e-9 >= deadline)
                failed(c.component + "." + c.name + " did not become " + c.value.dump() + " within " +
                       Json(c.timeout.value_or(kDefaultUntilTimeout)).dump() + " s; it is " + last);
            step();
        }
    }

    void press(const ScriptCommand& c) {
        // "Button" is what "*" searches for, so `press *` takes the first object with a Button,
        // whether or not it can be clicked.
        GameObject& o = object(c, "Button");
        auto* button = o.get_component<engine::Button>();
        if (!button) error("\"" + o.path() + "\" has no Button");
        // Cover is looked for only when the button would accept a press; otherwise the more
        // telling reason, such as "inactive", is given further down.
        if (button->accepts_press())
            if (const GameObject* cover = covering(o, *button))
                failed("expected a clickable button at \"" + o.path() + "\", it is covered by \"" + cover->path() + "\"");
        if (button->press()) return;
        // The first reason that applies is the one reported, so a button that is both disabled and
        // on an inactive object is called "inactive".
        const char* why = !o.active_in_hierarchy()    ? "inactive"
                          : !button->enabled()        ? "disabled"
                          : !button->interactable     ? "not interactable"
                          : engine::hidden_by_canvas(o) ? "hidden by its canvas"
                                                      : "refusing clicks";
        failed("expected a clickable button at \"" + o.path() + "\", it is " + why);
    }

    /// What a player's click at the button's centre meets instead of it, if anything.
    const GameObject* covering(const GameObject& o, const engine::Button& button) const {
        const auto& layout = e_.service<engine::UiLayout>();
        for (const engine::UiElement& el : layout.elements()) {
            // Passes over elements until it meets the button's own with a laid-out rectangle. If
            // there is none, the function returns null and the press goes ahead.
            if (el.object != &o || !el.rect) continue;
            const engine::vec2 centre = el.rect->center();
            // If the hit test at the centre finds the button itself, nothing is in the way;
            // otherwise the object picked at that point is the one to name.
            if (layout.hit_test(centre) == &button) return nullptr;
            return layout.pick(centre);
        }
        return nullptr;
    }

    void call(const ScriptCommand& c) {
        // Converted before the object is looked up, and passed on in the kind the operation
        // declares.
        const engine::OpArg arg = checked_op_arg(type_named(c.component), c.name, c.value);
        if (!e_.call(component(c), c.name, arg)) error(c.component + "." + c.name + " could not be called (see the log)");
    }

    void pref(const ScriptCommand& c) {
        engine::Prefs& p = e_.prefs();
        switch (c.pref_type) {
        case PrefType::Int:
            // Refuses what would be cut or wrapped: 1.5 is not an integer and 2147483648 is one
            // above the largest int.
            if (!c.value.is_number_integer() || c.value.get<long long>() < INT32_MIN ||
                c.value.get<long long>() > INT32_MAX)
                error("the value " + c.value.dump() + " does not fit an int");
            p.set_int(c.name, c.value.get<int>());
            break;
        case PrefType::Float: p.set_float(c.name, c.value.get<float>()); break;
        case PrefType::String: p.set_string(c.name, c.value.get<std::string>()); break;
        }
    }

    kit::InputFacility& input_facility() {
        // Looked up for each command and never kept, because loading another scene can replace the
        // player rig.
        auto* input = e_.find_object_of_type<kit::InputFacility>();
        if (!input) error("no active InputFacility (the player rig) in the scene");
        return *input;
    }

    void input(const ScriptCommand& c) {
        const kit::InputFlag flag = *flag_named(c.name);
        kit::InputFacility& in = input_facility();
        // "press" is left to the facility as one action, while "hold" sets the flag and "release"
        // clears it, so a held flag needs its own release line.
        if (c.mode == "press") in.press(flag);
        else in.set_held(flag, c.mode == "hold");
    }

    void key(const ScriptCommand& c) {
        const engine::Key k = *engine::key_from_name(c.name);
        if (c.mode == "press") e_.input().press_key(k);
        else e_.input().set_key(k, c.mode == "down");
        // As in the window, Escape going down is also the platform back key.
        if (k == engine::Key::Escape && c.mode != "up") e_.service<engine::TouchControls>().press_back();
    }

    void mouse_button(const ScriptCommand& c) {
        // Names other than "left" and "right" select the middle button.
        const engine::MouseButton b = c.name == "left"    ? engine::MouseButton::Left
                                      : c.name == "right" ? engine::MouseButton::Right
                                                          : engine::MouseButton::Middle;
        e_.input().set_mouse_button(b, c.mode == "down");
    }

    void aim(const ScriptCommand& c) {
        const engine::vec3 target = object(c, {}).transform().position();
        auto* look = e_.find_object_of_type<kit::MouseLook>();
        if (!look) error("no active MouseLook (the player's camera) in the scene");
        // From the camera to the target, so the angles below turn the view towards the object's
        // origin.
        const engine::vec3 d = target - look->transform().position();
        // The distance along the ground, which is the base for the up and down angle.
        const float flat = std::sqrt(d.x * d.x + d.z * d.z);
        // A zero vector has no direction, so there would be no angle to set.
        if (flat < 1e-6f && std::abs(d.y) < 1e-6f) error("\"" + c.path + "\" is where the camera is");
        // The first angle turns about the vertical axis, with 0 along +z and 90 along +x; the
        // second is positive upwards. For a target 1 m along +x and 1 m up, d is (1, 1, 0) and
        // flat is 1, which gives 90 and 45 degrees.
        look->set_view(glm::degrees(std::atan2(d.x, d.z)), glm::degrees(std::atan2(d.y, flat)));
    }

    void place(const ScriptCommand& c) {
        GameObject& o = object(c, {});
        // Relies on the value being an array of three numbers, as indexing a const JSON array past
        // its end is undefined.
        o.transform().set_position({c.value[0].get<float>(), c.value[1].get<float>(), c.value[2].get<float>()});
        // Queries in the same frame see the object where it now stands.
        e_.service<engine::Physics>().sync_transforms();
    }

    void expect(const ScriptCommand& c) {
        // The two special forms must be taken out first, because neither is found as a registered
        // field and field_named would end the run on them.
        if (c.component == "Transform") return expect_transform(c);
        if (c.component == "Animator" && c.name == "parameter") return expect_parameter(c);
        const auto& f = field_named(type_named(c.component), c.name);
        Component& comp = component(c);
        ScriptRefs refs(e_);
        // The field is turned into JSON so that one comparison serves every field type, and the
        // same text can go into the message.
        const Json actual = f.to_json(comp, &refs);
        if (!values_match(c.value, actual))
            failed("\"" + comp.game_object().path() + "\" " + c.component + "." + c.name + ": expected " +
                   c.value.dump() + ", got " + actual.dump());
    }

    void expect_transform(const ScriptCommand& c) {
        const engine::Transform& t = object(c, {}).transform();
        // The prefix selects the space and the ending selects the quantity, so "local-rotation"
        // reads the local rotation.
        const bool local = c.name.starts_with("local-");
        const Json& want = c.value;
        const engine::vec3 expected(want[0].get<float>(), want[1].get<float>(), want[2].get<float>());
        engine::vec3 actual;
        double off = 0.0;
        double tolerance = 0.0;
        if (c.name.ends_with("position")) {
            actual = local ? t.local_position() : t.position();
            // The straight-line distance, not a per-axis difference: (3, 4, 0) against (0, 0, 0)
            // is 5 m off.
            off = glm::length(actual - expected);
            tolerance = c.tolerance.value_or(kPositionTolerance);
        } else {
            const engine::quat rotation = local ? t.local_rotation() : t.rotation();
            // Used only for the message; the comparison works on the quaternions.
            actual = local ? t.local_euler_angles() : t.euler_angles();
            // Euler angles have many spellings of one rotation; the angle between them has one.
            const float dot = std::min(1.0f, std::abs(glm::dot(rotation, engine::quat_from_euler(expected))));
            // The dot product is the cosine of half the angle, hence the doubling: 0.7071 gives 45
            // and so 90 degrees. Its sign is dropped because q and -q are the same rotation, and
            // it is capped at 1 because rounding could push it just above, where acos gives NaN.
            off = glm::degrees(2.0 * std::acos(static_cast<double>(dot)));
            tolerance = c.tolerance.value_or(kRotationTolerance);
        }
        if (off > tolerance)
            failed("\"" + c.path + "\" " + c.name + ": expected " + want.dump() + " within " + Json(tolerance).dump() +
                   ", got " + Json{actual.x, actual.y, actual.z}.dump() + " (" + Json(off).dump() + " off)");
    }

    void expect_parameter(const ScriptCommand& c) {
        auto* animator = dynamic_cast<engine::Animator*>(&component(c));
        const std::string where = "\"" + c.path + "\" Animator parameter \"" + c.subject + "\"";
        // An Animator without a controller counts as lacking the parameter. Either case is an
        // error of the script, not a failed expectation, and the message tells them apart.
        const int index = animator->controller ? animator->controller->find_parameter(c.subject) : -1;
        if (index < 0) error(where + " does not exist" + (animator->controller ? "" : " (the Animator has no controller)"));
        Json actual;
        // The declared type decides which getter is used; a trigger is read as a bool, so it is
        // expected as true or false.
        switch (animator->controller->parameters[static_cast<std::size_t>(index)].type) {
        case engine::AnimatorParameterType::Trigger:
        case engine::AnimatorParameterType::Bool: actual = animator->get_bool(c.subject); break;
        case engine::AnimatorParameterType::Int: actual = animator->get_integer(c.subject); break;
        case engine::AnimatorParameterType::Float: actual = animator->get_float(c.subject); break;
        }
        if (!values_match(c.value, actual)) failed(where + ": expected " + c.value.dump() + ", got " + actual.dump());
    }

    void expect_missing(const ScriptCommand& c) {
        // Uses find directly, because object would treat the wanted absence as an error. An
        // inactive object still counts as present, a destroyed one does not.
        const GameObject* o = e_.find(c.path);
        if (o && !o->is_destroyed())
            failed("expected no object at \"" + c.path + "\", found one (" +
                   (o->active_in_hierarchy() ? "active" : "inactive") + ")");
    }

    void expect_call(const ScriptCommand& c) {
        // Makes sure the operation can hand back a value; the next line yields the converted
        // argument to call it with.
        const engine::OpInfo& op = value_op_named(type_named(c.component), c.name, c.argument);
        const engine::OpArg arg = checked_op_arg(type_named(c.component), c.name, c.argument);
        Component& target = component(c);
        Json actual;
        // An exception from the operation would pass through execute, which catches only Stop, so
        // it is turned into an error of this line.
        try {
            actual = json_of(op.call_for_value(target, arg));
        } catch (const std::exception& ex) {
            error(c.component + "." + c.name + " threw: " + ex.what());
        }
        if (!values_match(c.value, actual))
            failed("\"" + target.game_object().path() + "\" " + c.component + "." + c.name + ": expected " +
                   c.value.dump() + ", got " + actual.dump());
    }

    void expect_static(const ScriptCommand& c) {
        const auto& f = static_named(type_named(c.component), c.name);
        ScriptRefs refs(e_);
        // Needs no object, so this check works whatever the scene holds.
        const Json actual = f.to_json(&refs);
        if (!values_match(c.value, actual))
            failed(c.component + "." + c.name + ": expected " + c.value.dump() + ", got " + actual.dump());
    }

    void expect_active(const ScriptCommand& c) {
        GameObject& o = object(c, {});
        const bool want = c.value.get<bool>();
        // Compares the effective state, which includes the ancestors. When the object's own switch
        // is on, the message says that an ancestor is the cause.
        if (o.active_in_hierarchy() != want)
            failed("\"" + o.path() + "\": expected " + (want ? "active" : "inactive") + ", it is " +
                   (o.active_in_hierarchy() ? "active"
                    : o.active_self()       ? "inactive (an ancestor is inactive)"
                                            : "inactive"));
    }

    void expect_pref(const ScriptCommand& c) {
        const engine::Prefs& p = e_.prefs();
        // A missing key is reported first; otherwise the reads below would give their fallbacks
        // and it would look like a key of another type.
        if (!p.has_key(c.name)) failed("expected \"" + c.name + "\" = " + c.value.dump() + ", the key is missing");
        Json actual;
        // A read answers its fallback for another type, so two fallbacks tell the type apart.
        switch (c.pref_type) {
        case PrefType::Int:
            // With 5 stored as an int both reads give 5 and the value is taken. With a string
            // stored they give 0 and 1, so the value stays null and is reported below as another
            // type.
            if (p.get_int(c.name, 0) == p.get_int(c.name, 1)) actual = p.get_int(c.name);
            break;
        case PrefType::Float:
            if (p.get_float(c.name, 0.0f) == p.get_float(c.name, 1.0f)) actual = p.get_float(c.name);
            break;
        case PrefType::String:
            if (p.get_string(c.name, "a") == p.get_string(c.name, "b")) actual = p.get_string(c.name);
            break;
        }
        const char* type = c.pref_type == PrefType::Int ? "int" : c.pref_type == PrefType::Float ? "float" : "string";
        if (actual.is_null())
            failed("expected \"" + c.name + "\" = " + c.value.dump() + ", the key holds another type than " + type);
        if (!values_match(c.value, actual))
            failed("expected \"" + c.name + "\" = " + c.value.dump() + ", got " + actual.dump());
    }

    void expect_log(const ScriptCommand& c) {
        const auto& lines = r_.capture_->lines();
        // Searches only the lines from the mark on, so a line already passed by an earlier
        // `expect-log` cannot satisfy this one.
        if (!r_.capture_->contains(c.name, r_.log_mark_))
            failed("expected a log line containing \"" + c.name + "\" since the previous expect-log; " +
                   recent_lines(lines, r_.log_mark_));
        r_.log_mark_ = lines.size();
    }

    void expect_no_log(const ScriptCommand& c) {
        const auto& lines = r_.capture_->lines();
        // Searches the same stretch as `expect-log` but leaves the mark alone, so several of these
        // can look at the same lines. They must stand before the `expect-log` that moves the mark
        // past them.
        for (std::size_t i = r_.log_mark_; i < lines.size(); ++i)
            if (lines[i].text.find(c.name) != std::string::npos)
                failed("expected no log line containing \"" + c.name + "\", got \"" + lines[i].text + "\"");
    }

    void ad(const ScriptCommand& c) {
        // The network and kind names must be valid by now: both lookups are dereferenced without a
        // test, and check_names does not look at ads.
        const sdk::Network network = *sdk::network_from_name(c.mode);
        const sdk::AdKind kind = *sdk::kind_from_name(c.component);
        auto& networks = e_.service<sdk::AdNetworks>();
        // These two results answer a load request; the remaining names tell how a shown ad ends,
        // and go to a separate queue.
        if (c.name == "loaded" || c.name == "failed") {
            networks.queue_load(network, kind, c.name == "loaded" ? sdk::LoadResult::Loaded : sdk::LoadResult::Failed);
            return;
        }
        // Names other than the three listed here stand for an ad that failed to show.
        const sdk::Ending ending = c.name == "completed" ? sdk::Ending::Completed
                                   : c.name == "skipped" ? sdk::Ending::Skipped
                                   : c.name == "closed"  ? sdk::Ending::Closed
                                                         : sdk::Ending::ShowFailed;
        networks.queue_ending(network, kind, ending);
    }

    void hit(const ScriptCommand& c) {
        // "*" takes the first object with a LocationDamage; for a plain path the next line makes
        // sure the component is there.
        GameObject& o = object(c, "LocationDamage");
        Component& part = component_on(o, "LocationDamage");
        if (!r_.hit_handler_) error("hits need the game's hit handler, and none is installed");
        // Modes other than "npc" and "explosion" count as a hit by the player.
        ScriptHit request{.damage = static_cast<float>(c.number),
                          .source = c.mode == "npc" ? HitSource::Npc : c.mode == "explosion" ? HitSource::Explosion
                                                                                            : HitSource::Player};
        // An attacker left out keeps the request's default, but one that is named must exist.
        if (!c.subject.empty()) {
            request.attacker = e_.find(c.subject);
            if (!request.attacker) error("no attacker at \"" + c.subject + "\"");
        }
        std::string why;
        // A hit the handler refuses is an error, since the script could not do what it asked; its
        // effect is checked with separate `expect` lines.
        if (!r_.hit_handler_(part, request, why))
            error("the hit on \"" + o.path() + "\" failed: " + why);
    }

    // Holds the state that outlasts this run: frame time, log mark, captured log, trace and
    // handlers.
    ScriptRunner& r_;
    engine::Engine& e_;
    std::string label_;
    // Frames stepped by this script alone, not by the engine in total.
    long frames_ = 0;
};

ScriptRunner::ScriptRunner(engine::Engine& engine, Trace* trace)
    : engine_(engine), trace_(trace), capture_(std::make_shared<engine::CaptureSink>()) {
    // Capturing starts here, so `expect-log` can find lines logged between scripts but none from
    // before the runner was made.
    engine_.log().add_sink(capture_);
}

// The log would otherwise go on feeding a sink nobody reads. The engine must therefore outlive the
// runner.
ScriptRunner::~ScriptRunner() { engine_.log().remove_sink(capture_.get()); }

ScriptResult ScriptRunner::run_file(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return {ScriptOutcome::Error, 0, path + ": is a folder, not a script", 0};
    // Binary mode hands the bytes to the parser as they are, without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {ScriptOutcome::Error, 0, path + ": cannot read the script", 0};
    std::ostringstream text;
    text << in.rdbuf();
    return run_text(text.str(), path);
}

ScriptResult ScriptRunner::run_text(std::string_view text, const std::string& label) {
    std::vector<ScriptSyntaxError> errors;
    // One bad line keeps the whole script from running; the result names only the first.
    const std::vector<ScriptCommand> commands = parse_script(text, errors);
    ScriptResult result;
    if (!errors.empty()) {
        result = {ScriptOutcome::Error, errors.front().line,
                  label + ":" + std::to_string(errors.front().line) + ": " + errors.front().message, 0};
    } else {
        // Pictures show render targets (reflections) only when they are drawn frame by frame.
        if (std::any_of(commands.begin(), commands.end(),
                        [](const ScriptCommand& c) { return c.kind == CommandKind::Screenshot; }))
            if (auto* graphics = engine_.find_service<engine::Graphics>()) graphics->set_renders_targets(true);
        // Reached only when the whole text was parsed without errors.
        result = Run(*this, label).execute(commands);
    }
    // Written for scripts with syntax errors too, but not when run_file could not read the file,
    // since it returns before getting here.
    if (trace_) {
        static constexpr const char* kNames[] = {"passed", "failed", "error"};
        // The exit status is used as an index, so it must stay in the range 0 to 2 and follow the
        // order of these names.
        Json d{{"script", label}, {"result", kNames[result.exit_status()]}, {"frames", result.frames}};
        if (result.line) d["line"] = result.line;
        if (!result.message.empty()) d["message"] = result.message;
        trace_->record("script", d);
    }
    return result;
}

}  // namespace app
