/*
 * Feeds hand-built SDL events to app::InputMapping and checks what reaches the far end: the
 * player's InputFacility, the engine's input, the touch controls service, or a button that writes
 * its name into a log. Events go in first through feed, point_ui then offers the pointer to the
 * widgets, and a world frame lets the engine latch the result. That order matters, because a click
 * taken by a widget must not also fire. The mapping keeps held buttons and pointer capture from
 * one call to the next, so the steps within a test build on each other.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "app/window/input_mapping.h"
#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/back_key_action.h"
#include "platform/engine/render/render.h"
#include "platform/input_hint.h"
#include "platform/kit/input_facility.h"
#include "platform/touch_controls.h"
#include "platform/joystick_area.h"
#include "platform/touch_only.h"
#include "support/test_world.h"

namespace {

using kit::InputFlag;

// Sets the scancode and leaves the key symbol zero, so these tests rest on the physical key and
// not on the keyboard layout.
SDL_Event key(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// The device id stays zero, which marks a real mouse; a test that wants the echo of a finger sets
// button.which to SDL_TOUCH_MOUSEID itself.
SDL_Event mouse_button(Uint8 button, bool down, int x = 10, int y = 20) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The absolute position is the same in each event; the relative part is what a test varies.
SDL_Event motion(int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 50;
    e.motion.y = 40;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event pad_button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}

SDL_Event pad_axis(Uint8 axis, float value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    // Scales -1..1 to SDL's signed 16-bit range: 1.0 becomes 32767, and -0.9 becomes -29490 after
    // the cast cuts off the fraction.
    e.caxis.value = static_cast<Sint16>(value * 32767.0f);
    return e;
}

class InputMappingTest : public ::testing::Test {
protected:
    InputMappingTest() {
        engine::register_engine_types();
        engine::register_ui_types();
        engine::register_touch_control_types();
        // The tests' pixel positions depend on this size: (640, 360) is the middle, where
        // panel_button puts its button.
        e.service<engine::Graphics>().set_screen_size(1280, 720);
        e.service<engine::TouchControls>().set_input_style(engine::InputStyle::Desktop);
        facility = &e.create_object("Player").add_component<kit::InputFacility>();
        log = &e.create_object("Log").add_component<engine::Text>();
    }
    /// A full-screen canvas with one button in the middle that writes `name` into the log.
    engine::Button& panel_button(const std::string& name) {
        engine::GameObject& canvas = e.create_object(name + "Panel");
        auto& rt = canvas.add_component<engine::RectTransform>();
        rt.anchor_min = {0, 0};
        rt.anchor_max = {1, 1};
        canvas.add_component<engine::Canvas>();
        engine::GameObject& o = e.create_object(name, &canvas.transform());
        o.add_component<engine::RectTransform>().size_delta = {200, 80};
        auto& b = o.add_component<engine::Button>();
        // The click is a stored call: target object, component name, method name and argument.
        // Reading log->text afterwards tells which button was pressed, and an empty text that none
        // was.
        b.on_click.push_back({&log->game_object(), "Text", "set_text", name});
        return b;
    }
    /// Feeds the events, then runs one frame so the engine latches them.
    void frame(std::initializer_list<SDL_Event> events) {
        // The pointer is not offered to the widgets here, so a click sent this way goes to the
        // game. Tests about buttons call feed and point_ui themselves.
        for (const SDL_Event& ev : events) mapping.feed(ev, e);
        world.frames(1);
    }

    test::TestWorld world;
    // Refers into world, which must therefore be declared before it, since members are initialised
    // in order of declaration.
    engine::Engine& e = world.engine();
    app::InputMapping mapping;
    kit::InputFacility* facility = nullptr;
    engine::Text* log = nullptr;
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
    // Each control goes through a press, a frame without events and a release. pressed() holds for
    // the first frame alone, while held() must last through the empty frame, where nothing repeats
    // the key.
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
    // This local hides the motion() helper for the rest of the test.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 50;
    motion.motion.y = 40;
    motion.motion.xrel = 6;
    motion.motion.yrel = -3;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    // Two drawable pixels to each window unit: the motion (6, -3) becomes (12, -6) and the
    // position (50, 40) becomes (100, 80).
    mapping.set_pixel_scale({2.0f, 2.0f});
    // Capture is set over several frames before any motion is fed, because motion that arrives as
    // the pointer is being taken is dropped.
    mapping.set_captured(true);
    frame({});
    mapping.set_captured(true);
    frame({});
    mapping.set_captured(true);
    frame({key(SDL_SCANCODE_W, true), key(SDL_SCANCODE_D, true), key(SDL_SCANCODE_3, true), motion, wheel});
    // Forward and right together give a full 1 on both axes; the diagonal is not shortened to unit
    // length.
    EXPECT_EQ(facility->move(), engine::vec2(1.0f, 1.0f));
    EXPECT_EQ(facility->weapon_select(), 3);
    EXPECT_EQ(facility->wheel(), 1.0f);
    EXPECT_EQ(e.input().mouse_delta(), engine::vec2(12.0f, -6.0f)) << "motion in drawable pixels";
    EXPECT_EQ(e.input().mouse_position(), engine::vec2(100.0f, 80.0f));
    frame({key(SDL_SCANCODE_W, false), key(SDL_SCANCODE_D, false)});
    EXPECT_EQ(facility->move(), engine::vec2(0.0f, 0.0f));
    // The 3 key has not been released, so weapon_select() reports the press for its own frame and
    // not the key being held.
    EXPECT_EQ(facility->weapon_select(), 0);
}

TEST_F(InputMappingTest, WindowKeysAreCommandsAndEscapeIsTheBackKey) {
    // The commands come back from feed itself; no engine frame is needed to see them.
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
        // The back press is known to the touch controls as soon as the event is fed, while the
        // engine's Escape key shows only after a frame. The key is released at the end of the pass
        // so that the next one begins with a new press.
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
    // A click counts once the button is up again, and take_click() consumes it: the first call
    // after the release returns true, the next false.
    EXPECT_FALSE(mapping.take_click());
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 5, 6), e);
    EXPECT_TRUE(mapping.take_click());
    EXPECT_FALSE(mapping.take_click());
    EXPECT_EQ(mapping.pointer_position(), engine::vec2(5.0f, 6.0f));
}

TEST_F(InputMappingTest, CursorIsCapturedDuringPlayAndReleasedOnPanels) {
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "a player rig and no panel";

    engine::Button& replay = panel_button("Replay");
    EXPECT_FALSE(app::wants_cursor_captured(e)) << "a panel with a button is shown";

    replay.interactable = false;
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "a greyed button is no panel to click";
    replay.interactable = true;
    // The parent is the canvas made by panel_button. Hiding it must count even though the button's
    // own object has not been switched off.
    replay.game_object().transform().parent()->game_object().set_active(false);
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "the panel is hidden";

    // The HUD's own buttons are for fingers: on a desktop they keep nothing from the hunt.
    engine::Button& pause = panel_button("Pause");
    pause.game_object().add_component<engine::TouchOnly>();
    // A frame runs after the component is added, and again after each change of style below,
    // before the result is read.
    world.frames(1);
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "a touch-only HUD button";
    e.service<engine::TouchControls>().set_input_style(engine::InputStyle::Touch);
    world.frames(1);
    EXPECT_TRUE(pause.accepts_press()) << "a finger presses it";
    EXPECT_FALSE(app::wants_cursor_captured(e)) << "a finger is never held for look";
    e.service<engine::TouchControls>().set_input_style(engine::InputStyle::Desktop);
    world.frames(1);

    facility->game_object().set_active(false);
    EXPECT_FALSE(app::wants_cursor_captured(e)) << "no player: menus keep the cursor";
    // The lock asked for by the game wins even though the player rig is still inactive.
    e.service<engine::TouchControls>().set_cursor_locked(true);
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "the game asked for the lock";
}

TEST_F(InputMappingTest, MotionTurnsOnlyWhileCapturedAndNotTheJumpToTheCentre) {
    struct Case {
        const char* what;
        bool captured_before;
        bool captured_now;
        engine::vec2 turn;
    };
    const Case cases[] = {
        {"pointing at a panel turns nothing", false, false, {0, 0}},
        {"the frame the pointer is taken: its jump is dropped", false, true, {0, 0}},
        {"held for look", true, true, {4, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new mapping for each case, so its capture history is just what the case sets up.
        app::InputMapping fresh;
        // Repeating the earlier state lets it settle, so the call after the loop is a change only
        // in the second case. There the motion (4, -2) must be dropped; in the third the pointer
        // was already held and the motion turns the view.
        for (int i = 0; i < 3; ++i) fresh.set_captured(c.captured_before);
        fresh.set_captured(c.captured_now);
        fresh.feed(motion(4, -2), e);
        world.frames(1);
        EXPECT_EQ(e.input().mouse_delta(), c.turn);
    }
    // The touch style looks by dragging.
    app::InputMapping touch;
    touch.set_style(engine::InputStyle::Touch);
    // The button goes down before the motion: in the touch style it is the drag that turns the
    // view, with no capture at all.
    touch.feed(mouse_button(SDL_BUTTON_LEFT, true), e);
    touch.feed(motion(6, 1), e);
    world.frames(1);
    EXPECT_EQ(e.input().mouse_delta(), engine::vec2(6, 1));
}

TEST_F(InputMappingTest, AClickWithinOneFrameFiresAndPressesTheButton) {
    // Hunting: down and up between two frames still fire once.
    frame({mouse_button(SDL_BUTTON_LEFT, true), mouse_button(SDL_BUTTON_LEFT, false)});
    EXPECT_TRUE(facility->pressed(InputFlag::Fire));
    frame({});
    EXPECT_FALSE(facility->pressed(InputFlag::Fire));

    // On a panel: the same quick click presses the button under the pointer.
    panel_button("Resume");
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, true, 640, 360), e);
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 640, 360), e);
    // No engine frame runs in this part: the button's action has already been carried out when
    // point_ui returns.
    mapping.point_ui(e, false);
    EXPECT_EQ(log->text, "Resume");

    // A click held over a frame is pressed once, on release.
    log->set_text("");
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, true, 640, 360), e);
    mapping.point_ui(e, false);
    EXPECT_EQ(log->text, "");
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 640, 360), e);
    mapping.point_ui(e, false);
    EXPECT_EQ(log->text, "Resume");

    // While the pointer looks around it presses nothing.
    log->set_text("");
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, true, 640, 360), e);
    mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 640, 360), e);
    // The second argument says that the pointer is held for look. The click lands on the same spot
    // as before, yet the button must not take it.
    mapping.point_ui(e, true);
    EXPECT_EQ(log->text, "");
}

TEST_F(InputMappingTest, AQuickClickOnAButtonDoesNotAlsoFire) {
    // At a few frames a second a click on START goes down and up within the frame in which
    // its press starts the hunt; the gun must not hear it. As the window runs a frame:
    // events, the pointer on the widgets (unless held for look), then the step.
    const auto quick_click = [&](bool looking) {
        // Both halves of the click are fed before point_ui, and point_ui comes before the step. If
        // the step ran first, Fire would be latched before the button could claim the click.
        mapping.feed(mouse_button(SDL_BUTTON_LEFT, true, 640, 360), e);
        mapping.feed(mouse_button(SDL_BUTTON_LEFT, false, 640, 360), e);
        mapping.point_ui(e, looking);
        world.frames(1);
    };
    engine::GameObject& panel = panel_button("Start").game_object().transform().parent()->game_object();
    quick_click(false);
    EXPECT_EQ(log->text, "Start");
    EXPECT_FALSE(facility->pressed(InputFlag::Fire));

    // On the open view the same click fires.
    panel.set_active(false);
    quick_click(false);
    EXPECT_TRUE(facility->pressed(InputFlag::Fire));

    // Held for look, a click fires wherever the hidden pointer is.
    panel.set_active(true);
    // Several calls, as in the motion test, so the pointer counts as held and not as just being
    // taken.
    for (int i = 0; i < 3; ++i) mapping.set_captured(true);
    // The log still reads "Start" from the first click, which would hide whether this one pressed
    // the button.
    log->set_text("");
    quick_click(true);
    EXPECT_TRUE(facility->pressed(InputFlag::Fire));
    EXPECT_EQ(log->text, "");
}

TEST_F(InputMappingTest, EscapePausesTheHuntAndResumesFromThePausePanel) {
    // The HUD's back action opens the pause panel; the panel's closes it again. One press
    // serves one of them, so the panel it opens stays.
    engine::GameObject& hud = e.create_object("HUD");
    engine::GameObject& pause = e.create_object("PausePanel");
    pause.set_active(false);
    hud.add_component<engine::BackKeyAction>().on_back.push_back({&log->game_object(), "Text", "set_text", std::string("pause")});
    pause.add_component<engine::BackKeyAction>().on_back.push_back(
        {&log->game_object(), "Text", "set_text", std::string("resume")});

    // Down and up arrive before the same step, and the back action must still run once.
    mapping.feed(key(SDL_SCANCODE_ESCAPE, true), e);
    mapping.feed(key(SDL_SCANCODE_ESCAPE, false), e);
    world.frames(1);
    EXPECT_EQ(log->text, "pause");
    // The actions only write to the log, so the test swaps the two objects by hand, as a real
    // pause would.
    hud.set_active(false);
    pause.set_active(true);
    world.frames(1);
    // The panel became active after the press was used. If that press were still pending in this
    // frame, the log would read "resume".
    EXPECT_EQ(log->text, "pause") << "no second press";
    mapping.feed(key(SDL_SCANCODE_ESCAPE, true), e);
    world.frames(1);
    EXPECT_EQ(log->text, "resume");
}

TEST_F(InputMappingTest, AGamepadPlaysThroughThePlayersBindings) {
    struct Case {
        SDL_Event down;
        SDL_Event up;
        InputFlag flag;
    };
    // Triggers are axes, not buttons, so the mapping has to decide when one is down: 0.8 must
    // count as pressed and 0.1 as released.
    const Case cases[] = {
        {pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f), pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f), InputFlag::Fire},
        {pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.8f), pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.1f), InputFlag::Zoom},
        {pad_button(SDL_CONTROLLER_BUTTON_X, true), pad_button(SDL_CONTROLLER_BUTTON_X, false), InputFlag::Reload},
        {pad_button(SDL_CONTROLLER_BUTTON_A, true), pad_button(SDL_CONTROLLER_BUTTON_A, false), InputFlag::Jump},
        {pad_button(SDL_CONTROLLER_BUTTON_B, true), pad_button(SDL_CONTROLLER_BUTTON_B, false), InputFlag::Crouch},
        {pad_button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), pad_button(SDL_CONTROLLER_BUTTON_LEFTSTICK, false), InputFlag::Sprint},
        {pad_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true), pad_button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false), InputFlag::Melee},
        {pad_button(SDL_CONTROLLER_BUTTON_BACK, true), pad_button(SDL_CONTROLLER_BUTTON_BACK, false), InputFlag::FireMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flag));
        frame({c.down});
        EXPECT_TRUE(facility->pressed(c.flag));
        frame({});
        EXPECT_TRUE(facility->held(c.flag));
        frame({c.up});
        EXPECT_FALSE(facility->held(c.flag));
    }

    // Sticks: left moves (up is forward), right looks while the pointer is held for look.
    frame({pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.9f), pad_axis(SDL_CONTROLLER_AXIS_LEFTY, -0.9f)});
    // SDL's vertical axis grows downwards, so -0.9 is stick up and moves forward. A deflection of
    // 0.9 already gives the full 1 on both axes.
    EXPECT_EQ(facility->move(), engine::vec2(1.0f, 1.0f));
    frame({pad_axis(SDL_CONTROLLER_AXIS_LEFTX, 0.1f), pad_axis(SDL_CONTROLLER_AXIS_LEFTY, 0.0f)});
    EXPECT_EQ(facility->move(), engine::vec2(0.0f, 0.0f)) << "inside the dead zone";
    mapping.feed(pad_axis(SDL_CONTROLLER_AXIS_RIGHTX, 1.0f), e);
    // A stick held still sends no further events, so its look is produced here from its position
    // and the elapsed time, a tenth of a second.
    mapping.gamepad_frame(e, 0.1);
    world.frames(1);
    EXPECT_EQ(e.input().mouse_delta(), engine::vec2(0.0f)) << "not captured: the stick is no look";
    mapping.set_captured(true);
    mapping.gamepad_frame(e, 0.1);
    // The stick was not moved again: its position from the earlier event still counts once the
    // pointer is captured.
    world.frames(1);
    EXPECT_GT(e.input().mouse_delta().x, 50.0f) << "full right: a turn to the right";
    EXPECT_EQ(e.input().mouse_delta().y, 0.0f);

    // Shoulders and Y switch weapons; start is the back key; the D-pad and A steer menus.
    frame({pad_button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true)});
    EXPECT_EQ(facility->wheel(), 1.0f);
    frame({pad_button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true)});
    // The right shoulder is still down at this point; the new press alone sets the direction, so
    // the result is -1 and not a sum of the two.
    EXPECT_EQ(facility->wheel(), -1.0f);
    mapping.feed(pad_button(SDL_CONTROLLER_BUTTON_START, true), e);
    EXPECT_TRUE(e.service<engine::TouchControls>().back_pressed());
    EXPECT_EQ(app::InputMapping::menu_key_of(pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true)), engine::Key::Down);
    EXPECT_EQ(app::InputMapping::menu_key_of(pad_button(SDL_CONTROLLER_BUTTON_A, true)), engine::Key::Enter);
    // Only the press yields a menu key; the release gives nothing, so one push of the button does
    // not act twice in a menu.
    EXPECT_EQ(app::InputMapping::menu_key_of(pad_button(SDL_CONTROLLER_BUTTON_A, false)), std::nullopt);

    // A pad that leaves lets go of what it held.
    frame({pad_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f)});
    EXPECT_TRUE(facility->held(InputFlag::Fire));
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    // The trigger event carried device id 0 and the removal names 99. Fire must be let go all the
    // same, since no release event will come from a pad that has left.
    gone.cdevice.which = 99;
    frame({gone});
    EXPECT_FALSE(facility->held(InputFlag::Fire));
}

TEST_F(InputMappingTest, TheStyleFollowsTheDeviceAndHintsFollowTheStyle) {
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    SDL_Event finger_click = mouse_button(SDL_BUTTON_LEFT, true);
    // SDL also sends mouse events for touches and marks them with this id. If the echo counted as
    // a mouse, a tap would switch the style to touch and straight back to desktop.
    finger_click.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_EQ(app::InputMapping::style_of(finger), engine::InputStyle::Touch);
    EXPECT_EQ(app::InputMapping::style_of(finger_click), std::nullopt) << "a finger's mouse echo says nothing";
    EXPECT_EQ(app::InputMapping::style_of(mouse_button(SDL_BUTTON_LEFT, true)), engine::InputStyle::Desktop);
    EXPECT_EQ(app::InputMapping::style_of(key(SDL_SCANCODE_W, true)), engine::InputStyle::Desktop);

    // A tutorial hint: its text names the keys on a desktop, and Enter presses it there.
    engine::Button& hint = panel_button("Hint0");
    hint.game_object().add_component<engine::Text>().set_text("Drag to look around, then tap here");
    auto& words = hint.game_object().add_component<engine::InputHint>();
    words.desktop_text = "Move the mouse to look around, then press Enter";
    words.desktop_key = "Enter";
    // Called by hand once the desktop words and key are in place. The text set above is the touch
    // wording, which has to come back when the style changes.
    words.awake();
    world.frames(1);
    EXPECT_EQ(hint.game_object().get_component<engine::Text>()->text, "Move the mouse to look around, then press Enter");
    // Normally a shown button frees the cursor; this one is pressed by Enter on a desktop, so
    // mouse look can go on.
    EXPECT_TRUE(app::wants_cursor_captured(e)) << "the hint keeps nothing from mouse look";
    frame({key(SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(log->text, "Hint0");

    e.service<engine::TouchControls>().set_input_style(engine::InputStyle::Touch);
    world.frames(1);
    EXPECT_EQ(hint.game_object().get_component<engine::Text>()->text, "Drag to look around, then tap here");
    EXPECT_TRUE(hint.accepts_press());
}

// SDL gives finger positions and movement as fractions of the window, so pixels are divided by the
// 1280 × 720 screen: (640, 360) becomes (0.5, 0.5), and a drag of 40 pixels to the right is
// 0.03125.
SDL_Event finger(Uint32 type, SDL_FingerID id, engine::vec2 at, engine::vec2 moved = engine::vec2(0.0f)) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = at.x / 1280.0f;
    e.tfinger.y = at.y / 720.0f;
    e.tfinger.dx = moved.x / 1280.0f;
    e.tfinger.dy = moved.y / 720.0f;
    return e;
}

// The phone's controls: a finger on the joystick walks, another looks, fires and presses
// buttons, and the mouse echo of a finger counts once.
TEST_F(InputMappingTest, FingersDriveTheJoystickTheLookAndTheButtons) {
    auto& touch = e.service<engine::TouchControls>();
    touch.set_input_style(engine::InputStyle::Touch);
    touch.set_joystick_visible(true);
    // The style is set twice, on the service that the game reads and on the mapping that
    // interprets the events. The mapping also gets the screen size, because finger events carry no
    // pixels.
    mapping.set_style(engine::InputStyle::Touch);
    mapping.set_screen_size({1280.0f, 720.0f});
    engine::GameObject& hud = e.create_object("Hud");
    auto& hud_rect = hud.add_component<engine::RectTransform>();
    hud_rect.anchor_min = {0, 0};
    hud_rect.anchor_max = {1, 1};
    hud.add_component<engine::Canvas>();
    engine::GameObject& area = e.create_object("Joystick", &hud.transform());
    auto& area_rect = area.add_component<engine::RectTransform>();
    // With both anchors on one point the area does not stretch with its parent, so size_delta is
    // its full size: 200 across, hence the radius of 100 checked below.
    area_rect.anchor_min = area_rect.anchor_max = {0.15f, 0.2f};
    area_rect.size_delta = {200, 200};
    area.add_component<engine::JoystickArea>();
    world.frames(1);
    const auto stick = app::joystick_circle(e, {1280.0f, 720.0f});
    ASSERT_TRUE(stick);
    EXPECT_NEAR(stick->radius, 100.0f, 0.5f);

    // Half a radius to the right of the centre gives 0.5: the joystick is graded, unlike the pad's
    // stick, which gave full speed at 0.9.
    frame({finger(SDL_FINGERDOWN, 1, stick->centre + engine::vec2(stick->radius * 0.5f, 0.0f))});
    EXPECT_NEAR(facility->move().x, 0.5f, 1e-3f);
    EXPECT_NEAR(facility->move().y, 0.0f, 1e-3f);
    EXPECT_FALSE(facility->held(InputFlag::Fire)) << "the joystick's finger does not shoot";
    // Screen y grows downwards, so subtracting moves the finger up. Three radii away is past the
    // rim, and the result is limited to 1.
    frame({finger(SDL_FINGERMOTION, 1, stick->centre - engine::vec2(0.0f, stick->radius * 3.0f))});
    EXPECT_NEAR(facility->move().y, 1.0f, 1e-3f) << "pulled up and past the rim: full speed forward";

    // A second finger, at the same time: it drags the view and holds the trigger.
    frame({finger(SDL_FINGERDOWN, 2, {900, 300}), finger(SDL_FINGERMOTION, 2, {940, 300}, {40, 0})});
    EXPECT_GT(facility->look().x, 0.0f);
    EXPECT_TRUE(facility->held(InputFlag::Fire));
    EXPECT_NEAR(facility->move().y, 1.0f, 1e-3f) << "the joystick still walks";

    // Both fingers lift in the same frame, and each must let go of its own control: the movement
    // for 1, the trigger for 2.
    frame({finger(SDL_FINGERUP, 1, stick->centre), finger(SDL_FINGERUP, 2, {940, 300})});
    EXPECT_EQ(facility->move(), engine::vec2(0.0f));
    EXPECT_FALSE(facility->held(InputFlag::Fire));

    // A finger's tap presses a button; its mouse echo is not a second press.
    panel_button("Tap");
    SDL_Event echo = mouse_button(SDL_BUTTON_LEFT, true, 640, 360);
    echo.button.which = SDL_TOUCH_MOUSEID;
    mapping.feed(echo, e);
    // The echo is ignored outright, so the press that reaches the button comes from finger 3
    // alone.
    EXPECT_FALSE(mapping.pointer_down());
    mapping.feed(finger(SDL_FINGERDOWN, 3, {640, 360}), e);
    mapping.feed(finger(SDL_FINGERUP, 3, {640, 360}), e);
    mapping.point_ui(e, false);
    EXPECT_EQ(log->text, "Tap");
}

TEST_F(InputMappingTest, AMouseThatPlaysAsAFingerLeavesItsOwnEventsToTheFinger) {
    // With this set, the mouse's own button events are left out and the finger events drive the
    // game instead. Handling both would count one press twice.
    mapping.set_mouse_is_finger(true);
    frame({mouse_button(SDL_BUTTON_LEFT, true)});
    EXPECT_FALSE(facility->held(InputFlag::Fire));
    frame({finger(SDL_FINGERDOWN, 7, {900, 300})});
    EXPECT_TRUE(facility->held(InputFlag::Fire));
}

}  // namespace
