// The player's options: defaults, the store under keys of their own, corrupt values,
// rebinding without doubling a key, and the kit's input following them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/kit_types.h"
#include "platform/player_options.h"
#include "support/test_world.h"

namespace {

using engine::InputAction;
using engine::Key;
using engine::MouseButton;
using engine::PlayerOptions;

TEST(PlayerOptions, SurviveARestartUnderKeysOfTheirOwn) {
    // Declared before both engines and so removed after them; the store's file must outlast each
    // engine that uses it.
    test::TempDir dir;
    engine::EngineConfig config;
    config.prefs_path = dir.file("prefs.db");
    {
        // The inner scope ends the first engine before the second opens the same file. What the
        // second one reads can then only have come from the store.
        engine::Engine e(config);
        auto& o = e.service<PlayerOptions>();
        EXPECT_FLOAT_EQ(o.mouse_sensitivity(), PlayerOptions::kDefaultSensitivity);
        EXPECT_FLOAT_EQ(o.field_of_view(), PlayerOptions::kDefaultFieldOfView);
        EXPECT_EQ(o.binding(InputAction::Jump), engine::InputBinding(Key::Space));
        o.set_mouse_sensitivity(2.5f);
        o.set_scoped_sensitivity(0.4f);
        o.set_invert_y(true);
        o.set_field_of_view(90.0f);
        o.set_fullscreen(true);
        // J is free by default, so this is a plain binding with no other action moved.
        EXPECT_EQ(o.bind(InputAction::Jump, Key::J), engine::BindResult::Bound);
        EXPECT_FALSE(e.prefs().has_key("Sound")) << "the audio settings keep their own keys";
    }
    engine::Engine again(config);
    const auto& o = again.service<PlayerOptions>();
    EXPECT_FLOAT_EQ(o.mouse_sensitivity(), 2.5f);
    EXPECT_FLOAT_EQ(o.scoped_sensitivity(), 0.4f);
    EXPECT_TRUE(o.invert_y());
    EXPECT_FLOAT_EQ(o.field_of_view(), 90.0f);
    EXPECT_TRUE(o.fullscreen());
    EXPECT_EQ(o.binding(InputAction::Jump), engine::InputBinding(Key::J));
}

TEST(PlayerOptions, ACorruptValueFallsBackToItsDefaultWithAWarning) {
    // Each row spoils one key in a different way: text where a number belongs, a number out of
    // range, an integer that is neither 0 nor 1, a name that is no key or button, and a real key
    // that may not be bound.
    struct Case {
        const char* key;
        std::function<void(engine::Prefs&)> write;
        std::function<bool(const PlayerOptions&)> is_default;
    };
    const std::vector<Case> cases{
        {"Options.MouseSensitivity", [](engine::Prefs& p) { p.set_string("Options.MouseSensitivity", "fast"); },
         [](const PlayerOptions& o) { return o.mouse_sensitivity() == PlayerOptions::kDefaultSensitivity; }},
        {"Options.FieldOfView", [](engine::Prefs& p) { p.set_float("Options.FieldOfView", 400.0f); },
         [](const PlayerOptions& o) { return o.field_of_view() == PlayerOptions::kDefaultFieldOfView; }},
        {"Options.InvertY", [](engine::Prefs& p) { p.set_int("Options.InvertY", 7); },
         [](const PlayerOptions& o) { return !o.invert_y(); }},
        {"Options.Key.Fire", [](engine::Prefs& p) { p.set_string("Options.Key.Fire", "Trigger"); },
         [](const PlayerOptions& o) { return o.binding(InputAction::Fire) == engine::InputBinding(MouseButton::Left); }},
        {"Options.Key.Jump", [](engine::Prefs& p) { p.set_string("Options.Key.Jump", "Escape"); },
         [](const PlayerOptions& o) { return o.binding(InputAction::Jump) == engine::InputBinding(Key::Space); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::TestWorld world;
        // The bad value has to be in the store before the options service is first asked for, as
        // the stored values are checked when it loads them.
        c.write(world.engine().prefs());
        const auto& o = world.engine().service<PlayerOptions>();
        EXPECT_TRUE(c.is_default(o));
        EXPECT_TRUE(world.log().contains(std::string("OPTIONS: \"") + c.key + "\"")) << "warned about";
    }
}

TEST(PlayerOptions, TwoActionsStoredOnOneKeyGoBackToTheDefaults) {
    test::TestWorld world;
    // Only Jump is moved to R, but Reload is on R by default, so one stored key is enough to make
    // the clash.
    world.engine().prefs().set_string("Options.Key.Jump", "R");
    // J clashes with nothing, yet Sprint is expected back on LeftShift below: a clash resets all
    // the bindings and not just the two involved.
    world.engine().prefs().set_string("Options.Key.Sprint", "J");
    const auto& o = world.engine().service<PlayerOptions>();
    EXPECT_EQ(o.binding(InputAction::Jump), engine::InputBinding(Key::Space));
    EXPECT_EQ(o.binding(InputAction::Reload), engine::InputBinding(Key::R));
    EXPECT_EQ(o.binding(InputAction::Sprint), engine::InputBinding(Key::LeftShift));
    EXPECT_TRUE(world.log().contains("bound to two actions"));
}

TEST(PlayerOptions, ABindingInUseIsSwappedAndAKeptOneRefusedNeverDoubled) {
    test::TestWorld world;
    auto& o = world.engine().service<PlayerOptions>();
    std::string message;
    // Reload held R and MoveForward held W. Taking W gives R to MoveForward, so no action is left
    // without a key and no key serves two.
    EXPECT_EQ(o.bind(InputAction::Reload, Key::W, &message), engine::BindResult::Swapped);
    EXPECT_EQ(o.binding(InputAction::Reload), engine::InputBinding(Key::W));
    EXPECT_EQ(o.binding(InputAction::MoveForward), engine::InputBinding(Key::R));
    EXPECT_EQ(message, "Reload took W; MoveForward is now on R");
    // The displaced action must be stored as well. If only Reload were saved, the next start would
    // find W on two actions and drop every binding.
    EXPECT_EQ(world.engine().prefs().get_string("Options.Key.MoveForward"), "R");

    // A refusal must leave the old binding alone, so Jump is still on Space after each of the
    // three tries.
    for (const engine::InputBinding kept : {engine::InputBinding(Key::Escape), engine::InputBinding(Key::F11),
                                            engine::InputBinding(Key::Num3)}) {
        SCOPED_TRACE(engine::binding_name(kept));
        EXPECT_EQ(o.bind(InputAction::Jump, kept, &message), engine::BindResult::Refused);
        EXPECT_EQ(o.binding(InputAction::Jump), engine::InputBinding(Key::Space));
        EXPECT_NE(message.find("kept for the game"), std::string::npos) << message;
    }
    // Zoom is on the right button by default, so Fire receives that one in exchange. The message
    // argument may be left out.
    EXPECT_EQ(o.bind(InputAction::Zoom, MouseButton::Left), engine::BindResult::Swapped);
    EXPECT_EQ(o.binding(InputAction::Fire), engine::InputBinding(MouseButton::Right));

    o.reset_bindings();
    // Walks the actions by number, which relies on their values running from 0 to the count
    // without gaps.
    for (std::size_t i = 0; i < engine::kInputActionCount; ++i) {
        const auto action = static_cast<InputAction>(i);
        EXPECT_EQ(o.binding(action), PlayerOptions::default_binding(action)) << engine::action_name(action);
    }
}

TEST(PlayerOptions, TheKitsInputFollowsBindingsSensitivityAndInvertedLook) {
    kit::register_kit_types();
    test::TestWorld world;
    engine::Engine& e = world.engine();
    auto& input = e.create_object("Player").add_component<kit::InputFacility>();
    auto& o = e.service<PlayerOptions>();
    // The options are changed after the input component has been created, so it has to follow the
    // current bindings and not a copy taken at the start.
    o.bind(InputAction::Jump, Key::J);
    o.bind(InputAction::MoveForward, Key::Up);
    o.set_mouse_sensitivity(2.0f);
    o.set_invert_y(true);

    e.input().set_key(Key::J, true);
    e.input().set_key(Key::Up, true);
    // With a sensitivity of 2, the motion (3, 4) becomes a look of (6, 8). Inversion decides the
    // sign of y only; x is just scaled.
    e.input().add_mouse_motion({3.0f, 4.0f});
    world.frames(1);
    EXPECT_TRUE(input.pressed(kit::InputFlag::Jump));
    EXPECT_FLOAT_EQ(input.move().y, 1.0f);
    EXPECT_FLOAT_EQ(input.look().x, 6.0f);
    EXPECT_FLOAT_EQ(input.look().y, 8.0f) << "inverted: moving the mouse down looks up";

    // The new keys are let go before the old ones are pressed, so a jump or a step seen in the
    // next frame could only come from Space or W.
    e.input().set_key(Key::J, false);
    e.input().set_key(Key::Up, false);
    e.input().set_key(Key::Space, true);
    e.input().set_key(Key::W, true);
    world.frames(1);
    EXPECT_FALSE(input.held(kit::InputFlag::Jump)) << "the old key does nothing";
    EXPECT_FLOAT_EQ(input.move().y, 0.0f);
}

}  // namespace
