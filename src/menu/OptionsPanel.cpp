/*
 * Links the settings controls to the platform's player options, which hold the actual values.
 * Start fills the sliders from the options; each handler then writes its control's value there and
 * redraws the texts from what the options report. Rebinding spans several frames: listenForKey
 * records the action and the frame, update waits until the click has passed, and bind_pressed
 * takes the first input and ends the wait. listening_ is the state they share, and show_bindings
 * reads it too, so it is changed before the labels are redrawn.
 */
#include "menu/OptionsPanel.h"

#include <cstdio>

#include "platform/engine/ui/ui.h"
#include "platform/player_options.h"

namespace {

// Rounds to the given number of decimals: 59.6 with 0 decimals gives "60". snprintf cuts off a
// longer result rather than overrun the buffer.
std::string fixed(float value, int decimals) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(value));
    return buffer;
}

void set_text(engine::Text* text, const std::string& value) {
    if (text) text->set_text(value);
}

// Sets the slider without its change notification, so filling the panel does not run the change
// handlers and write the options back.
void set_slider(engine::Slider* slider, float value) {
    if (slider) slider->set_value_without_notify(value);
}

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

engine::PlayerOptions& OptionsPanel::options() const { return engine().service<engine::PlayerOptions>(); }

void OptionsPanel::start() {
    const engine::PlayerOptions& o = options();
    set_slider(sensitivitySlider, o.mouse_sensitivity());
    set_slider(scopedSensitivitySlider, o.scoped_sensitivity());
    set_slider(fieldOfViewSlider, o.field_of_view());
    show_values();
    show_bindings();
}

// Reads the options rather than the sliders, so a value changed by the setter or from outside the
// panel is shown as it really stands.
void OptionsPanel::show_values() {
    const engine::PlayerOptions& o = options();
    set_text(sensitivityText, fixed(o.mouse_sensitivity(), 2));
    set_text(scopedSensitivityText, fixed(o.scoped_sensitivity(), 2));
    set_text(fieldOfViewText, fixed(o.field_of_view(), 0));
    set_text(invertYText, on_off(o.invert_y()));
    set_text(fullscreenText, on_off(o.fullscreen()));
}

void OptionsPanel::show_bindings() {
    // Stops at the shorter of labels and actions, so a scene with fewer or more labels than
    // actions stays within both.
    for (std::size_t i = 0; i < bindingTexts.size() && i < engine::kInputActionCount; ++i) {
        // The action being rebound shows "..." in place of its key until the wait ends.
        const bool waiting = static_cast<int>(i) == listening_;
        set_text(bindingTexts[i], waiting ? "..." : engine::binding_name(options().binding(static_cast<engine::InputAction>(i))));
    }
}

void OptionsPanel::say(const std::string& message) { set_text(messageText, message); }

void OptionsPanel::changeSensitivity() {
    if (sensitivitySlider) options().set_mouse_sensitivity(sensitivitySlider->value);
    show_values();
}

void OptionsPanel::changeScopedSensitivity() {
    if (scopedSensitivitySlider) options().set_scoped_sensitivity(scopedSensitivitySlider->value);
    show_values();
}

void OptionsPanel::changeFieldOfView() {
    if (fieldOfViewSlider) options().set_field_of_view(fieldOfViewSlider->value);
    show_values();
}

void OptionsPanel::toggleInvertY() {
    options().set_invert_y(!options().invert_y());
    show_values();
}

void OptionsPanel::toggleFullscreen() {
    options().set_fullscreen(!options().fullscreen());
    show_values();
}

void OptionsPanel::listenForKey(int action) {
    // The index comes from the button's scene data and is later cast to InputAction, so one
    // outside the enum is turned away here, leaving any wait in progress as it was.
    if (action < 0 || action >= static_cast<int>(engine::kInputActionCount)) {
        log().warning("OPTIONS: " + game_object().path() + " has no action " + std::to_string(action) + " to bind");
        return;
    }
    // A second call while waiting simply moves the wait to the new action; the earlier one keeps
    // its binding.
    listening_ = action;
    listen_frame_ = engine().time().frame_count();
    say("Press a key or a mouse button for " + std::string(engine::action_name(static_cast<engine::InputAction>(action))));
    show_bindings();
}

void OptionsPanel::resetBindings() {
    // Ends any wait first; otherwise its label would still read "..." and the next key pressed
    // would be bound over the defaults.
    listening_ = -1;
    options().reset_bindings();
    say("Every key is back to its default");
    show_bindings();
}

void OptionsPanel::update() {
    // The click or Enter that asked for a key lands in the next frame: it is no answer.
    if (listening_ >= 0 && engine().time().frame_count() > listen_frame_ + 1) bind_pressed();
    // The window's own fullscreen key changes the option too.
    show_values();
}

void OptionsPanel::bind_pressed() {
    const engine::Input& in = engine().input();
    const auto action = static_cast<engine::InputAction>(listening_);
    // Tested before the key scan, which would otherwise find Escape and bind it. The old binding
    // is left alone.
    if (in.key_down(engine::Key::Escape)) {
        listening_ = -1;
        say(std::string(engine::action_name(action)) + " unchanged");
        show_bindings();
        return;
    }
    // Keys are scanned before mouse buttons, each in enum order, and the first hit stops both
    // loops. If several go down in the same frame, the lowest key wins.
    std::optional<engine::InputBinding> pressed;
    for (int k = 0; k < static_cast<int>(engine::Key::Count) && !pressed; ++k)
        if (in.key_down(static_cast<engine::Key>(k))) pressed = static_cast<engine::Key>(k);
    for (int b = 0; b < static_cast<int>(engine::MouseButton::Count) && !pressed; ++b)
        if (in.mouse_button_down(static_cast<engine::MouseButton>(b))) pressed = static_cast<engine::MouseButton>(b);
    // Nothing went down this frame, so listening_ stays set and the next update tries again.
    if (!pressed) return;
    std::string message;
    options().bind(action, *pressed, &message);
    // The wait ends whatever bind decided; the message it filled in tells the player the outcome,
    // and another try needs another click on the key button.
    listening_ = -1;
    say(message);
    show_bindings();
}

void OptionsPanel::describe(engine::TypeBuilder<OptionsPanel>& type) {
    type.field("sensitivitySlider", &OptionsPanel::sensitivitySlider)
        .field("sensitivityText", &OptionsPanel::sensitivityText)
        .field("scopedSensitivitySlider", &OptionsPanel::scopedSensitivitySlider)
        .field("scopedSensitivityText", &OptionsPanel::scopedSensitivityText)
        .field("fieldOfViewSlider", &OptionsPanel::fieldOfViewSlider)
        .field("fieldOfViewText", &OptionsPanel::fieldOfViewText)
        .field("invertYText", &OptionsPanel::invertYText)
        .field("fullscreenText", &OptionsPanel::fullscreenText)
        .field("bindingTexts", &OptionsPanel::bindingTexts)
        .field("messageText", &OptionsPanel::messageText);
    type.op("changeSensitivity", &OptionsPanel::changeSensitivity)
        .op("changeScopedSensitivity", &OptionsPanel::changeScopedSensitivity)
        .op("changeFieldOfView", &OptionsPanel::changeFieldOfView)
        .op("toggleInvertY", &OptionsPanel::toggleInvertY)
        .op("toggleFullscreen", &OptionsPanel::toggleFullscreen)
        .op("listenForKey", &OptionsPanel::listenForKey)
        .op("resetBindings", &OptionsPanel::resetBindings);
}
