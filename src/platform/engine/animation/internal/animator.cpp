/*
 * Turns JSON into a checked animator controller, then plays it. The reading half throws a
 * FieldError naming the offending place on bad data, and resolves state and parameter names to
 * indices, so playback works on indices into the controller's vectors. In the playing half, each
 * advance moves a layer's clock, fires the events its time window crossed, then takes at most one
 * transition. Parameter values are shared by the layers. Operations called by events may re-enter
 * the animator, so the playback code checks after each event that its state is still current.
 */
#include "platform/engine/animation/internal/animator.h"

#include "platform/engine/core/json.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/engine/animation/internal/animation_system.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

// ---- reading a controller from JSON ------------------------------------------------------

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw FieldError(where + ": " + what); }

std::string shown(const Json& j) {
    std::string s = j.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Builds the path shown in errors, such as layers[0].states[1].length; an empty prefix marks the
// document root and adds no leading dot.
std::string at(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }
std::string at(const std::string& where, const char* key, std::size_t i) {
    return at(where, key) + "[" + std::to_string(i) + "]";
}

// Rejects fields outside the known list, so a misspelt optional key raises an error instead of
// silently leaving the default in force. Callers run it before they read the fields.
const Json& object_at(const Json& j, const std::string& where, std::initializer_list<const char*> known) {
    if (!j.is_object()) fail(where.empty() ? "controller" : where, "expected an object, got " + shown(j));
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return key == k; }) == known.end()) {
            std::string list;
            for (const char* k : known) list += (list.empty() ? "" : ", ") + std::string(k);
            fail(at(where, key.c_str()), "unknown field (known: " + list + ")");
        }
    }
    return j;
}

// Returns null only for an absent key. A key present with a JSON null is found, so it fails the
// caller's type check rather than taking the fallback.
const Json* find(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

const Json& required(const Json& obj, const std::string& where, const char* key) {
    const Json* j = find(obj, key);
    if (!j) fail(at(where, key), "missing");
    return *j;
}

std::string string_of(const Json& obj, const std::string& where, const char* key) {
    const Json& j = required(obj, where, key);
    if (!j.is_string() || j.get<std::string>().empty())
        fail(at(where, key), "expected a non-empty string, got " + shown(j));
    return j.get<std::string>();
}

double number_of(const Json& obj, const std::string& where, const char* key, double fallback) {
    const Json* j = find(obj, key);
    if (!j) return fallback;
    if (!j->is_number()) fail(at(where, key), "expected a number, got " + shown(*j));
    return j->get<double>();
}

// Written as a negated comparison so that NaN is refused too, since it is not above 0 either. The
// fallback passes the same check. Playback later divides by lengths and speeds, which must
// therefore not be 0.
double positive_of(const Json& obj, const std::string& where, const char* key, double fallback) {
    const double v = number_of(obj, where, key, fallback);
    if (!(v > 0.0) || !std::isfinite(v)) fail(at(where, key), "expected a number above 0, got " + shown(Json(v)));
    return v;
}

bool bool_of(const Json& obj, const std::string& where, const char* key, bool fallback) {
    const Json* j = find(obj, key);
    if (!j) return fallback;
    if (!j->is_boolean()) fail(at(where, key), "expected true or false, got " + shown(*j));
    return j->get<bool>();
}

const Json& array_of(const Json& obj, const std::string& where, const char* key, bool must_exist) {
    static const Json kEmpty = Json::array();
    const Json* j = find(obj, key);
    if (!j) {
        if (must_exist) fail(at(where, key), "missing");
        return kEmpty;
    }
    if (!j->is_array()) fail(at(where, key), "expected an array, got " + shown(*j));
    return *j;
}

AnimatorParameterType parameter_type(const std::string& text, const std::string& where) {
    if (text == "trigger") return AnimatorParameterType::Trigger;
    if (text == "bool") return AnimatorParameterType::Bool;
    if (text == "int") return AnimatorParameterType::Int;
    if (text == "float") return AnimatorParameterType::Float;
    fail(where, "unknown parameter type \"" + text + "\" (one of: trigger, bool, int, float)");
}

AnimatorParameter read_parameter(const Json& j, const std::string& where) {
    object_at(j, where, {"name", "type", "default"});
    AnimatorParameter p;
    p.name = string_of(j, where, "name");
    p.type = parameter_type(string_of(j, where, "type"), at(where, "type"));
    const Json* d = find(j, "default");
    if (!d) return p;
    const std::string place = at(where, "default");
    // The default is stored as a double whatever the type: true becomes 1.0, and Animator::bind
    // later converts it to the field that the type uses.
    switch (p.type) {
        case AnimatorParameterType::Trigger: fail(place, "a trigger has no default");
        case AnimatorParameterType::Bool:
            if (!d->is_boolean()) fail(place, "expected true or false, got " + shown(*d));
            p.default_value = d->get<bool>() ? 1.0 : 0.0;
            break;
        case AnimatorParameterType::Int:
            if (!d->is_number_integer()) fail(place, "expected an integer, got " + shown(*d));
            p.default_value = static_cast<double>(d->get<int>());
            break;
        case AnimatorParameterType::Float:
            if (!d->is_number()) fail(place, "expected a number, got " + shown(*d));
            p.default_value = d->get<double>();
            break;
    }
    return p;
}

OpArg event_argument(const Json& j, const std::string& where) {
    // Integers are tested first because is_number accepts them as well: 3 arrives as an int, 3.0
    // as a float.
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_number()) return j.get<float>();
    if (j.is_boolean()) return j.get<bool>();
    if (j.is_string()) return j.get<std::string>();
    fail(where, "expected an int, float, bool or string, got " + shown(j));
}

AnimatorState read_state(const Json& j, const std::string& where) {
    object_at(j, where, {"name", "length", "loop", "speed", "events"});
    AnimatorState s;
    s.name = string_of(j, where, "name");
    s.length = positive_of(j, where, "length", 1.0);
    s.loop = bool_of(j, where, "loop", true);
    s.speed = positive_of(j, where, "speed", 1.0);
    const Json& events = array_of(j, where, "events", false);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::string place = at(where, "events", i);
        object_at(events[i], place, {"time", "operation", "argument"});
        AnimationEvent e;
        e.time = number_of(events[i], place, "time", 0.0);
        // The length is read first because this check needs it. Both ends are allowed: with length
        // 2, times 0 and 2 pass and 2.1 is refused.
        if (e.time < 0.0 || e.time > s.length)
            fail(at(place, "time"), "expected seconds within the state's length 0.." + shown(Json(s.length)) +
                                        ", got " + shown(Json(e.time)));
        e.operation = string_of(events[i], place, "operation");
        if (const Json* a = find(events[i], "argument")) e.argument = event_argument(*a, at(place, "argument"));
        s.events.push_back(std::move(e));
    }
    // fire_events walks the list in order, so events crossed in the same pass fire by time; the
    // stable sort keeps file order for equal times.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return s;
}

struct ModeName {
    const char* name;
    ConditionMode mode;
};
constexpr ModeName kModes[] = {
    {"true", ConditionMode::True},        {"false", ConditionMode::False},
    {"greater", ConditionMode::Greater},  {"less", ConditionMode::Less},
    {"equals", ConditionMode::Equals},    {"not_equal", ConditionMode::NotEqual},
    {"trigger", ConditionMode::Trigger},
};

bool mode_fits(ConditionMode mode, AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Trigger: return mode == ConditionMode::Trigger;
        case AnimatorParameterType::Bool: return mode == ConditionMode::True || mode == ConditionMode::False;
        case AnimatorParameterType::Int:
        case AnimatorParameterType::Float:
            return mode == ConditionMode::Greater || mode == ConditionMode::Less || mode == ConditionMode::Equals ||
                   mode == ConditionMode::NotEqual;
    }
    return false;
}

const char* parameter_type_name(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Trigger: return "trigger";
        case AnimatorParameterType::Bool: return "bool";
        case AnimatorParameterType::Int: return "int";
        case AnimatorParameterType::Float: return "float";
    }
    return "?";
}

// Resolves the parameter name to an index into the controller, so the controller's parameters must
// be complete before a layer is read, and their order must not change afterwards.
AnimatorCondition read_condition(const Json& j, const std::string& where, const AnimatorController& c) {
    object_at(j, where, {"parameter", "mode", "value"});
    AnimatorCondition cond;
    const std::string name = string_of(j, where, "parameter");
    cond.parameter = c.find_parameter(name);
    if (cond.parameter < 0) fail(at(where, "parameter"), "no parameter \"" + name + "\" in this controller");
    const AnimatorParameterType type = c.parameters[cond.parameter].type;
    if (!find(j, "mode") && type == AnimatorParameterType::Trigger) {
        cond.mode = ConditionMode::Trigger;
        return cond;
    }
    const std::string mode = string_of(j, where, "mode");
    const auto* m = std::find_if(std::begin(kModes), std::end(kModes), [&](const ModeName& n) { return mode == n.name; });
    if (m == std::end(kModes))
        fail(at(where, "mode"), "unknown mode \"" + mode + "\" (one of: true, false, greater, less, equals, not_equal, trigger)");
    if (!mode_fits(m->mode, type))
        fail(at(where, "mode"), "mode \"" + mode + "\" does not fit " + parameter_type_name(type) + " parameter \"" + name + "\"");
    cond.mode = m->mode;
    const bool numeric = type == AnimatorParameterType::Int || type == AnimatorParameterType::Float;
    if (!numeric) {
        if (find(j, "value")) fail(at(where, "value"), "only int and float conditions take a value");
        return cond;
    }
    const Json& v = required(j, where, "value");
    if (type == AnimatorParameterType::Int ? !v.is_number_integer() : !v.is_number())
        fail(at(where, "value"), std::string("expected ") + (type == AnimatorParameterType::Int ? "an integer" : "a number") +
                                     ", got " + shown(v));
    cond.threshold = v.get<double>();
    return cond;
}

int state_index(const AnimatorLayer& layer, const Json& obj, const std::string& where, const char* key) {
    const std::string name = string_of(obj, where, key);
    const int i = layer.find_state(name);
    if (i < 0) fail(at(where, key), "no state \"" + name + "\" in this layer");
    return i;
}

AnimatorTransition read_transition(const Json& j, const std::string& where, const AnimatorLayer& layer,
                                   const AnimatorController& c) {
    object_at(j, where, {"from", "to", "conditions", "has_exit_time", "exit_time", "can_transition_to_self"});
    AnimatorTransition t;
    // The word any is matched before state names, so a state called "any" cannot be named as a
    // source, though it can be a target.
    t.from = string_of(j, where, "from") == "any" ? AnimatorTransition::kAnyState : state_index(layer, j, where, "from");
    t.to = state_index(layer, j, where, "to");
    const Json& conditions = array_of(j, where, "conditions", false);
    for (std::size_t i = 0; i < conditions.size(); ++i)
        t.conditions.push_back(read_condition(conditions[i], at(where, "conditions", i), c));
    t.has_exit_time = bool_of(j, where, "has_exit_time", false);
    t.exit_time = number_of(j, where, "exit_time", 1.0);
    // Measured in state lengths, not seconds: 0.5 is halfway through a pass, 1.5 is halfway
    // through the second.
    if (t.exit_time < 0.0 || !std::isfinite(t.exit_time))
        fail(at(where, "exit_time"), "expected a normalised time of 0 or more, got " + shown(Json(t.exit_time)));
    if (find(j, "exit_time") && !t.has_exit_time) fail(at(where, "exit_time"), "set without \"has_exit_time\": true");
    t.can_transition_to_self = bool_of(j, where, "can_transition_to_self", false);
    if (t.conditions.empty() && !t.has_exit_time)
        fail(where, "a transition needs conditions or an exit time, or it would fire every frame");
    return t;
}

AnimatorLayer read_layer(const Json& j, const std::string& where, const AnimatorController& c) {
    object_at(j, where, {"name", "states", "default_state", "transitions"});
    AnimatorLayer layer;
    layer.name = find(j, "name") ? string_of(j, where, "name") : where;
    const Json& states = array_of(j, where, "states", true);
    if (states.empty()) fail(at(where, "states"), "a layer needs at least one state");
    for (std::size_t i = 0; i < states.size(); ++i) {
        AnimatorState s = read_state(states[i], at(where, "states", i));
        if (layer.find_state(s.name) >= 0) fail(at(where, "states", i), "second state named \"" + s.name + "\"");
        layer.states.push_back(std::move(s));
    }
    // Falls back to the first state in the file. restart_layers enters this index, on binding and
    // again after re-enabling.
    layer.default_state = find(j, "default_state") ? state_index(layer, j, where, "default_state") : 0;
    const Json& transitions = array_of(j, where, "transitions", false);
    for (std::size_t i = 0; i < transitions.size(); ++i)
        layer.transitions.push_back(read_transition(transitions[i], at(where, "transitions", i), layer, c));
    return layer;
}

}  // namespace

int AnimatorLayer::find_state(std::string_view state) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) return static_cast<int>(i);
    return -1;
}

int AnimatorController::find_parameter(std::string_view parameter) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameter) return static_cast<int>(i);
    return -1;
}

// Reads parameters before layers, because conditions look them up in the controller under
// construction. A failure throws, and the half-built controller is released with its shared
// pointer.
std::shared_ptr<AnimatorController> AnimatorController::from_json(const Json& data) {
    object_at(data, "", {"parameters", "layers"});
    auto c = std::make_shared<AnimatorController>();
    const Json& parameters = array_of(data, "", "parameters", false);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        AnimatorParameter p = read_parameter(parameters[i], at("", "parameters", i));
        if (c->find_parameter(p.name) >= 0) fail(at("", "parameters", i), "second parameter named \"" + p.name + "\"");
        c->parameters.push_back(std::move(p));
    }
    const Json& layers = array_of(data, "", "layers", true);
    if (layers.empty()) fail("layers", "a controller needs at least one layer");
    for (std::size_t i = 0; i < layers.size(); ++i) c->layers.push_back(read_layer(layers[i], at("", "layers", i), *c));
    return c;
}

std::shared_ptr<Asset> AnimatorController::load(const AssetLibrary::Source& source) { return from_json(source.data); }

// ---- the animator -------------------------------------------------------------------------

namespace {

const std::string kNoState;

// Half-open by default: a point equal to the end belongs to this frame and not to the next, whose
// window starts there. Inclusive also admits the start, which is needed in the first frame of a
// state so that an event at time 0 fires.
bool in_window(double at, double from, double to, bool inclusive) {
    return (inclusive ? at >= from : at > from) && at <= to;
}

/// Runs `body(k)` for every pass k (0, 1, ...) that may hold a point of the window
/// [from, to] of state time, a pass being `period` long, until `body` returns false. One
/// pass more on each side absorbs rounding in the division; callers test each point with
/// in_window, and windows of consecutive frames share their bounds exactly, so every point
/// is seen in exactly one frame.
template <class F>
void for_each_pass(double from, double to, double period, F&& body) {
    // With a period of 2 and a window from 3.9 to 4.1, first is 0 and last is 3. An event at time
    // 0 is then tested at 0, 2, 4 and 6, and only 4 lies in the window.
    const double first = std::max(0.0, std::floor(from / period) - 1.0);
    const double last = std::floor(to / period) + 1.0;
    for (double k = first; k <= last; k += 1.0)
        if (!body(k)) return;
}

// Two rules share the exit time. Without looping, or from 1.0 up, it is a threshold that stays
// reached once passed. In a looping state a value below 1.0 is a moment that recurs every pass and
// must fall in this frame's window, so conditions that become true later wait for the next pass.
bool exit_reached(const AnimatorTransition& t, const AnimatorState& s, double from, double to, bool inclusive) {
    const double a = from / s.length;
    const double b = to / s.length;
    if (!s.loop || t.exit_time >= 1.0) return b >= t.exit_time;
    bool reached = false;
    // For length 2, exit time 0.75 and time moving from 1.4 to 1.6, the window is 0.7 to 0.8 in
    // passes, and pass 0 puts the exit at 0.75, inside it.
    for_each_pass(a, b, 1.0, [&](double k) {
        reached = in_window(k + t.exit_time, a, b, inclusive);
        return !reached;
    });
    return reached;
}

}  // namespace

// Reached from the parameter, query and playback calls, const ones included, so that a controller
// assigned directly to the field is noticed on next use. A different pointer resets parameter
// values and layers; editing the same controller in place does not.
void Animator::bind() const {
    if (bound_ == controller) return;
    bound_ = controller;
    values_.clear();
    layers_.clear();
    if (!bound_) return;
    for (const AnimatorParameter& p : bound_->parameters) {
        ParameterValue v;
        // Fills each representation, of which later code reads the one for the parameter's type. A
        // float default of 2.5 also yields integer 2, which is not used. A trigger starts unset.
        v.flag = p.type == AnimatorParameterType::Bool && p.default_value != 0.0;
        v.integer = static_cast<int>(p.default_value);
        v.number = static_cast<float>(p.default_value);
        values_.push_back(v);
    }
    layers_.resize(bound_->layers.size());
    restart_layers();
}

void Animator::restart_layers() const {
    for (std::size_t i = 0; i < layers_.size(); ++i) enter(layers_[i], bound_->layers[i].default_state);
}

// Changes of state go through here: the clock returns to 0, fresh makes the next window include 0,
// and the entry count lets fire_events notice even a re-entry into the same state.
void Animator::enter(LayerState& layer, int state) const {
    layer.state = state;
    layer.time = 0.0;
    layer.fresh = true;
    ++layer.entries;
}

void Animator::warn_once(const std::string& key, const std::string& text) const {
    if (warned_.insert(key).second) log().warning("ANIMATION: Animator on " + game_object().path() + ": " + text);
}

// Finds the value slot for a name, or warns and returns null, in which case setters do nothing and
// getters return false or 0. The pointer goes into values_, so it must not be kept across a
// controller change.
Animator::ParameterValue* Animator::parameter(std::string_view name, AnimatorParameterType type, const char* use) const {
    bind();
    // Built only on the rare warning: parameters are set every frame.
    const auto quoted = [&] { return std::string(use) + "(\"" + std::string(name) + "\")"; };
    if (!bound_) {
        warn_once("", "no controller; " + quoted() + " and other parameter calls are ignored");
        return nullptr;
    }
    const int i = bound_->find_parameter(name);
    if (i < 0) {
        warn_once("?" + std::string(name),
                  quoted() + " names no parameter of controller \"" + bound_->name() + "\"; ignored");
        return nullptr;
    }
    const AnimatorParameterType actual = bound_->parameters[i].type;
    // The text of use matters here: a trigger may be read through get_bool but not written through
    // set_bool, and only this string tells the two apart.
    const bool reads_trigger = type == AnimatorParameterType::Bool && actual == AnimatorParameterType::Trigger &&
                               std::string_view(use) == "get_bool";
    if (actual != type && !reads_trigger) {
        warn_once("!" + std::string(name) + use, quoted() + " but the parameter is a " + parameter_type_name(actual) + "; ignored");
        return nullptr;
    }
    return &values_[i];
}

void Animator::set_trigger(std::string_view name) {
    if (auto* v = parameter(name, AnimatorParameterType::Trigger, "set_trigger")) v->flag = true;
}
void Animator::reset_trigger(std::string_view name) {
    if (auto* v = parameter(name, AnimatorParameterType::Trigger, "reset_trigger")) v->flag = false;
}
void Animator::set_bool(std::string_view name, bool value) {
    if (auto* v = parameter(name, AnimatorParameterType::Bool, "set_bool")) v->flag = value;
}
bool Animator::get_bool(std::string_view name) const {
    const auto* v = parameter(name, AnimatorParameterType::Bool, "get_bool");
    return v && v->flag;
}
void Animator::set_integer(std::string_view name, int value) {
    if (auto* v = parameter(name, AnimatorParameterType::Int, "set_integer")) v->integer = value;
}
int Animator::get_integer(std::string_view name) const {
    const auto* v = parameter(name, AnimatorParameterType::Int, "get_integer");
    return v ? v->integer : 0;
}
void Animator::set_float(std::string_view name, float value) {
    if (auto* v = parameter(name, AnimatorParameterType::Float, "set_float")) v->number = value;
}
float Animator::get_float(std::string_view name) const {
    const auto* v = parameter(name, AnimatorParameterType::Float, "get_float");
    return v ? v->number : 0.0f;
}

// Enters the state even if it is already current, which restarts it from 0. Parameter values,
// pending triggers included, are left alone. An unknown state, a bad layer or a missing controller
// gives false and enters nothing.
bool Animator::play(std::string_view state, int layer) {
    bind();
    const int index = bound_ && layer >= 0 && layer < layer_count() ? bound_->layers[layer].find_state(state) : -1;
    if (index < 0) {
        warn_once("play:" + std::string(state),
                  "play(\"" + std::string(state) + "\") names no state of layer " + std::to_string(layer));
        return false;
    }
    enter(layers_[layer], index);
    return true;
}

int Animator::layer_count() const {
    bind();
    return static_cast<int>(layers_.size());
}

const Animator::LayerState* Animator::layer_state(int layer) const {
    bind();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return nullptr;
    return &layers_[layer];
}

const AnimatorState* Animator::current(int layer) const {
    const LayerState* l = layer_state(layer);
    return l ? &bound_->layers[layer].states[l->state] : nullptr;
}

const std::string& Animator::current_state_name(int layer) const {
    const AnimatorState* s = current(layer);
    return s ? s->name : kNoState;
}

bool Animator::is_in_state(std::string_view state, int layer) const {
    const AnimatorState* s = current(layer);
    return s && s->name == state;
}

// Takes the state's own speed into account but not the animator's: length 2 at state speed 4 gives
// 0.5.
double Animator::current_state_length(int layer) const {
    const AnimatorState* s = current(layer);
    return s ? s->length / s->speed : 0.0;
}

bool Animator::current_state_loops(int layer) const {
    const AnimatorState* s = current(layer);
    return s && s->loop;
}

// Counts whole passes too, as the clock is not wrapped: length 2 at time 5 gives 2.5, halfway
// through the third pass if the state loops.
double Animator::normalized_time(int layer) const {
    const AnimatorState* s = current(layer);
    return s ? layers_[layer].time / s->length : 0.0;
}

double Animator::state_time(int layer) const {
    const LayerState* l = layer_state(layer);
    return l ? l->time : 0.0;
}

void Animator::advance(double delta) {
    bind();
    // Held so that an event swapping the controller cannot free the states in use.
    const std::shared_ptr<AnimatorController> keep = bound_;
    if (!keep) return;
    // A negative speed counts as 0, so clocks do not run backwards. At 0 the layers are still
    // visited, so transitions that need only conditions can happen while time stands still.
    const double scaled = delta * std::max(static_cast<double>(speed), 0.0);
    for (std::size_t i = 0; i < keep->layers.size(); ++i) {
        advance_layer(i, scaled);
        // An event may have swapped the controller or switched the object off; the layers not yet
        // visited are then skipped for this frame.
        if (bound_ != keep || !is_active_and_enabled()) return;
    }
}

void Animator::advance_layer(std::size_t index, double delta) {
    LayerState& layer = layers_[index];
    const AnimatorState& state = bound_->layers[index].states[layer.state];
    // The window is copied and the clock moved before events fire, because an event may call play,
    // which resets time and sets fresh; writing them afterwards would undo that.
    const double from = layer.time;
    const bool inclusive = layer.fresh;
    layer.time += delta * state.speed;
    layer.fresh = false;
    const double to = layer.time;
    // Transitions are judged only if the events left this state in place; otherwise the window
    // would belong to a state that is no longer current.
    if (fire_events(index, state, from, to, inclusive)) take_transition(index, from, to, inclusive);
}

bool Animator::fire_events(std::size_t index, const AnimatorState& state, double from, double to, bool inclusive) {
    if (state.events.empty()) return true;
    const std::shared_ptr<AnimatorController> keep = bound_;
    const unsigned entries = layers_[index].entries;
    // Comparing the entry count rather than the state index catches an event that replays the same
    // state. The controller is compared first, since after a swap layers_ may be too short for
    // index.
    const auto still_here = [&] {
        return bound_ == keep && layers_[index].entries == entries && is_active_and_enabled();
    };
    bool here = true;
    const auto fire_pass = [&](double k) {
        for (const AnimationEvent& e : state.events) {
            if (!in_window(k * state.length + e.time, from, to, inclusive)) continue;
            fire(state, e);
            // Stops at the first event that moves the animator elsewhere, so the rest of the old
            // state's events do not fire.
            if (!(here = still_here())) return false;
        }
        return true;
    };
    // A state that does not loop has one pass; a looping one repeats its events every length.
    if (state.loop) for_each_pass(from, to, state.length, fire_pass);
    else fire_pass(0.0);
    return here;
}

void Animator::fire(const AnimatorState& state, const AnimationEvent& event) {
    // Snapshot: an operation may add or destroy components. One buffer serves every event
    // so that steady playback allocates nothing; an event raised from inside an operation
    // finds it taken and uses one of its own. Main thread only, like every event.
    static std::vector<Component*> spare;
    std::vector<Component*> targets = std::move(spare);
    targets.clear();
    for (const auto& c : game_object().components()) {
        const TypeInfo* info = c->is_destroyed() ? nullptr : type_registry().of(*c);
        if (info && info->find_op(event.operation)) targets.push_back(c.get());
    }
    if (targets.empty()) {
        spare = std::move(targets);
        warn_once("event:" + state.name + ":" + event.operation,
                  "event \"" + event.operation + "\" of state \"" + state.name + "\" in controller \"" +
                      bound_->name() + "\": no component of the object has this operation");
        return;
    }
    // Checked again here because an earlier target's operation may have destroyed a later one.
    for (Component* c : targets)
        if (!c->is_destroyed()) engine().call(*c, event.operation, event.argument);
    spare = std::move(targets);
}

// Conditions are joined by and; an empty list holds, which leaves a transition with only an exit
// time to exit_reached.
bool Animator::conditions_hold(const AnimatorTransition& transition) const {
    for (const AnimatorCondition& c : transition.conditions) {
        const ParameterValue& v = values_[c.parameter];
        const double value = bound_->parameters[c.parameter].type == AnimatorParameterType::Int
                                 ? static_cast<double>(v.integer)
                                 : static_cast<double>(v.number);
        bool holds = false;
        switch (c.mode) {
            case ConditionMode::True:
            case ConditionMode::Trigger: holds = v.flag; break;
            case ConditionMode::False: holds = !v.flag; break;
            case ConditionMode::Greater: holds = value > c.threshold; break;
            case ConditionMode::Less: holds = value < c.threshold; break;
            case ConditionMode::Equals: holds = value == c.threshold; break;
            case ConditionMode::NotEqual: holds = value != c.threshold; break;
        }
        if (!holds) return false;
    }
    return true;
}

// Tries transitions from any state first, then those of the current state, each group in file
// order; the first that qualifies wins, so order in the file is priority.
void Animator::take_transition(std::size_t index, double from, double to, bool inclusive) {
    const AnimatorLayer& layer = bound_->layers[index];
    LayerState& current = layers_[index];
    const AnimatorState& state = layer.states[current.state];
    for (const bool any : {true, false}) {
        for (const AnimatorTransition& t : layer.transitions) {
            if ((t.from == AnimatorTransition::kAnyState) != any) continue;
            if (!any && t.from != current.state) continue;
            // Without this test an any-state transition on a bool that stays true would restart
            // its target every frame. Transitions with an explicit source are not subject to the
            // flag.
            if (any && t.to == current.state && !t.can_transition_to_self) continue;
            if (!conditions_hold(t)) continue;
            if (t.has_exit_time && !exit_reached(t, state, from, to, inclusive)) continue;
            // Only the triggers of the transition taken are used up, so others stay pending.
            // Values are shared, so a layer advanced later no longer sees these.
            for (const AnimatorCondition& c : t.conditions)
                if (c.mode == ConditionMode::Trigger) values_[c.parameter].flag = false;
            // The new state starts at 0 and time past the exit point is not carried over: leaving
            // at 1.05 with an exit at 1 drops the 0.05.
            enter(current, t.to);
            return;
        }
    }
}

void Animator::on_enable() {
    engine().service<AnimationSystem>().add(*this);
    bind();
    // A re-enabled animator starts again from the default states but keeps its parameter values,
    // since bind returns early for an unchanged controller. The first enabling restarts nothing,
    // so a play made beforehand survives.
    if (was_disabled_ && bound_) restart_layers();
}

void Animator::on_disable() {
    engine().service<AnimationSystem>().remove(*this);
    was_disabled_ = true;
}

void Animator::describe(TypeBuilder<Animator>& type) {
    type.base<Behaviour>();
    type.field("controller", &Animator::controller);
    type.field("speed", &Animator::speed);
}

}  // namespace engine
