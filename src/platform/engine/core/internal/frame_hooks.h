#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

class Component;
class Collider;
class ImmediateGui;

/// The hooks a component type may override that the engine calls every frame or step. The
/// engine calls each only on the components whose type overrides it, so thousands of
/// colliders and widgets cost a frame nothing, and physics skips trigger overlaps no
/// component hears of.
enum FrameHook : std::uint8_t {
    kUpdateHook = 1 << 0,
    kLateUpdateHook = 1 << 1,
    kFixedUpdateHook = 1 << 2,
    kTriggerHooks = 1 << 3,  // on_trigger_enter or on_trigger_exit
    kGuiHook = 1 << 4,
    kAllFrameHooks = kUpdateHook | kLateUpdateHook | kFixedUpdateHook | kTriggerHooks | kGuiHook,
};

/// The FrameHook bits of the hooks `T` or one of its bases below Component overrides
/// (an override names its own class in the member pointer's type). `T` must be complete.
template <class T>
[[nodiscard]] constexpr std::uint8_t frame_hooks_of() {
    std::uint8_t hooks = 0;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) hooks |= kUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::late_update), void (Component::*)()>) hooks |= kLateUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>) hooks |= kFixedUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::on_trigger_enter), void (Component::*)(Collider&)> ||
                  !std::is_same_v<decltype(&T::on_trigger_exit), void (Component::*)(Collider&)>)
        hooks |= kTriggerHooks;
    if constexpr (!std::is_same_v<decltype(&T::on_gui), void (Component::*)(ImmediateGui&)>) hooks |= kGuiHook;
    return hooks;
}

}  // namespace engine
