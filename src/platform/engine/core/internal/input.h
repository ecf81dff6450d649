#pragma once

#include <bitset>
#include <optional>
#include <string_view>

#include "platform/engine/core/internal/math.h"

namespace engine {

enum class Key {
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Space, Enter, Tab, Backspace, LeftShift, RightShift, LeftCtrl, RightCtrl,
    LeftAlt, RightAlt, Up, Down, Left, Right,
    Count
};

/// "W", "Space", "LeftShift", "Num1", "F11", ... as in the enum.
[[nodiscard]] std::string_view key_name(Key key);
[[nodiscard]] std::optional<Key> key_from_name(std::string_view name);

enum class MouseButton { Left, Right, Middle, Count };

/// Raw keyboard and mouse state of this frame. The window (or a script) feeds events
/// between frames; the engine latches them at the start of each frame (phase 1).
class Input {
public:
    /// Held this frame.
    [[nodiscard]] bool key(Key k) const { return held_[index(k)]; }
    /// Went down since the previous frame.
    [[nodiscard]] bool key_down(Key k) const { return down_[index(k)]; }
    /// Went up since the previous frame.
    [[nodiscard]] bool key_up(Key k) const { return up_[index(k)]; }
    [[nodiscard]] bool mouse_button(MouseButton b) const { return key_slot(b, held_); }
    [[nodiscard]] bool mouse_button_down(MouseButton b) const { return key_slot(b, down_); }
    [[nodiscard]] bool mouse_button_up(MouseButton b) const { return key_slot(b, up_); }
    /// Pixels from the window's top-left corner.
    [[nodiscard]] vec2 mouse_position() const { return mouse_position_; }
    /// Pixels moved since the previous frame.
    [[nodiscard]] vec2 mouse_delta() const { return mouse_delta_; }
    /// Wheel steps since the previous frame; positive is away from the user.
    [[nodiscard]] float mouse_wheel() const { return wheel_; }

    /// Feeding, between frames.
    void set_key(Key k, bool is_down) { set_slot(index(k), is_down); }
    /// Down in the next frame and up in the one after it.
    void press_key(Key k);
    void set_mouse_button(MouseButton b, bool is_down) { set_slot(button_index(b), is_down); }
    void set_mouse_position(vec2 pixels) { mouse_position_ = pixels; }
    void add_mouse_motion(vec2 pixels) { pending_delta_ += pixels; }
    void add_mouse_wheel(float steps) { pending_wheel_ += steps; }

    /// Engine only: latches the events fed since the previous frame.
    void begin_frame();

private:
    static constexpr std::size_t kSlots = static_cast<std::size_t>(Key::Count) + 3;
    using Bits = std::bitset<kSlots>;
    static std::size_t index(Key k) { return static_cast<std::size_t>(k); }
    static std::size_t button_index(MouseButton b) {
        return static_cast<std::size_t>(Key::Count) + static_cast<std::size_t>(b);
    }
    static bool key_slot(MouseButton b, const Bits& bits) { return bits[button_index(b)]; }
    void set_slot(std::size_t slot, bool is_down);

    Bits held_, down_, up_;
    Bits target_;          // state the fed events leave behind
    Bits went_down_;       // went down at some point since the last frame
    Bits went_up_;
    Bits release_next_;    // pressed keys to release after one frame
    vec2 mouse_position_{0.0f};
    vec2 mouse_delta_{0.0f};
    vec2 pending_delta_{0.0f};
    float wheel_ = 0.0f;
    float pending_wheel_ = 0.0f;
};

}  // namespace engine
