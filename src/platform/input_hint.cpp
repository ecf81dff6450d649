/*
 * Keeps a hint's wording and its button in step with the input style, and lets a key click that
 * button on the desktop. apply() does the switching on enable and at the start of each update(),
 * which then polls the key.
 */
#include "platform/input_hint.h"

#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace engine {

Text* InputHint::text() const { return game_object().get_component_in_children<Text>(true); }

void InputHint::awake() {
    // Must run before apply() first writes the text, or the desktop wording could be taken for the
    // touch one.
    if (Text* t = text(); t && touch_text.empty()) touch_text = t->text;
}

void InputHint::apply() {
    const bool touch = engine().service<TouchControls>().touch_in_use();
    if (Text* t = text()) {
        // Without a desktop_text the touch text serves both styles.
        const std::string& wanted = touch || desktop_text.empty() ? touch_text : desktop_text;
        if (t->text != wanted) t->set_text(wanted);
    }
    if (desktop_key.empty()) return;
    // True only when the button's state differs from the wanted one, so set_enabled() runs on
    // changes alone.
    if (Button* button = game_object().get_component<Button>(); button && button->enabled() == !touch)
        button->set_enabled(touch);
}

void InputHint::update() {
    apply();
    if (desktop_key.empty() || engine().service<TouchControls>().touch_in_use()) return;
    const auto key = key_from_name(desktop_key);
    Button* button = game_object().get_component<Button>();
    // apply() has disabled the button by now, so the test leaves out enabled() and checks
    // interactable and the canvas instead.
    if (key && button && button->interactable && engine().input().key_down(*key) && !hidden_by_canvas(game_object()))
        button->click();
}

void InputHint::describe(TypeBuilder<InputHint>& type) {
    type.base<Behaviour>();
    type.field("touch_text", &InputHint::touch_text)
        .field("desktop_text", &InputHint::desktop_text)
        .field("desktop_key", &InputHint::desktop_key);
    type.invariant([](const InputHint& h) {
        std::vector<std::string> errors;
        if (!h.desktop_key.empty() && !key_from_name(h.desktop_key))
            errors.push_back("desktop_key \"" + h.desktop_key + "\" is not a key name (\"Enter\", \"Space\", \"E\", ...)");
        return errors;
    });
}

}  // namespace engine
