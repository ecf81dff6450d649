// The menus without a mouse: the focus goes to the widgets the pointer could reach, the
// arrows pick the nearest one that way, Enter clicks and Left/Right step a slider.
#include <gtest/gtest.h>

#include <string>

#include "app/window/keyboard_focus.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace {

using engine::Key;

// Drives keyboard focus over a small menu built in code on a 1280x720 screen. Each test places
// widgets under one canvas, sends key presses to the focus object, then checks either the centre
// of the focused rectangle or the name a clicked button wrote into a shared log text.
class KeyboardFocusTest : public ::testing::Test {
protected:
    // Anchors at opposite corners with zero size_delta stretch the canvas over the whole screen.
    // The log stays outside the canvas and must exist before button() is called.
    KeyboardFocusTest() {
        e.service<engine::Graphics>().set_screen_size(1280, 720);
        canvas.add_component<engine::RectTransform>();
        canvas.add_component<engine::Canvas>();
        auto& rt = *canvas.get_component<engine::RectTransform>();
        rt.anchor_min = {0, 0};
        rt.anchor_max = {1, 1};
        rt.size_delta = {0, 0};
        log = &e.create_object("Log").add_component<engine::Text>();
    }
    // Positions are offsets from the screen centre with y up: {-200, 100} lands at pixel (640 -
    // 200, 360 - 100) = (440, 260).
    engine::GameObject& widget(const std::string& name, engine::vec2 at) {
        engine::GameObject& o = e.create_object(name, &canvas.transform());
        auto& rt = o.add_component<engine::RectTransform>();
        rt.anchored_position = at;
        rt.size_delta = {200, 60};
        return o;
    }
    // A click calls set_text on the log with the button's own name, so log->text names the last
    // button clicked.
    engine::Button& button(const std::string& name, engine::vec2 at) {
        auto& b = widget(name, at).add_component<engine::Button>();
        b.on_click.push_back({&log->game_object(), "Text", "set_text", std::string(name)});
        return b;
    }
    // Empty while nothing has focus; otherwise in screen pixels with y down.
    std::optional<engine::vec2> focus_at() {
        const auto r = focus.rect(e);
        return r ? std::optional(r->center()) : std::nullopt;
    }

    // Declaration order matters: e binds to world, and canvas is created through e.
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::GameObject& canvas = e.create_object("UI");
    engine::Text* log = nullptr;
    app::KeyboardFocus focus;
};

// Volume sits at (440, 460), below Settings, so the second Down reaches it and Right then adds
// 0.05.
TEST_F(KeyboardFocusTest, ArrowsMoveToTheNearestWidgetThatWayAndEnterClicks) {
    button("Play", {-200, 100});
    button("Settings", {-200, 0});
    button("Shop", {200, 100});
    auto& volume = widget("Volume", {-200, -100}).add_component<engine::Slider>();
    volume.value = 0.5f;

    EXPECT_FALSE(focus_at()) << "no focus before a key";
    EXPECT_TRUE(focus.key_down(Key::Down, e));
    EXPECT_EQ(focus_at(), engine::vec2(440, 260)) << "the first key shows the focus on the first widget";
    focus.key_down(Key::Right, e);
    EXPECT_EQ(focus_at(), engine::vec2(840, 260));
    focus.key_down(Key::Left, e);
    focus.key_down(Key::Down, e);
    EXPECT_EQ(focus_at(), engine::vec2(440, 360));
    EXPECT_TRUE(focus.key_down(Key::Enter, e));
    EXPECT_EQ(log->text, "Settings");

    focus.key_down(Key::Down, e);
    focus.key_down(Key::Right, e);
    EXPECT_FLOAT_EQ(volume.value, 0.55f) << "a slider steps instead of moving the focus";
    EXPECT_FALSE(focus.key_down(Key::W, e)) << "other keys are the game's";
}

// The pop-up spans y 210 to 510, covering Play at 260; Back, from 530 to 590, stays clear. Ok
// shares Play's spot but is the pop-up's child.
TEST_F(KeyboardFocusTest, SkipsWidgetsThatAPopUpCoversOrThatTakeNoClicks) {
    button("Play", {0, 100});
    button("Locked", {0, 0}).interactable = false;
    button("Back", {0, -200});
    engine::GameObject& popup = widget("Popup", {0, 0});
    popup.get_component<engine::RectTransform>()->size_delta = {1280, 300};
    popup.add_component<engine::Image>();
    button("Ok", {0, 100}).game_object().transform().set_parent(&popup.transform());

    focus.key_down(Key::Tab, e);
    ASSERT_TRUE(focus_at());
    focus.key_down(Key::Enter, e);
    EXPECT_EQ(log->text, "Ok") << "the pop-up's button, not the one beneath it";
    focus.key_down(Key::Tab, e);
    focus.key_down(Key::Enter, e);
    EXPECT_EQ(log->text, "Back") << "the locked button is left out";
}

}  // namespace
