/*
 * Merges keyboard, mouse, touch stick and scripted input into one snapshot per frame. Every getter
 * calls sync(), and the first call in a new frame runs latch(), which builds frame_; later calls
 * in that frame read the same values. Scripted presses, look, wheel and weapon choices collect in
 * pending_ and are used up by one latch, while set_held() and set_move() last until changed.
 * Script input that arrives after the frame's latch therefore shows up in the next one.
 */
#include "platform/kit/input_facility.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/core/core.h"
#include "platform/touch_controls.h"
#include "platform/player_options.h"

namespace kit {

using engine::Key;
using engine::MouseButton;

namespace {

/// The flags are the actions after the four movement directions, in the same order.
constexpr engine::InputAction action_of(InputFlag flag) {
    return static_cast<engine::InputAction>(static_cast<int>(engine::InputAction::Fire) + static_cast<int>(flag));
}
// Checking both ends of the run stops the build when an action is added to only one of the two
// enums between Fire and Prone.
static_assert(action_of(InputFlag::Fire) == engine::InputAction::Fire);
static_assert(action_of(InputFlag::Prone) == engine::InputAction::Prone);

bool binding_held(const engine::Input& in, const engine::InputBinding& binding) {
    if (const Key* key = std::get_if<Key>(&binding)) return in.key(*key);
    return in.mouse_button(std::get<MouseButton>(binding));
}

bool binding_down(const engine::Input& in, const engine::InputBinding& binding) {
    if (const Key* key = std::get_if<Key>(&binding)) return in.key_down(*key);
    return in.mouse_button_down(std::get<MouseButton>(binding));
}

}  // namespace

void InputFacility::describe(engine::TypeBuilder<InputFacility>& type) {
    type.field("mouse_scale", &InputFacility::mouse_scale);
}

const engine::PlayerOptions& InputFacility::options() const { return engine().service<engine::PlayerOptions>(); }

void InputFacility::sync() const {
    const std::uint64_t frame = engine().time().frame_count();
    if (frame == latched_frame_) return;
    // Marked before latching, so the frame's pending input is consumed only once.
    latched_frame_ = frame;
    latch();
}

void InputFacility::latch() const {
    const engine::Input& in = engine().input();
    // Looked up once: a service lookup costs more than reading every binding.
    const engine::PlayerOptions& opts = options();
    Frame next;
    for (std::size_t i = 0; i < kInputFlagCount; ++i) {
        const engine::InputBinding& binding = opts.binding(action_of(static_cast<InputFlag>(i)));
        // A scripted press() counts as held for a single latch: on an idle flag both held and
        // pressed are true that frame, and both are false in the next.
        const bool held = binding_held(in, binding) || script_held_[i] || pending_.press[i];
        next.held[i] = held;
        // A key pressed and released between two frames still counts as one press.
        next.pressed[i] = binding_down(in, binding) || pending_.press[i] || (held && !previous_held_[i]);
    }
    previous_held_ = next.held;

    const auto axis_held = [&](engine::InputAction a) { return binding_held(in, opts.binding(a)) ? 1.0f : 0.0f; };
    const engine::vec2 keys_axis{axis_held(engine::InputAction::MoveRight) - axis_held(engine::InputAction::MoveLeft),
                                 axis_held(engine::InputAction::MoveForward) - axis_held(engine::InputAction::MoveBack)};
    const auto* touch = engine().find_service<engine::TouchControls>();
    const engine::vec2 stick = touch ? touch->joystick_input() : engine::vec2(0.0f);
    // Clamped per axis: a key at 1 plus a stick at 0.5 gives 1, while two keys held diagonally
    // give (1, 1), longer than one unit.
    next.move = glm::clamp(keys_axis + script_move_ + stick, engine::vec2(-1.0f), engine::vec2(1.0f));

    // Mouse y grows downward on screen; looking up is positive here unless inverted.
    const engine::vec2 mouse = in.mouse_delta();
    const float up = opts.invert_y() ? mouse.y : -mouse.y;
    // Scripted look is added after scaling, so sensitivity and inversion do not touch it.
    next.look = engine::vec2(mouse.x, up) * mouse_scale * opts.mouse_sensitivity() + pending_.look;

    constexpr Key kSlots[] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5,
                              Key::Num6, Key::Num7, Key::Num8, Key::Num9};
    for (int slot = 0; slot < 9; ++slot)
        if (in.key_down(kSlots[slot])) next.weapon_select = slot + 1;
    // A scripted choice overrides the number keys; among keys pressed in the same frame the
    // highest slot wins, as the loop overwrites lower ones.
    if (pending_.weapon_select != 0) next.weapon_select = pending_.weapon_select;
    next.wheel = in.mouse_wheel() + pending_.wheel;

    frame_ = next;
    pending_ = Pending{};
}

bool InputFacility::held(InputFlag flag) const {
    sync();
    return frame_.held[at(flag)];
}

bool InputFacility::pressed(InputFlag flag) const {
    sync();
    return frame_.pressed[at(flag)];
}

void InputFacility::clear(InputFlag flag) {
    // Syncing first matters: a latch later in the same frame would rebuild the flags and undo the
    // clear. previous_held_ is left alone, so a key still down reads as held again next frame but
    // not as a new press.
    sync();
    frame_.held[at(flag)] = false;
    frame_.pressed[at(flag)] = false;
}

engine::vec2 InputFacility::move() const {
    sync();
    return frame_.move;
}

engine::vec2 InputFacility::look() const {
    sync();
    return frame_.look;
}

int InputFacility::weapon_select() const {
    sync();
    return frame_.weapon_select;
}

float InputFacility::wheel() const {
    sync();
    return frame_.wheel;
}

void InputFacility::set_held(InputFlag flag, bool is_held) {
    assert(flag != InputFlag::Count && "not an input flag");
    script_held_[at(flag)] = is_held;
}

void InputFacility::press(InputFlag flag) {
    assert(flag != InputFlag::Count && "not an input flag");
    pending_.press[at(flag)] = true;
}

void InputFacility::set_move(float x, float z) { script_move_ = {x, z}; }

void InputFacility::set_look(float dx, float dy) { pending_.look += engine::vec2(dx, dy); }

void InputFacility::select_weapon(int slot) {
    assert(slot >= 1 && slot <= 9 && "weapon slots are 1..9");
    pending_.weapon_select = slot;
}

void InputFacility::scroll(float steps) { pending_.wheel += steps; }

void InputFacility::update() {
    // Latches even in frames where nobody reads input, which keeps previous_held_ current for
    // press detection.
    sync();
    engine().service<engine::TouchControls>().set_joystick_deflection(move());
}

// Registration follows the enabled state, so each add here needs its matching remove in
// on_disable().
void InputFacility::on_enable() { engine().service<engine::TouchControls>().add_player_input(); }
void InputFacility::on_disable() { engine().service<engine::TouchControls>().remove_player_input(); }

}  // namespace kit
