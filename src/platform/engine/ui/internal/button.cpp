/*
 * Runs the calls that UI events are bound to, and implements the button that fires them. A binding
 * names a target object, a component, an operation and an optional argument; resolve looks these
 * up by name each time. fire_bindings makes the calls and skips broken ones with a log line, while
 * binding_problems runs the same lookup without calling, to check data. Button adds the press
 * rules, state and colours, and the FieldTraits functions at the end write bindings to JSON and
 * read them back.
 */
#include "platform/engine/ui/internal/button.h"

#include "platform/engine/core/json.h"
#include "platform/engine/ui/internal/canvas.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

namespace {

/// The component a binding calls, or null with the reason in `why`; the target must be alive.
Component* resolve(const UiBinding& b, std::string& why) {
    Component* target = b.target->get_component(b.component);
    if (!target) {
        why = "\"" + b.target->path() + "\" has no component " + b.component;
        return nullptr;
    }
    const TypeInfo* info = type_registry().of(*target);
    // A component without type information ends up with a null op and is reported as lacking the
    // operation.
    const OpInfo* op = info ? info->find_op(b.operation) : nullptr;
    if (!op) {
        why = b.component + " has no operation \"" + b.operation + "\"";
        return nullptr;
    }
    return target;
}

// An unset argument (monostate) takes the event's own value; a set one wins over it. The result
// refers to one of the two parameters, so both must outlive its use.
const OpArg& argument_of(const UiBinding& b, const OpArg& fallback) {
    return std::holds_alternative<std::monostate>(b.argument) ? fallback : b.argument;
}

}  // namespace

int fire_bindings(const Component& owner, std::string_view event, const std::vector<UiBinding>& bindings,
                  const OpArg& fallback) {
    Engine& engine = owner.engine();
    // A call may edit the list (or destroy its owner at the end of the frame); run a copy.
    const std::vector<UiBinding> calls = bindings;
    // Counts the calls the engine reports as made; a skipped or refused binding does not stop the
    // ones after it.
    int made = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const UiBinding& b = calls[i];
        std::string why = "the target object is missing";
        // A target whose destroy is pending counts as missing, as it does for scene queries.
        Component* target = b.target && !b.target->is_destroyed() ? resolve(b, why) : nullptr;
        if (!target) {
            engine.log().error("UI: " + owner.game_object().path() + " " + owner.type_name() + "." +
                               std::string(event) + "[" + std::to_string(i) + "]: " + why + "; skipped");
            continue;
        }
        if (engine.call(*target, b.operation, argument_of(b, fallback))) ++made;
    }
    return made;
}

std::vector<std::string> binding_problems(std::string_view event, const std::vector<UiBinding>& bindings,
                                          const OpArg& fallback) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const UiBinding& b = bindings[i];
        const std::string where = std::string(event) + "[" + std::to_string(i) + "]: ";
        std::string why = "no target object";
        Component* target = b.target ? resolve(b, why) : nullptr;
        if (!target) {
            out.push_back(where + why);
            continue;
        }
        // The type info needs no null check: resolve returns a target only after finding both the
        // info and the operation.
        const OpInfo* op = type_registry().of(*target)->find_op(b.operation);
        OpArg converted;
        // The engine drops an argument an operation does not take; in data that is a mistake.
        const bool stray = op->arg == OpArgKind::None && !std::holds_alternative<std::monostate>(b.argument);
        // The converted value is thrown away; what matters is whether the conversion succeeds. The
        // fallback is checked as well, so a binding without an argument is reported if the event's
        // value does not fit the operation.
        if (stray || !convert_op_arg(op->arg, argument_of(b, fallback), converted))
            out.push_back(where + b.component + "." + b.operation + " takes " + op_arg_kind_name(op->arg));
    }
    return out;
}

// Looks at the object itself and then each parent up to the root. One disabled canvas anywhere on
// that path hides the object, even if a nearer canvas is enabled; with no canvas on the path the
// answer is false.
bool hidden_by_canvas(const GameObject& object) {
    // Asked every frame by widgets: walks the components in place instead of listing them.
    for (const GameObject* o = &object; o; o = o->parent_object())
        for (const auto& c : o->components())
            if (const auto* canvas = dynamic_cast<const Canvas*>(c.get());
                canvas && !canvas->is_destroyed() && !canvas->is_active_and_enabled())
                return true;
    return false;
}

// Fires without asking accepts_press, so calling the registered "click" operation works on a
// disabled button too; press is the guarded way in.
void Button::click() { fire_bindings(*this, "on_click", on_click); }

bool Button::accepts_press() const {
    return interactable && is_active_and_enabled() && !hidden_by_canvas(game_object());
}

bool Button::press() {
    if (!accepts_press()) return false;
    click();
    return true;
}

// The order of the tests is the priority: a button both hovered and pressed is Pressed, and one
// that is not interactable is Disabled whatever the pointer does.
ButtonState Button::state() const {
    if (!interactable) return ButtonState::Disabled;
    if (pressed_) return ButtonState::Pressed;
    if (hovered_) return ButtonState::Highlighted;
    return ButtonState::Normal;
}

Color Button::state_color() const {
    switch (state()) {
        case ButtonState::Normal: return normal_color;
        case ButtonState::Highlighted: return highlighted_color;
        case ButtonState::Pressed: return pressed_color;
        case ButtonState::Disabled: return disabled_color;
    }
    // Gives a defined colour if the state matches none of the cases.
    return normal_color;
}

void Button::on_disable() {
    // Cleared here so that a button enabled again does not come back still looking hovered or
    // pressed.
    hovered_ = false;
    pressed_ = false;
    engine().service<UiLayout>().release(*this);
}

void Button::describe(TypeBuilder<Button>& type) {
    type.base<Behaviour>();
    type.field("interactable", &Button::interactable).field("on_click", &Button::on_click);
    type.field("normal_color", &Button::normal_color).field("highlighted_color", &Button::highlighted_color);
    type.field("pressed_color", &Button::pressed_color).field("disabled_color", &Button::disabled_color);
    type.op("click", &Button::click);
    // Lets a check of the data report broken bindings before anyone clicks. No fallback is passed,
    // just as click passes none.
    type.invariant([](const Button& b) { return binding_problems("on_click", b.on_click); });
}

void FieldTraits<UiBinding>::to_json(const UiBinding& v, Json& out, const RefContext* ctx) {
    out = Json::object();
    FieldTraits<Ref<GameObject>>::to_json(v.target, out["target"], ctx);
    out["component"] = v.component;
    out["operation"] = v.operation;
    std::visit(
        [&out](const auto& a) {
            // An unset argument writes no key at all, and from_json reads the absent key back as
            // unset.
            if constexpr (!std::is_same_v<std::decay_t<decltype(a)>, std::monostate>) out["argument"] = a;
        },
        v.argument);
}

namespace {

// Missing, non-string and empty values all give the same error, so a binding that was read has
// both names filled in.
std::string required_name(const Json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty())
        throw FieldError(std::string("a binding needs a non-empty string \"") + key + "\"");
    return it->get<std::string>();
}

OpArg read_argument(const Json& j) {
    // An explicit null means the same as leaving the key out.
    if (j.is_null()) return std::monostate{};
    if (j.is_boolean()) return j.get<bool>();
    // The JSON number's own kind picks the type: 3 is kept as an int, 3.0 becomes a float.
    // Integers go through the int field reader, whose errors from_json prefixes like the others.
    if (j.is_number_integer()) {
        int i = 0;
        FieldTraits<int>::from_json(i, j, nullptr);
        return i;
    }
    if (j.is_number_float()) return j.get<float>();
    if (j.is_string()) return j.get<std::string>();
    detail::throw_type("an argument (nothing, a number, a boolean or a string)", j);
}

}  // namespace

void FieldTraits<UiBinding>::from_json(UiBinding& v, const Json& j, RefContext* ctx) {
    if (!j.is_object()) detail::throw_type("a binding {\"target\", \"component\", \"operation\", \"argument\"}", j);
    // Unknown keys are refused so that a typo such as "arguments" is an error instead of a binding
    // that quietly loses its argument.
    for (const auto& [key, value] : j.items())
        if (key != "target" && key != "component" && key != "operation" && key != "argument")
            throw FieldError("unknown binding key \"" + key + "\" (one of: target, component, operation, argument)");
    // Filled on the side and moved into v at the very end, so a throw part way leaves v as it was.
    UiBinding out;
    out.component = required_name(j, "component");
    out.operation = required_name(j, "operation");
    // The target may be absent: the binding still loads, and binding_problems then reports "no
    // target object".
    if (const auto t = j.find("target"); t != j.end()) {
        try {
            FieldTraits<Ref<GameObject>>::from_json(out.target, *t, ctx);
        } catch (const FieldError& e) {
            // Rethrown with a prefix so the message tells which part of the binding was wrong.
            throw FieldError(std::string("binding target: ") + e.what());
        }
    }
    if (const auto a = j.find("argument"); a != j.end()) {
        try {
            out.argument = read_argument(*a);
        } catch (const FieldError& e) {
            throw FieldError(std::string("binding argument: ") + e.what());
        }
    }
    v = std::move(out);
}

}  // namespace engine
