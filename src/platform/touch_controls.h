#pragma once

#include "platform/engine/core/core.h"

namespace engine {

class Engine;

/// The on-screen touch layer of one engine (obtain it with `engine.service<TouchControls>()`):
/// the movement joystick, which the game only shows and hides and the window draws later,
/// the platform back key, and the cursor lock and visibility the window applies. Plain
/// flags, main thread, any frame phase.
class TouchControls final : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::TouchControls;
    explicit TouchControls(Engine&) {}

    /// Shows or hides the movement joystick.
    void set_joystick_visible(bool visible) { joystick_visible_ = visible; }
    [[nodiscard]] bool joystick_visible() const { return joystick_visible_; }

    /// The window (or a script) reports the back key; it reads as pressed until the end of
    /// the frame it is read in (or the next frame, when set between frames).
    void press_back() { back_pressed_ = true; }
    [[nodiscard]] bool back_pressed() const { return back_pressed_; }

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

    /// After the frame: the back key press has been seen.
    void end_frame() override { back_pressed_ = false; }

private:
    bool joystick_visible_ = false;
    bool back_pressed_ = false;
    bool cursor_locked_ = false;
    bool cursor_visible_ = true;
    int player_inputs_ = 0;
    vec2 joystick_deflection_{0.0f};
};

inline void TouchControls::remove_player_input() {
    if (--player_inputs_ <= 0) {
        player_inputs_ = 0;
        joystick_deflection_ = vec2(0.0f);
    }
}

}  // namespace engine
