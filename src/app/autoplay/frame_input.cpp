#include "app/autoplay/frame_input.h"

#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace app {

namespace {

void feed_input_facility(kit::InputFacility& facility, const FrameInput& input) {
    for (std::size_t i = 0; i < kit::kInputFlagCount; ++i) {
        const auto flag = static_cast<kit::InputFlag>(i);
        facility.set_held(flag, input.holds(flag));
        if ((input.pressed & FrameInput::bit(flag)) != 0) facility.press(flag);
    }
    facility.set_move(input.move.x, input.move.y);
    if (input.look != engine::vec2(0.0f)) facility.set_look(input.look.x, input.look.y);
}

}  // namespace

void apply_frame_input(engine::Engine& world, const FrameInput& input) {
    if (auto* facility = world.find_object_of_type<kit::InputFacility>()) feed_input_facility(*facility, input);
    // The weapon carrier takes its slots from the number keys, as a person presses them.
    if (input.weapon_slot >= 1 && input.weapon_slot <= 9)
        world.input().press_key(static_cast<engine::Key>(static_cast<int>(engine::Key::Num0) + input.weapon_slot));
    if (input.back) {
        // As the window does for Escape: the key, and the platform's back key.
        world.input().press_key(engine::Key::Escape);
        world.service<engine::TouchControls>().press_back();
    }
    // The pointer travels as a share of the screen, so a run plays the same in any window.
    auto& layout = world.service<engine::UiLayout>();
    layout.pointer(input.pointer.position * layout.screen_size(), input.pointer.down);
}

}  // namespace app
