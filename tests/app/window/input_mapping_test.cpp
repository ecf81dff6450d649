#include <gtest/gtest.h>

#include <SDL.h>

#include "app/window/input_mapping.h"
#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/input_facility.h"
#include "platform/touch_controls.h"
#include "support/test_world.h"

namespace {

using kit::InputFlag;

SDL_Event key(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event mouse_button(Uint8 button, bool down, int x = 10, int y = 20) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

class InputMappingTest : public ::testing::Test {
protected:
    InputMappingTest() {
        engine::register_engine_types();
        engine::register_ui_types();
        facility = &e.create_object("Player").add_component<kit::InputFacility>();
    }
    /// Feeds the events, then runs one frame so the engine latches them.
    void frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& ev : events) mapping.feed(ev, e);
        world.frames(1);
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    app::InputMapping mapping;
    kit::InputFacility* facility = nullptr;
};

TEST_F(InputMappingTest, KeysAndButtonsSetTheGamesFlags) {
    struct Case {
        SDL_Event down;
        SDL_Event up;
        InputFlag flag;
    };
    const Case cases[] = {
        {mouse_button(SDL_BUTTON_LEFT, true), mouse_button(SDL_BUTTON_LEFT, false), InputFlag::Fire},
        {mouse_button(SDL_BUTTON_RIGHT, true), mouse_button(SDL_BUTTON_RIGHT, false), InputFlag::Zoom},
        {key(SDL_SCANCODE_R, true), key(SDL_SCANCODE_R, false), InputFlag::Reload},
        {key(SDL_SCANCODE_V, true), key(SDL_SCANCODE_V, false), InputFlag::FireMode},
        {key(SDL_SCANCODE_F, true), key(SDL_SCANCODE_F, false), InputFlag::Flashlight},
        {key(SDL_SCANCODE_Q, true), key(SDL_SCANCODE_Q, false), InputFlag::Melee},
        {key(SDL_SCANCODE_G, true), key(SDL_SCANCODE_G, false), InputFlag::Grenade},
        {key(SDL_SCANCODE_LSHIFT, true), key(SDL_SCANCODE_LSHIFT, false), InputFlag::Sprint},
        {key(SDL_SCANCODE_LCTRL, true), key(SDL_SCANCODE_LCTRL, false), InputFlag::Crouch},
        {key(SDL_SCANCODE_SPACE, true), key(SDL_SCANCODE_SPACE, false), InputFlag::Jump},
    };
    for (const Case& c : cases) {
        const int index = static_cast<int>(c.flag);
        frame({c.down});
        EXPECT_TRUE(facility->pressed(c.flag)) << "flag " << index;
        EXPECT_TRUE(facility->held(c.flag)) << "flag " << index;
        frame({});
        EXPECT_TRUE(facility->held(c.flag)) << "still held, flag " << index;
        EXPECT_FALSE(facility->pressed(c.flag)) << "pressed only once, flag " << index;
        frame({c.up});
        EXPECT_FALSE(facility->held(c.flag)) << "released, flag " << index;
    }
}

TEST_F(InputMappingTest, MovementLookWeaponsAndWheel) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 50;
    motion.motion.y = 40;
    motion.motion.xrel = 6;
    motion.motion.yrel = -3;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    mapping.set_pixel_scale({2.0f, 2.0f});
    frame({key(SDL_SCANCODE_W, true), key(SDL_SCANCODE_D, true), key(SDL_SCANCODE_3, true), motion, wheel});
    EXPECT_EQ(facility->move(), engine::vec2(1.0f, 1.0f));
    EXPECT_EQ(facility->weapon_select(), 3);
    EXPECT_EQ(facility->wheel(), 1.0f);
    EXPECT_EQ(e.input().mouse_delta(), engine::vec2(12.0f, -6.0f)) << "motion in drawable pixels";
    EXPECT_EQ(e.input().mouse_position(), engine::vec2(100.0f, 80.0f));
    frame({key(SDL_SCANCODE_W, false), key(SDL_SCANCODE_D, false)});
    EXPECT_EQ(facility->move(), engine::vec2(0.0f, 0.0f));
    EXPECT_EQ(facility->weapon_select(), 0);
}

TEST_F(InputMappingTest, WindowKeysAreCommandsAndEscapeIsTheBackKey) {
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_F11, true), e), app::WindowCommand::ToggleFullscreen);
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_RETURN, true, KMOD_LALT), e), app::WindowCommand::ToggleFullscreen);
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_RETURN, true), e), app::WindowCommand::None);
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_F12, true), e), app::WindowCommand::Screenshot);
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_F3, true), e), app::WindowCommand::ToggleFrameCounter);
    EXPECT_EQ(mapping.feed(key(SDL_SCANCODE_F3, true, KMOD_NONE, true), e), app::WindowCommand::None) << "auto-repeat";
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(mapping.feed(quit, e), app::WindowCommand::Quit);

    for (const SDL_Scancode back : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_AC_BACK}) {
        SCOPED_TRACE(SDL_GetScancodeName(back));
        mapping.feed(key(back, true), e);
        EXPECT_TRUE(e.service<engine::TouchControls>().back_pressed());
        world.frames(1);
        EXPECT_TRUE(e.input().key_down(engine::Key::Escape));
        mapping.feed(key(back, false), e);
        world.frames(1);
    }
}

TEST_F(InputMappingTest, LeftClickIsTakenOnceOnRelease) {
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, true, 5, 6), e);
    EXPECT_TRUE(mapping.pointer_down());
    EXPECT_FALSE(mapping.take_click());
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 5, 6), e);
    EXPECT_TRUE(mapping.take_click());
    EXPECT_FALSE(mapping.take_click());
    EXPECT_EQ(mapping.pointer_position(), engine::vec2(5.0f, 6.0f));
}

TEST_F(InputMappingTest, CursorIsCapturedDuringPlayAndReleasedOnPanels) {
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "a player rig and no panel";

    engine::GameObject& panel = e.create_object("Panel");
    panel.add_component<engine::RectTransform>();
    panel.add_component<engine::Canvas>();
    engine::GameObject& replay = e.create_object("Replay", &panel.transform());
    replay.add_component<engine::RectTransform>();
    auto& button = replay.add_component<engine::Button>();
    EXPECT_FALSE(app::wants_cursor_captured(e)) << "a panel with a button is shown";

    button.interactable = false;
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "a greyed button is no panel to click";
    button.interactable = true;
    panel.set_active(false);
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "the panel is hidden";

    facility->game_object().set_active(false);
    EXPECT_FALSE(app::wants_cursor_captured(e)) << "no player: menus keep the cursor";
    e.service<engine::TouchControls>().set_cursor_locked(true);
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "the game asked for the lock";
}

}  // namespace
