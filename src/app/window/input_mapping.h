#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/core/core.h"
#include "platform/player_options.h"
#include "platform/touch_controls.h"

union SDL_Event;

namespace engine {
class Engine;
}

namespace app {

/// What an event asks of the window itself rather than of the game.
enum class WindowCommand { None, Quit, ToggleFullscreen, Screenshot, ToggleFrameCounter, Resized };

/// The engine key of an SDL scancode, or nothing for keys the game does not know.
[[nodiscard]] std::optional<engine::Key> key_for_scancode(int scancode);

/// Where the on-screen joystick is drawn and taken hold of, in pixels from the top-left:
/// its area's rectangle when the HUD places one, else the bottom-left corner at the UI's
/// scale. Nothing while the joystick is not shown (not touch, hidden by the game or by a
/// panel over the HUD).
struct JoystickCircle {
    engine::vec2 centre{0.0f};
    float radius = 0.0f;
};
[[nodiscard]] std::optional<JoystickCircle> joystick_circle(const engine::Engine& engine, engine::vec2 screen);

/// Feeds SDL keyboard, mouse and game controller events into `engine.input()` between frames
/// (phase 1 latches them); Escape also presses the platform back key. Window coordinates are
/// scaled by `pixel_scale` (drawable pixels per window point) so the mouse speaks the
/// renderer's pixels. Mouse motion turns the view only while the pointer is captured (or,
/// with the touch style, while it drags), so pointing at a panel's buttons turns nothing.
/// A game controller plays through the player's bindings: left stick moves, right stick
/// looks, right trigger fires, left trigger zooms, X reloads, Y and the shoulders switch
/// weapons, A jumps (and clicks in menus), B crouches, the stick clicks sprint and melee,
/// back switches the fire mode, start is the back key (pause), the D-pad moves the menu
/// focus. Controllers are opened and closed as they come and go. Fingers: one put down on
/// the shown joystick moves the player as far as it is pulled from the centre; another drags
/// the view, holds the fire button and points at the widgets as the mouse does.
class InputMapping {
public:
    InputMapping() = default;
    ~InputMapping();
    InputMapping(const InputMapping&) = delete;
    InputMapping& operator=(const InputMapping&) = delete;

    /// Main thread, between frames.
    WindowCommand feed(const SDL_Event& event, engine::Engine& engine);
    void set_pixel_scale(engine::vec2 scale) { pixel_scale_ = scale; }
    /// The drawable's size in pixels; finger positions arrive as fractions of it.
    void set_screen_size(engine::vec2 size) { screen_ = size; }
    /// The mouse plays as a finger (`--touch` on a desktop): its own events are dropped and
    /// the finger events SDL makes of it drive the joystick, the look and the buttons.
    void set_mouse_is_finger(bool on) { mouse_is_finger_ = on; }
    [[nodiscard]] engine::vec2 pixel_scale() const { return pixel_scale_; }
    /// The pointer for the UI this frame: pixels from the top-left, left button held.
    [[nodiscard]] engine::vec2 pointer_position() const { return pointer_; }
    [[nodiscard]] bool pointer_down() const { return pointer_down_; }
    /// Left button released since the last call (immediate-mode GUI clicks).
    [[nodiscard]] bool take_click();
    /// Hands this frame's pointer to the widgets (hover, press, click), once a frame before
    /// the engine steps; `looking` (the pointer captured, or a full-screen ad up) points at
    /// nothing. A whole click between two frames is replayed as a press, then a release, so
    /// a click quicker than a frame still presses the button under it.
    void point_ui(engine::Engine& engine, bool looking);

    /// Whether the window holds the pointer for mouse look now; once a frame, before the
    /// engine steps. The motion of the first events after the pointer is taken is the
    /// system's jump to the window's centre, not the player's: it is dropped.
    void set_captured(bool captured);
    [[nodiscard]] bool captured() const { return captured_; }
    /// The input style the player's last device asks for (a finger: touch; keys, a real
    /// mouse or a controller: desktop); nothing for events that say nothing about it.
    [[nodiscard]] static std::optional<engine::InputStyle> style_of(const SDL_Event& event);
    void set_style(engine::InputStyle style) { style_ = style; }
    /// The menu key a controller event stands for (D-pad: arrows, A: Enter), if any.
    [[nodiscard]] static std::optional<engine::Key> menu_key_of(const SDL_Event& event);
    /// Once a frame before the engine steps: the right stick's look for `seconds`, fed as
    /// mouse motion while the pointer is captured.
    void gamepad_frame(engine::Engine& engine, double seconds);

private:
    WindowCommand key_event(const SDL_Event& event, engine::Engine& engine);
    /// A whole left click (down and up) since the last call.
    [[nodiscard]] bool take_tap();
    void motion_event(const SDL_Event& event, engine::Engine& engine);
    void finger_event(const SDL_Event& event, engine::Engine& engine);
    /// The pointer's own press and release, from the mouse's left button or a finger.
    void point(engine::Engine& engine, engine::vec2 at, bool down);
    void pull_joystick(engine::Engine& engine, engine::vec2 at);
    void controller_device(const SDL_Event& event, engine::Engine& engine);
    void controller_button(const SDL_Event& event, engine::Engine& engine);
    void controller_axis(const SDL_Event& event, engine::Engine& engine);
    /// Holds or releases what the player bound to `action`, for the controller.
    void hold_action(engine::Engine& engine, engine::InputAction action, bool down);
    void release_controller(engine::Engine& engine);

    /// Stick and trigger positions by SDL axis, -1..1 (triggers 0..1).
    std::array<float, 6> axes_{};
    /// Actions the controller holds now, so a pad that leaves lets go of them.
    std::array<bool, engine::kInputActionCount> pad_held_{};
    std::vector<void*> controllers_;
    engine::InputStyle style_ = engine::InputStyle::Desktop;
    bool captured_ = false;
    int settle_polls_ = 0;
    /// The left button went down since the last take_tap.
    bool went_down_ = false;

    engine::vec2 pixel_scale_{1.0f};
    engine::vec2 screen_{1280.0f, 720.0f};
    bool mouse_is_finger_ = false;
    /// SDL's finger ids of the finger on the joystick and of the one that points and looks.
    std::optional<std::int64_t> joystick_finger_;
    std::optional<std::int64_t> pointing_finger_;
    engine::vec2 pointer_{0.0f};
    bool pointer_down_ = false;
    bool clicked_ = false;
};

/// Whether the cursor should be held for mouse look now: never while a panel is shown (an
/// interactable button on an active screen-space canvas, or an immediate-mode button last
/// pass); otherwise when the game locks it or a player input rig is live (both as
/// TouchControls knows them). Reads the engine only; any phase outside component hooks.
[[nodiscard]] bool wants_cursor_captured(const engine::Engine& engine);

}  // namespace app
