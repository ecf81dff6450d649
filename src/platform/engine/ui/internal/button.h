#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

/// One call a widget makes when it fires: operation `operation` of the component named
/// `component` on `target`, with `argument` (none, int, float, bool or string). In scene data:
///   {"target": "@Level/GameManager", "component": "GameManager", "operation": "canvasbtn",
///    "argument": "pause"}
/// `argument` may be left out; a JSON integer is an int, any other number a float.
struct UiBinding {
    /// Not owned; empty once the target is gone.
    Ref<GameObject> target;
    std::string component;
    std::string operation;
    OpArg argument;
};

/// Calls every binding in order through `Engine::call`; a binding whose argument is empty
/// gets `fallback` (a slider passes its value). A binding naming a missing object, component
/// or operation logs "UI: ..." with `owner`'s path and `event` and is skipped. Returns the
/// number of calls made. Any phase.
int fire_bindings(const Component& owner, std::string_view event, const std::vector<UiBinding>& bindings,
                  const OpArg& fallback = {});

/// What keeps each binding from being called as scene data holds it (a missing target,
/// component or operation, an argument the operation does not take), one text per fault,
/// starting with "<event>[index]: ". Checked after a scene loads.
[[nodiscard]] std::vector<std::string> binding_problems(std::string_view event, const std::vector<UiBinding>& bindings,
                                                        const OpArg& fallback = {});

/// How a button looks to the pointer; the window tints it by this.
enum class ButtonState { Normal, Highlighted, Pressed, Disabled };

/// A clickable widget: its rectangle is its object's RectTransform.
class Button : public Behaviour {
public:
    /// A non-interactable button is drawn greyed and ignores clicks (but still blocks them).
    bool interactable = true;
    std::vector<UiBinding> on_click;
    Color normal_color{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlighted_color{0.96f, 0.96f, 0.96f, 1.0f};
    Color pressed_color{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabled_color{0.78f, 0.78f, 0.78f, 0.5f};

    /// Fires every on_click binding, whatever the button's state (scripts, tests). Any phase.
    void click();
    /// A user's click: fires when interactable, active and enabled and not under a disabled
    /// canvas; returns whether it fired.
    bool press();
    /// Can the user click it now.
    [[nodiscard]] bool accepts_press() const;

    /// Set by the UI pointer (UiLayout::pointer) or the window.
    void set_hovered(bool hovered) { hovered_ = hovered; }
    void set_pressed(bool pressed) { pressed_ = pressed; }
    [[nodiscard]] bool hovered() const { return hovered_; }
    [[nodiscard]] bool pressed() const { return pressed_; }
    [[nodiscard]] ButtonState state() const;
    /// The tint for the current state.
    [[nodiscard]] Color state_color() const;

    void on_disable() override;

    static void describe(TypeBuilder<Button>& type);

private:
    bool hovered_ = false;
    bool pressed_ = false;
};

/// True when a Canvas on the object or an ancestor is disabled or inactive, which hides it.
[[nodiscard]] bool hidden_by_canvas(const GameObject& object);

}  // namespace engine

/// A binding holds an object reference: instantiate re-points it into the copied tree.
template <>
struct engine::FieldTraits<engine::UiBinding> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = true;
    static void to_json(const UiBinding& v, Json& out, const RefContext* ctx);
    static void from_json(UiBinding& v, const Json& j, RefContext* ctx);
    static void remap(UiBinding& v, const RefRemap& m) { FieldTraits<Ref<GameObject>>::remap(v.target, m); }
};
