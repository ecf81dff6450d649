#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/kit.h"

namespace app {

/// Where the UI pointer is and whether its button is held, as the window hands it on.
struct PointerState {
    /// Share of the screen from its top-left corner; off the screen when negative.
    engine::vec2 position{-1.0f, -1.0f};
    bool down = false;
    friend bool operator==(const PointerState&, const PointerState&) = default;
};

/// One frame of a player's input: what the autoplay bot decides and what a replay holds. It
/// reaches the game only through the player's input facility, the back key and the UI
/// pointer, the ways a person's keys, mouse and clicks do.
struct FrameInput {
    static constexpr double kDefaultFrameTime = 1.0 / 60.0;

    /// Seconds this frame steps.
    double dt = kDefaultFrameTime;
    /// Bit n is kit::InputFlag n: held this frame; pressed for this frame only.
    std::uint16_t held = 0;
    std::uint16_t pressed = 0;
    /// Sideways and forward, -1..1.
    engine::vec2 move{0.0f};
    /// Look delta in look units (the input facility's).
    engine::vec2 look{0.0f};
    /// Weapon slot 1..9 chosen this frame (its number key), 0 for none.
    int weapon_slot = 0;
    /// The back key (Escape) pressed: pause, or back out of a panel.
    bool back = false;
    PointerState pointer;

    void hold(kit::InputFlag flag) { held |= bit(flag); }
    void press(kit::InputFlag flag) { pressed |= bit(flag); }
    [[nodiscard]] bool holds(kit::InputFlag flag) const { return (held & bit(flag)) != 0; }
    [[nodiscard]] static std::uint16_t bit(kit::InputFlag flag) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(flag));
    }
    friend bool operator==(const FrameInput&, const FrameInput&) = default;
};

/// Hands `input` to the game before the frame steps: the player's input facility (when the
/// scene has one), the back key and the UI pointer. Between frames only.
void apply_frame_input(engine::Engine& world, const FrameInput& input);

}  // namespace app
