#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/core/internal/frame_hooks.h"
#include "platform/engine/core/internal/ref.h"
#include "platform/engine/flow/internal/routine.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Log;
class Collider;
struct Collision;
class ImmediateGui;

/// Something attached to one object. Every hook is optional.
///
/// Lifecycle: `awake` once, the first time the object is active in the hierarchy (at once
/// for objects created active); `on_enable` / `on_disable` whenever the component's
/// "enabled and active in hierarchy" state changes; `start` once, before the first `update`;
/// `on_destroy` when the object or component is destroyed, if it ever woke.
class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    [[nodiscard]] GameObject& game_object() const { return *object_; }
    [[nodiscard]] Transform& transform() const;
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] Log& log() const;
    /// Registered name of the dynamic type, or "?" when unregistered.
    [[nodiscard]] const std::string& type_name() const;

    /// Plain components are always enabled; behaviours can be switched.
    [[nodiscard]] virtual bool enabled() const { return true; }
    /// Enabled and on an object that is active in the hierarchy.
    [[nodiscard]] bool is_active_and_enabled() const;
    [[nodiscard]] bool is_destroyed() const { return destroyed_; }

    virtual void awake() {}
    virtual void on_enable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void late_update() {}
    virtual void fixed_update() {}
    virtual void on_disable() {}
    virtual void on_destroy() {}
    virtual void on_trigger_enter(Collider& /*other*/) {}
    virtual void on_trigger_exit(Collider& /*other*/) {}
    virtual void on_collision_enter(const Collision& /*collision*/) {}
    virtual void on_gui(ImmediateGui& /*gui*/) {}

    /// Calls the operation `op` of this component after `delay` seconds of game time.
    /// A delayed call never runs in the frame that requested it.
    void invoke(std::string_view op, double delay);
    /// Calls `op` after `first` seconds and then every `period` seconds (game time).
    void invoke_repeating(std::string_view op, double first, double period);
    void cancel_invoke();
    void cancel_invoke(std::string_view op);
    [[nodiscard]] bool is_invoking() const;
    [[nodiscard]] bool is_invoking(std::string_view op) const;

    /// Starts a routine now: it runs up to its first wait before this returns.
    RoutineId start_routine(Routine routine, std::string_view name = {});
    /// Starts the registered operation `op`, which must return a Routine.
    RoutineId start_routine(std::string_view op);
    void stop_routine(std::string_view name);
    void stop_routine(RoutineId id);
    void stop_all_routines();

    /// Order of creation within the engine; per-frame hooks run in this order.
    [[nodiscard]] std::uint64_t serial() const { return serial_; }
    /// What every Ref to this component checks.
    [[nodiscard]] const RefAnchor& ref_anchor() const { return anchor_; }

protected:
    /// Runs the enable transition when a behaviour's flag changes.
    void on_enabled_flag_changed(bool now_enabled);

private:
    friend class GameObject;
    friend class Engine;
    friend class Behaviour;
    friend class TypeRegistry;

    RefAnchor anchor_;
    GameObject* object_ = nullptr;
    std::uint64_t serial_ = 0;
    /// FrameHook bits of the per-frame hooks the engine calls on this component.
    std::uint8_t frame_hooks_ = kAllFrameHooks;
    bool awoken_ = false;
    bool started_ = false;
    /// on_enable ran and on_disable has not: the component is live.
    bool live_ = false;
    bool destroyed_ = false;
};

/// A component that can be enabled and disabled.
class Behaviour : public Component {
public:
    [[nodiscard]] bool enabled() const override { return enabled_; }
    void set_enabled(bool enabled);

    static void describe(TypeBuilder<Behaviour>& type);

private:
    bool enabled_ = true;
};

}  // namespace engine
