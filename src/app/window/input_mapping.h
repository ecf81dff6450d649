#pragma once

#include <optional>

#include "platform/engine/core/core.h"

union SDL_Event;

namespace engine {
class Engine;
}

namespace app {

/// What an event asks of the window itself rather than of the game.
enum class WindowCommand { None, Quit, ToggleFullscreen, Screenshot, ToggleFrameCounter, Resized };

/// The engine key of an SDL scancode, or nothing for keys the game does not know.
[[nodiscard]] std::optional<engine::Key> key_for_scancode(int scancode);

/// Feeds SDL keyboard and mouse events into `engine.input()` between frames (phase 1 latches
/// them); Escape also presses the platform back key. Window coordinates are scaled by
/// `pixel_scale` (drawable pixels per window point) so the mouse speaks the renderer's
/// pixels.
class InputMapping {
public:
    /// Main thread, between frames.
    WindowCommand feed(const SDL_Event& event, engine::Engine& engine);
    void set_pixel_scale(engine::vec2 scale) { pixel_scale_ = scale; }
    [[nodiscard]] engine::vec2 pixel_scale() const { return pixel_scale_; }
    /// The pointer for the UI this frame: pixels from the top-left, left button held.
    [[nodiscard]] engine::vec2 pointer_position() const { return pointer_; }
    [[nodiscard]] bool pointer_down() const { return pointer_down_; }
    /// Left button released since the last call (immediate-mode GUI clicks).
    [[nodiscard]] bool take_click();

private:
    WindowCommand key_event(const SDL_Event& event, engine::Engine& engine);

    engine::vec2 pixel_scale_{1.0f};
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
