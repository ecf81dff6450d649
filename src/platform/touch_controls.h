#pragma once

#include "platform/engine/core/core.h"

namespace engine {

class Engine;

/// How the player plays: with a finger on the screen, or with keyboard, mouse and gamepad.
/// Touch-only widgets and hint texts follow it.
enum class InputStyle { Touch, Desktop };

/// The on-screen touch layer of one engine (obtain it with `engine.service<TouchControls>()`):
/// the movement joystick, which the game only shows and hides and the window draws later,
/// the platform back key, the cursor lock and visibility the window applies, and the input
/// style. Plain flags, main thread, any frame phase.
class TouchControls final : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::TouchControls;
    explicit TouchControls(Engine&) {}

    /// Touch until the window says otherwise: the scene data is laid out for a phone, and a
    /// headless run plays it as one unless its script asks for the desktop.
    void set_input_style(InputStyle style) { style_ = style; }
    [[nodiscard]] InputStyle input_style() const { return style_; }
    [[nodiscard]] bool touch_in_use() const { return style_ == InputStyle::Touch; }

    /// Shows or hides the movement joystick.
    void set_joystick_visible(bool visible) { joystick_visible_ = visible; }
    [[nodiscard]] bool joystick_visible() const { return joystick_visible_; }
    /// The HUD rectangle the joystick is drawn in while shown (a JoystickArea reports it);
    /// null while none is shown.
    void set_joystick_area(GameObject* area) { joystick_area_ = area; }
    [[nodiscard]] GameObject* joystick_area() const { return joystick_area_.get(); }

    /// The window (or a script) reports the back key; it reads as pressed until the end of
    /// the frame it is read in (or the next frame, when set between frames).
    void press_back() { back_pressed_ = true; }
    [[nodiscard]] bool back_pressed() const { return back_pressed_; }
    /// The back key's press for one taker only: true once per press, so a panel the press
    /// opens does not close again in the same frame.
    [[nodiscard]] bool take_back() {
        const bool fresh = back_pressed_ && !back_taken_;
        if (fresh) back_taken_ = true;
        return fresh;
    }

    /// The pointer is held at the window's centre (mouse look).
    void set_cursor_locked(bool locked) { cursor_locked_ = locked; }
    [[nodiscard]] bool cursor_locked() const { return cursor_locked_; }
    void set_cursor_visible(bool visible) { cursor_visible_ = visible; }
    [[nodiscard]] bool cursor_visible() const { return cursor_visible_; }

    /// The player's input rig (the kit's input facility) reports itself from on_enable and
    /// on_disable, so the window knows whether to hold the cursor for mouse look without
    /// searching the scene.
    void add_player_input() { ++player_inputs_; }
    void remove_player_input();
    [[nodiscard]] bool player_input_live() const { return player_inputs_ > 0; }
    /// What the joystick shows: the player input's movement this frame, each axis -1..1,
    /// set in its update; zero once no player input is live.
    void set_joystick_deflection(vec2 deflection) { joystick_deflection_ = deflection; }
    [[nodiscard]] vec2 joystick_deflection() const { return joystick_deflection_; }

    /// What a finger on the on-screen joystick asks for: each axis -1..1, y forward; zero
    /// once the finger lifts. The player's input rig adds it to the keys' movement.
    void set_joystick_input(vec2 input) { joystick_input_ = input; }
    [[nodiscard]] vec2 joystick_input() const { return joystick_input_; }

    /// After the frame: the back key press has been seen.
    void end_frame() override {
        back_pressed_ = false;
        back_taken_ = false;
    }

private:
    InputStyle style_ = InputStyle::Touch;
    bool joystick_visible_ = false;
    Ref<GameObject> joystick_area_;
    bool back_pressed_ = false;
    bool back_taken_ = false;
    bool cursor_locked_ = false;
    bool cursor_visible_ = true;
    int player_inputs_ = 0;
    vec2 joystick_deflection_{0.0f};
    vec2 joystick_input_{0.0f};
};

/// Registers TouchOnly, InputHint, BackKeyAction and JoystickArea. Safe to call more than once.
void register_touch_control_types();

inline void TouchControls::remove_player_input() {
    if (--player_inputs_ <= 0) {
        player_inputs_ = 0;
        joystick_deflection_ = vec2(0.0f);
    }
}

}  // namespace engine
