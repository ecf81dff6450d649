/*
 * Checks tweens on an object's transform and the per-frame state of keyboard and mouse. The tween
 * tests start an effect, step the world and compare the transform with its expected value, then
 * check that no tween is left running. The input test feeds events between frames and reads them
 * back after the next frame, since that is when they take effect.
 */
#include <gtest/gtest.h>

#include "support/test_world.h"

namespace {

using engine::vec3;

TEST(TweenTest, ScaleToZeroFinishesAtZeroOverItsDuration) {
    test::TestWorld world;
    auto& o = world.engine().create_object("hint");
    o.transform().set_local_scale(vec3(2.0f));
    world.engine().tweens().scale_to_zero(o, 1.0);
    world.seconds(0.5);
    // Half the duration takes the scale from 2 to about 1; the tolerance leaves room for frame
    // steps.
    EXPECT_NEAR(o.transform().local_scale().x, 1.0f, 0.05f);
    world.seconds(0.6);
    // Compared exactly: the tween must land on zero when it ends, not merely come close.
    EXPECT_EQ(o.transform().local_scale(), vec3(0.0f));
    EXPECT_EQ(world.engine().tweens().count(), 0u);
}

TEST(TweenTest, ShakesAddUpAndLeaveThePositionWhereItWas) {
    test::TestWorld world;
    auto& e = world.engine();
    auto& cam = e.create_object("cam");
    cam.transform().set_local_position({1, 2, 3});
    e.tweens().shake_position(cam, 0.5, {.strength = vec3(0.3f), .vibrato = 10, .randomness = 90});
    e.tweens().shake_position(cam, 1.0,
                              {.strength = {0.0f, 0.5f, 0.0f}, .vibrato = 20, .randomness = 45, .fade_out = false});
    float largest = 0.0f;
    for (int i = 0; i < 30; ++i) {
        world.frames(1);
        largest = std::max(largest, glm::length(cam.transform().local_position() - vec3(1, 2, 3)));
        // The two offsets add up, so their sum is bounded by the sum of both strengths:
        // length(0.3, 0.3, 0.3) is about 0.52, plus 0.5 gives about 1.02.
        EXPECT_LE(glm::length(cam.transform().local_position() - vec3(1, 2, 3)), glm::length(vec3(0.3f)) + 0.5f + 1e-4f);
    }
    EXPECT_GT(largest, 0.05f) << "it shook";
    // Moves x from 1 to 2 in mid-shake. The end position must be (2, 2, 3), so a shake may take
    // back only its own offset and not restore a position saved at its start.
    cam.transform().translate({1, 0, 0});  // moved by the game meanwhile: the shake keeps that
    world.seconds(1.0);
    EXPECT_EQ(e.tweens().count(), 0u);
    const vec3 p = cam.transform().local_position();
    EXPECT_NEAR(p.x, 2.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 3.0f, 1e-4f);
}

TEST(TweenTest, ATweenOnADestroyedObjectEndsQuietly) {
    test::TestWorld world;
    auto& e = world.engine();
    auto& o = e.create_object("dino");
    e.tweens().scale_to_zero(o, 1.0);
    e.tweens().shake_position(o, 1.0, {.strength = vec3(1.0f)});
    e.destroy(o);
    world.frames(10);
    EXPECT_EQ(e.tweens().count(), 0u);
    // Any line at all fails this, not just errors.
    EXPECT_TRUE(world.log().lines().empty());
}

TEST(InputTest, KeysAreDownHeldAndUpInTheRightFrames) {
    test::TestWorld world;
    auto& in = world.engine().input();
    in.set_key(engine::Key::W, true);
    world.frames(1);
    EXPECT_TRUE(in.key_down(engine::Key::W));
    EXPECT_TRUE(in.key(engine::Key::W));
    // No new event arrives, so the key stays held but no longer counts as just pressed.
    world.frames(1);
    EXPECT_FALSE(in.key_down(engine::Key::W));
    EXPECT_TRUE(in.key(engine::Key::W));
    in.set_key(engine::Key::W, false);
    world.frames(1);
    EXPECT_TRUE(in.key_up(engine::Key::W));
    EXPECT_FALSE(in.key(engine::Key::W));

    // A tap between two frames: down in one frame, up in the next.
    in.set_mouse_button(engine::MouseButton::Left, true);
    // The release arrives before any frame has seen the press. It has to wait for the following
    // frame, or the tap would be lost.
    in.set_mouse_button(engine::MouseButton::Left, false);
    world.frames(1);
    EXPECT_TRUE(in.mouse_button_down(engine::MouseButton::Left));
    world.frames(1);
    EXPECT_TRUE(in.mouse_button_up(engine::MouseButton::Left));

    // One call makes a whole tap: down in the next frame and up in the one after, with no release
    // sent.
    in.press_key(engine::Key::Space);
    in.add_mouse_motion({3, -2});
    in.add_mouse_wheel(1);
    world.frames(1);
    EXPECT_TRUE(in.key_down(engine::Key::Space));
    EXPECT_EQ(in.mouse_delta(), engine::vec2(3, -2));
    EXPECT_EQ(in.mouse_wheel(), 1.0f);
    // Motion belongs to a single frame, so it reads zero again once a frame passes without any.
    world.frames(1);
    EXPECT_TRUE(in.key_up(engine::Key::Space));
    EXPECT_EQ(in.mouse_delta(), engine::vec2(0, 0));
    EXPECT_EQ(engine::key_from_name("LeftShift"), engine::Key::LeftShift);
    EXPECT_FALSE(engine::key_from_name("Hyper"));
}

}  // namespace
