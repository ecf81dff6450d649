#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

/// A trigger is a bool that the transition it fires resets.
enum class AnimatorParameterType { Trigger, Bool, Int, Float };

/// A named input of a state machine; `default_value` holds bools and ints as numbers.
struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    double default_value = 0.0;
};

/// An operation called by name on the animator's object when a state's time passes `time`.
struct AnimationEvent {
    /// Seconds into the state, 0..length.
    double time = 0.0;
    std::string operation;
    /// None, or an int, float, bool or string argument.
    OpArg argument;
};

/// One state of a layer: a clock with a length, and the events on it.
struct AnimatorState {
    std::string name;
    /// Seconds one pass takes at speed 1; > 0.
    double length = 1.0;
    bool loop = true;
    /// Multiplies the animator's speed; > 0.
    double speed = 1.0;
    /// Sorted by time.
    std::vector<AnimationEvent> events;
};

/// True/False test bools, Trigger tests (and consumes) triggers, the rest compare ints and floats.
enum class ConditionMode { True, False, Greater, Less, Equals, NotEqual, Trigger };

/// One test of a transition against a parameter.
struct AnimatorCondition {
    /// Index into AnimatorController::parameters.
    int parameter = 0;
    ConditionMode mode = ConditionMode::True;
    double threshold = 0.0;
};

/// A move from one state (or any) to another, taken instantly when it may leave.
struct AnimatorTransition {
    /// Index of the source state, or kAnyState.
    int from = 0;
    int to = 0;
    /// All must hold.
    std::vector<AnimatorCondition> conditions;
    bool has_exit_time = false;
    /// Normalised time of the source state at which the transition may leave. Below 1 on a
    /// looping state it is checked once per pass; otherwise it holds from then on.
    double exit_time = 1.0;
    /// For "any" transitions: whether one may re-enter the state it leads to.
    bool can_transition_to_self = false;

    static constexpr int kAnyState = -1;
};

/// An independent state machine; every layer of an animator runs at once.
struct AnimatorLayer {
    std::string name;
    std::vector<AnimatorState> states;
    int default_state = 0;
    /// Checked in order, "any" transitions before the current state's own.
    std::vector<AnimatorTransition> transitions;

    /// Index of the state, or -1.
    [[nodiscard]] int find_state(std::string_view state) const;
};

/// A state machine shared by animators: parameters and layers of states and transitions.
/// Loaded from `data/assets/animators/<name>.json` (kind "animator"); immutable once loaded.
class AnimatorController : public Asset {
public:
    static constexpr const char* kKind = "animator";

    std::vector<AnimatorParameter> parameters;
    /// At least one.
    std::vector<AnimatorLayer> layers;

    /// Index of the parameter, or -1.
    [[nodiscard]] int find_parameter(std::string_view parameter) const;

    /// Builds a controller from its JSON; throws FieldError naming the bad field
    /// ("layers[0].states[2].length: ...").
    [[nodiscard]] static std::shared_ptr<AnimatorController> from_json(const Json& data);
    /// The asset library loader for kind "animator".
    [[nodiscard]] static std::shared_ptr<Asset> load(const AssetLibrary::Source& source);
};

/// Runs an AnimatorController on one object: parameters set by the game drive transitions
/// between states; state time advances in frame phase 6 by scaled delta × speed × state
/// speed; animation events call operations by name on the object's components.
///
/// Parameters and states belong to this animator; the controller is shared. Unknown
/// parameter names log one warning each and are otherwise ignored. Disabling freezes the
/// animator; enabling it again restarts every layer in its default state and keeps the
/// parameters.
class Animator : public Behaviour {
public:
    /// Scene data: "animator:name".
    std::shared_ptr<AnimatorController> controller;
    /// Playback speed; values below 0 count as 0.
    float speed = 1.0f;

    void set_trigger(std::string_view parameter);
    void reset_trigger(std::string_view parameter);
    void set_bool(std::string_view parameter, bool value);
    /// Also reads whether a trigger is set.
    [[nodiscard]] bool get_bool(std::string_view parameter) const;
    void set_integer(std::string_view parameter, int value);
    [[nodiscard]] int get_integer(std::string_view parameter) const;
    void set_float(std::string_view parameter, float value);
    [[nodiscard]] float get_float(std::string_view parameter) const;

    /// Jumps to a state now, at time 0. Returns false (with a warning) for unknown states.
    bool play(std::string_view state, int layer = 0);

    [[nodiscard]] int layer_count() const;
    /// Empty with no controller or an unknown layer.
    [[nodiscard]] const std::string& current_state_name(int layer = 0) const;
    [[nodiscard]] bool is_in_state(std::string_view state, int layer = 0) const;
    /// Seconds one pass of the current state takes at animator speed 1 (its length divided
    /// by its speed multiplier); 0 with no controller.
    [[nodiscard]] double current_state_length(int layer = 0) const;
    /// Whether the current state repeats; false with no controller.
    [[nodiscard]] bool current_state_loops(int layer = 0) const;
    /// Passes since the current state was entered: 1.5 is halfway through the second pass.
    /// Keeps growing past 1 on states that do not loop.
    [[nodiscard]] double normalized_time(int layer = 0) const;
    /// Seconds of state time since the current state was entered.
    [[nodiscard]] double state_time(int layer = 0) const;

    /// Engine only (AnimationSystem, frame phase 6): advances by `delta` scaled seconds.
    void advance(double delta);

    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<Animator>& type);

private:
    struct ParameterValue {
        bool flag = false;
        int integer = 0;
        float number = 0.0f;
    };
    struct LayerState {
        int state = 0;
        double time = 0.0;
        /// Entered and not advanced yet: events at time 0 are still due.
        bool fresh = true;
        /// Bumped on every state entry so an event that changes state stops the pass.
        unsigned entries = 0;
    };

    /// Rebuilds parameters and layers when `controller` changed since the last use.
    /// Queries are const, so the bound state is a cache (mutable).
    void bind() const;
    void restart_layers() const;
    void enter(LayerState& layer, int state) const;
    /// The parameter's value slot, or null after one warning when unknown or of another type.
    ParameterValue* parameter(std::string_view name, AnimatorParameterType type, const char* use) const;
    [[nodiscard]] const LayerState* layer_state(int layer) const;
    [[nodiscard]] const AnimatorState* current(int layer) const;
    void warn_once(const std::string& key, const std::string& text) const;

    void advance_layer(std::size_t index, double delta);
    /// Calls the events whose time lies in the window just advanced; false when an event
    /// changed the layer's state or switched the animator off.
    bool fire_events(std::size_t index, const AnimatorState& state, double from, double to, bool inclusive);
    void fire(const AnimatorState& state, const AnimationEvent& event);
    void take_transition(std::size_t index, double from, double to, bool inclusive);
    [[nodiscard]] bool conditions_hold(const AnimatorTransition& transition) const;

    mutable std::shared_ptr<AnimatorController> bound_;
    mutable std::vector<ParameterValue> values_;
    mutable std::vector<LayerState> layers_;
    mutable std::set<std::string, std::less<>> warned_;
    bool was_disabled_ = false;
};

}  // namespace engine
