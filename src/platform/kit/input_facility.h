#pragma once

#include <array>
#include <cstdint>

#include "platform/engine/core/core.h"

namespace engine {
class PlayerOptions;
}

namespace kit {

/// The buttons the game reads as this frame's flags.
enum class InputFlag {
    Fire, Zoom, Reload, FireMode, Melee, Flashlight, Grenade, Extra, Sprint, Crouch, Jump, Prone,
    Count
};
inline constexpr std::size_t kInputFlagCount = static_cast<std::size_t>(InputFlag::Count);

/// This frame's player input as flags, axes and deltas, on the player rig.
///
/// Filled from `engine.input()` through the player's bindings (`engine::PlayerOptions`; by
/// default WASD move, left button fire, right button zoom, R reload, V fire mode, E extra,
/// F flashlight, Q melee, G grenade, Shift sprint, Ctrl crouch, Z prone, Space jump), mouse
/// look at the player's sensitivity, 1-9 and the wheel switching weapons, merged with what a
/// script sets. The state is latched once per frame on the
/// first query of that frame (any phase), so flags are ready before any `update` reads them
/// whatever the creation order; between frames queries answer for the last frame.
class InputFacility : public engine::Component {
public:
    /// Look delta units per mouse pixel, before the player's sensitivity.
    float mouse_scale = 1.0f;

    static void describe(engine::TypeBuilder<InputFacility>& type);

    /// Held this frame (key, mouse button, script hold or script press).
    [[nodiscard]] bool held(InputFlag flag) const;
    /// Went down this frame.
    [[nodiscard]] bool pressed(InputFlag flag) const;
    /// Drops the flag (held and pressed) for the rest of this frame: the game consumes a press.
    void clear(InputFlag flag);

    /// Sideways (x, +right) and forward (y, +forward) movement, each -1..1.
    [[nodiscard]] engine::vec2 move() const;
    /// This frame's look delta: x turns right, y looks up (mouse pixels × mouse_scale × the
    /// player's sensitivity, y flipped when the player inverts it).
    [[nodiscard]] engine::vec2 look() const;
    /// Weapon slot 1..9 chosen this frame, 0 when none.
    [[nodiscard]] int weapon_select() const;
    /// Wheel steps this frame; positive is away from the user.
    [[nodiscard]] float wheel() const;

    /// Script feeding, between frames or during one (then it counts from the next frame).
    /// Holds the flag until released.
    void set_held(InputFlag flag, bool is_held);
    /// Held and pressed for the next frame only.
    void press(InputFlag flag);
    /// Movement axes kept until changed; added to the keys and clamped to -1..1.
    void set_move(float x, float z);
    /// Look delta for the next frame only.
    void set_look(float dx, float dy);
    /// Weapon slot (1..9) chosen in the next frame.
    void select_weapon(int slot);
    /// Wheel steps in the next frame.
    void scroll(float steps);


    /// Latches the frame and shows its movement on the touch joystick.
    void update() override;
    /// Report the rig to the touch layer while live (the window's cursor capture).
    void on_enable() override;
    void on_disable() override;

private:
    struct Frame {
        std::array<bool, kInputFlagCount> held{};
        std::array<bool, kInputFlagCount> pressed{};
        engine::vec2 move{0.0f};
        engine::vec2 look{0.0f};
        int weapon_select = 0;
        float wheel = 0.0f;
    };
    struct Pending {
        std::array<bool, kInputFlagCount> press{};
        engine::vec2 look{0.0f};
        int weapon_select = 0;
        float wheel = 0.0f;
    };
    /// Latches this frame's state once per frame.
    void sync() const;
    void latch() const;
    [[nodiscard]] const engine::PlayerOptions& options() const;
    [[nodiscard]] static std::size_t at(InputFlag flag) { return static_cast<std::size_t>(flag); }

    std::array<bool, kInputFlagCount> script_held_{};
    engine::vec2 script_move_{0.0f};
    mutable Pending pending_;
    mutable Frame frame_;
    mutable std::array<bool, kInputFlagCount> previous_held_{};
    mutable std::uint64_t latched_frame_ = 0;
};

}  // namespace kit
