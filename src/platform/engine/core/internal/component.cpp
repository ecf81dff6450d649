/*
 * Connects a component to the engine that owns its object: timers, routines and live-state changes
 * all go through engine(), which is reached through object_, so these calls need the component to
 * be attached already. Named operations are looked up in the type registry by the component's
 * dynamic type. Destroyed components and inactive objects are turned away before a routine starts
 * or a live transition runs.
 */
#include "platform/engine/core/internal/component.h"

#include "platform/engine/core/internal/engine.h"

namespace engine {

namespace {
// Has static storage because type_name() returns a reference to it.
const std::string kUnregistered = "?";
}

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }
Log& Component::log() const { return engine().log(); }

const std::string& Component::type_name() const {
    const TypeInfo* info = type_registry().of(*this);
    return info ? info->name : kUnregistered;
}

// Turns false as soon as Engine::destroy marks the component, although on_disable waits for the
// flush.
bool Component::is_active_and_enabled() const {
    return !destroyed_ && enabled() && object_->active_in_hierarchy();
}

// The period of -1.0 marks a single call; invoke_repeating passes a real period through the same
// path.
void Component::invoke(std::string_view op, double delay) { engine().invoke(*this, op, delay, -1.0); }

void Component::invoke_repeating(std::string_view op, double first, double period) {
    engine().invoke(*this, op, first, period);
}

void Component::cancel_invoke() { engine().scheduler().cancel(*this); }
void Component::cancel_invoke(std::string_view op) { engine().scheduler().cancel(*this, op); }
bool Component::is_invoking() const { return engine().scheduler().is_pending(*this); }
bool Component::is_invoking(std::string_view op) const { return engine().scheduler().is_pending(*this, op); }

RoutineId Component::start_routine(Routine routine, std::string_view name) {
    if (destroyed_ || !object_->active_in_hierarchy()) {
        log().warning("ROUTINE: cannot start " + type_name() + "." + std::string(name) + " on " +
                      object_->path() + ": the object is inactive or destroyed");
        return 0;
    }
    return engine().routines().start(*this, std::move(routine), name);
}

RoutineId Component::start_routine(std::string_view op) {
    const TypeInfo* info = type_registry().of(*this);
    const OpInfo* found = info ? info->find_op(op) : nullptr;
    // An operation that exists but has no make_routine is refused in the same way as an unknown
    // name.
    if (!found || !found->make_routine) {
        log().error("ROUTINE: " + type_name() + " has no routine \"" + std::string(op) + "\" without arguments");
        return 0;
    }
    return start_routine(found->make_routine(*this), op);
}

void Component::stop_routine(std::string_view name) { engine().routines().stop(*this, name); }
void Component::stop_routine(RoutineId id) { engine().routines().stop(id); }
void Component::stop_all_routines() { engine().routines().stop_all(*this); }

void Component::on_enabled_flag_changed(bool now_enabled) {
    // In these cases only the flag is stored; Engine::wake reads it through enabled() when it
    // wakes the component.
    if (destroyed_ || object_->building_ || !object_->active_in_hierarchy() || !awoken_) return;
    engine().set_live(*this, now_enabled);
}

void Behaviour::set_enabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the transition, so on_enable and on_disable already see the new value.
    enabled_ = enabled;
    on_enabled_flag_changed(enabled);
}

void Behaviour::describe(TypeBuilder<Behaviour>& type) { type.field("enabled", &Behaviour::enabled_); }

namespace detail {
void start_routine_op(Component& owner, Routine routine, const std::string& name) {
    owner.start_routine(std::move(routine), name);
}
}  // namespace detail

}  // namespace engine
