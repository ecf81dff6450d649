#include "platform/engine/core/internal/input.h"

#include <array>

namespace engine {

namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kKeyNames{
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U",
    "V", "W", "X", "Y", "Z", "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Escape", "Space", "Enter",
    "Tab", "Backspace", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt", "Up",
    "Down", "Left", "Right"};

}  // namespace

std::string_view key_name(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "?";
}

std::optional<Key> key_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == name) return static_cast<Key>(i);
    return std::nullopt;
}

void Input::press_key(Key k) {
    set_key(k, true);
    release_next_[index(k)] = true;
}

void Input::set_slot(std::size_t slot, bool is_down) {
    if (is_down && !target_[slot]) went_down_[slot] = true;
    if (!is_down && target_[slot]) went_up_[slot] = true;
    target_[slot] = is_down;
}

void Input::begin_frame() {
    const Bits before = held_;
    held_ = target_;
    // A key pressed and released between two frames still counts as down for one frame.
    down_ = (went_down_ | (held_ & ~before));
    const Bits ups = went_up_ | (before & ~held_);
    up_ = ups & ~down_;
    went_down_.reset();
    // A tap's release is reported in the frame after its press.
    went_up_ = ups & down_;
    mouse_delta_ = pending_delta_;
    pending_delta_ = vec2(0.0f);
    wheel_ = pending_wheel_;
    pending_wheel_ = 0.0f;
    // Keys pressed for a single frame are released for the next one.
    const Bits release = release_next_;
    release_next_.reset();
    for (std::size_t i = 0; i < kSlots; ++i)
        if (release[i]) set_slot(i, false);
}

}  // namespace engine
