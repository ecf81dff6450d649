/*
 * Runs a free-fly camera script and a car paint demo in a test world that advances 60 frames per
 * simulated second, then reads back transforms, target colours and GUI draws. FreeCamera and
 * Showroom each build their objects, fill in the public fields and commit before any frame runs.
 * The tests then feed keys, mouse motion or button clicks and step frames, since the effects are
 * checked only after a step. The demo's target colour changes at once on a press while the
 * material fades towards it, so the tests look at the two separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/ChangeColors.h"
#include "effects/FPSScript.h"
#include "effects/OrbitCamera.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace {

using engine::Key;
using engine::vec3;

// A world holding one scripted object. Speed and axes are set before commit, so they are in place
// by the first frame.
struct FreeCamera {
    test::TestWorld w;
    FPSScript* script = nullptr;

    explicit FreeCamera(float speed, FPSScript::RotationAxes axes = FPSScript::RotationAxes::MouseXAndY) {
        engine::ObjectBuild build(w.engine());
        script = &build.create("Eye").add_component<FPSScript>();
        script->movementspeed = speed;
        script->axes = axes;
        build.commit();
    }
    engine::Transform& t() { return script->transform(); }
    /// One frame with the mouse moved by `units` of mouse movement (up positive).
    void mouse(float x_units, float y_units) {
        // Dividing by the script's own factor lets tests speak in mouse units whatever that factor
        // is. The y sign flips because input motion counts downwards as positive, while callers
        // pass up as positive.
        const float per_pixel = FPSScript::kMouseUnitsPerPixel;
        w.engine().input().add_mouse_motion({x_units / per_pixel, -y_units / per_pixel});
        w.frames(1);
    }
};

TEST(FPSScript, KeysMoveInTheObjectsOwnFrameAndOpposingKeysCancel) {
    FreeCamera c(6.0f);
    // Turned 90 degrees so that the object's forward and the world's z differ; movement along
    // world axes would then end up on z and fail. Thirty frames are half a second, so 6 units per
    // second gives 3.
    c.t().set_rotation(engine::quat_from_euler({0.0f, 90.0f, 0.0f}));  // facing +x
    c.w.engine().input().set_key(Key::W, true);
    c.w.frames(30);
    EXPECT_NEAR(c.t().position().x, 3.0f, 1e-3f) << "forward is the object's own";
    EXPECT_NEAR(c.t().position().z, 0.0f, 1e-3f);
    c.w.engine().input().set_key(Key::S, true);
    // Measured from here rather than from the origin, because W has already moved the object by 3
    // units.
    const vec3 held = c.t().position();
    c.w.frames(30);
    EXPECT_NEAR(glm::length(c.t().position() - held), 0.0f, 1e-4f) << "W and S together";
    c.w.engine().input().set_key(Key::W, false);
    c.w.engine().input().set_key(Key::S, false);
    c.w.engine().input().set_key(Key::A, true);
    c.w.frames(60);
    EXPECT_NEAR(c.t().position().z, 6.0f, 1e-3f) << "A moves to the object's left (+z when facing +x)";
}

// One mouse unit turns the camera 15 degrees: 2 units sideways give a yaw of 30, and 1 unit up
// gives a rotationY of 15. That reads back as an x angle of 360 - 15 = 345, since Euler angles
// come back in the 0 to 360 range.
TEST(FPSScript, WithNoSpeedItTurnsButNeverMoves) {
    FreeCamera c(0.0f);
    for (Key k : {Key::W, Key::A, Key::S, Key::D}) c.w.engine().input().set_key(k, true);
    c.mouse(2.0f, 1.0f);
    EXPECT_NEAR(glm::length(c.t().position()), 0.0f, 1e-6f);
    EXPECT_NEAR(c.t().local_euler_angles().y, 30.0f, 1e-3f);
    EXPECT_NEAR(c.script->rotationY, 15.0f, 1e-4f);
    EXPECT_NEAR(c.t().local_euler_angles().x, 345.0f, 1e-3f) << "pitch up is a negative x angle";
}

TEST(FPSScript, PitchStopsAtSixtyDegreesAndMouseXLeavesItAlone) {
    FreeCamera c(0.0f);
    // Three units are 45 degrees, so the second push would reach 90 and is held at 60. The push of
    // -10 is -150 degrees, which would end at -90 and is held at -60.
    c.mouse(0.0f, 3.0f);
    c.mouse(0.0f, 3.0f);
    EXPECT_FLOAT_EQ(c.script->rotationY, 60.0f);
    c.mouse(0.0f, -10.0f);
    EXPECT_FLOAT_EQ(c.script->rotationY, -60.0f);

    FreeCamera yaw_only(0.0f, FPSScript::RotationAxes::MouseX);
    // The 20 degree tilt separates the object's own vertical axis from the world's. Turning about
    // its own axis leaves up unchanged and swings forward by the full 15 degrees; turning about
    // the world's would change up.
    yaw_only.t().set_local_euler_angles({20.0f, 0.0f, 0.0f});
    const vec3 up = yaw_only.t().up(), forward = yaw_only.t().forward();
    yaw_only.mouse(1.0f, 5.0f);
    EXPECT_FLOAT_EQ(yaw_only.script->rotationY, 0.0f);
    EXPECT_NEAR(glm::length(yaw_only.t().up() - up), 0.0f, 1e-5f) << "turned about its own vertical axis";
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
    // hence the clamp.
    EXPECT_NEAR(glm::degrees(std::acos(std::clamp(glm::dot(yaw_only.t().forward(), forward), -1.0f, 1.0f))), 15.0f, 1e-2f);

    FreeCamera pitch_only(0.0f, FPSScript::RotationAxes::MouseY);
    pitch_only.mouse(4.0f, 2.0f);
    EXPECT_NEAR(pitch_only.t().local_euler_angles().y, 0.0f, 1e-3f) << "no yaw with MouseY";
    EXPECT_FLOAT_EQ(pitch_only.script->rotationY, 30.0f);
}

/// The paint demo with six distinct paint pairs and six glow colours.
struct Showroom {
    test::TestWorld w;
    ChangeColors* demo = nullptr;
    OrbitCamera* orbit = nullptr;

    Showroom() {
        engine::ObjectBuild build(w.engine());
        orbit = &build.create("Camera").add_component<OrbitCamera>();
        demo = &build.create("Demo").add_component<ChangeColors>();
        demo->orbitCam = orbit;
        demo->illumMat = std::make_shared<engine::Material>("illumination");
        demo->illumMat2 = std::make_shared<engine::Material>("illumination");
        demo->carpaint = std::make_shared<engine::Material>("car_paint");
        demo->paint1 = std::make_shared<engine::Material>("car_paint");
        demo->defColor = {1, 1, 1, 1};
        engine::Color* glow[] = {&demo->color1, &demo->color2, &demo->color3, &demo->color4, &demo->color5, &demo->color6};
        engine::Color* fronts[] = {&demo->front1, &demo->front2, &demo->front3, &demo->front4, &demo->front5, &demo->front6};
        engine::Color* backs[] = {&demo->back1, &demo->back2, &demo->back3, &demo->back4, &demo->back5, &demo->back6};
        for (int i = 0; i < 6; ++i) {
            // Runs from 0.1 to 0.6, so no two colours within a set are equal and a match with
            // same_color identifies a single step of the cycle.
            const float v = 0.1f * static_cast<float>(i + 1);
            *glow[i] = {v, 0.0f, 1.0f - v, 1.0f};
            *fronts[i] = {v, 0.2f, 0.3f, 1.0f};
            *backs[i] = {0.0f, v, 0.5f, 1.0f};
        }
        build.commit();
    }
    // Steps a frame after the click so that the checks that follow see its effect. That frame also
    // advances any running fade.
    void press(const char* caption) {
        w.engine().service<engine::Gui>().click(caption);
        w.frames(1);
    }
};

TEST(ChangeColors, CarPaintStepsOnlyOnceItHasArrived) {
    Showroom s;
    s.w.frames(1);
    EXPECT_TRUE(ChangeColors::same_color(s.demo->colorPaint, s.demo->front1));
    // Ten seconds are enough for the material to finish its fade to the target; a press is
    // accepted only from then on.
    s.w.seconds(10.0);
    ASSERT_TRUE(ChangeColors::same_color(s.demo->carpaint->get_color("_Color"), s.demo->front1)) << "arrived";
    s.press(ChangeColors::kPaintButton);
    s.press(ChangeColors::kPaintButton);
    EXPECT_TRUE(ChangeColors::same_color(s.demo->colorPaint, s.demo->front2)) << "the second press fell mid-fade";
    EXPECT_TRUE(ChangeColors::same_color(s.demo->backcolorPaint, s.demo->back2));
    // Five more presses, each after a full fade, go through pairs 3, 4, 5 and 6 and back to 1.
    for (int step = 3; step <= 7; ++step) {
        s.w.seconds(10.0);
        s.press(ChangeColors::kPaintButton);
    }
    EXPECT_TRUE(ChangeColors::same_color(s.demo->colorPaint, s.demo->front1)) << "after pair 6 comes pair 1";
    // Only one frame has passed since the press for pair 1, so this paint still shows pair 6: 0.6
    // * 0.3 = 0.18 in red, within the tolerance.
    const engine::Color dim = s.demo->paint1->get_color("_Color");
    EXPECT_NEAR(dim.r, s.demo->front6.r * 0.3f, 1e-3f) << "the other paints follow at 0.3";
}

TEST(ChangeColors, IlluminationButtonTogglesBetweenMinAndMaxStartingFromMin) {
    Showroom s;
    s.w.frames(1);
    EXPECT_FLOAT_EQ(s.demo->curIllum, 1.8f);
    s.press(ChangeColors::kIllumButton);
    EXPECT_FLOAT_EQ(s.demo->curIllum, 1.2f) << "1.8 is neither, so min";
    s.press(ChangeColors::kIllumButton);
    EXPECT_FLOAT_EQ(s.demo->curIllum, 2.0f);
    s.w.seconds(5.0);
    EXPECT_NEAR(s.demo->illumMat->get_float("_IllumAmount"), 2.0f, 1e-3f);
    // The small margin makes this "not above" rather than "strictly below", so equal amounts pass
    // as well.
    EXPECT_LT(s.demo->illumMat2->get_float("_IllumAmount"), s.demo->illumMat->get_float("_IllumAmount") + 1e-6f);
}

TEST(ChangeColors, TheGlowCyclesThroughItsSixColoursWithTheSecondTwoAhead) {
    Showroom s;
    s.press(ChangeColors::kColorButton);
    const auto& draws = s.w.engine().service<engine::Gui>().draws();
    bool shown = false;
    for (const auto& d : draws) shown |= d.text == "Illuminations-colors changing!";
    EXPECT_TRUE(shown);
    s.w.seconds(5.0);  // the glow reaches the default colour's successor, colour 2, and goes on
    // Numbers from 1 to 6 of the targets in the order they appear. A target stays for many frames,
    // so it is recorded only when it differs from the last one.
    std::vector<int> seen;
    const engine::Color* glow[] = {&s.demo->color1, &s.demo->color2, &s.demo->color3,
                                   &s.demo->color4, &s.demo->color5, &s.demo->color6};
    // Stops at eight entries, or after 30 simulated seconds if the cycle stalls, so a broken cycle
    // fails the size check instead of looping forever.
    for (int frame = 0; frame < 60 * 30 && seen.size() < 8; ++frame) {
        s.w.frames(1);
        for (int i = 0; i < 6; ++i)
            if (ChangeColors::same_color(s.demo->color, *glow[i]) && (seen.empty() || seen.back() != i + 1))
                seen.push_back(i + 1);
    }
    // Seven entries guarantee that the wrap from 6 back to 1 is among the steps compared.
    ASSERT_GE(seen.size(), 7u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] % 6 + 1) << "one step at a time";
    const int target = seen.back();
    // The target counts from 1 and the array from 0, so adding 1 moves two colours on: target 5
    // gives index 0, which is colour 1.
    EXPECT_TRUE(ChangeColors::same_color(s.demo->color2nd, *glow[(target + 1) % 6])) << "two ahead";
    s.press(ChangeColors::kColorButton);
    s.w.frames(1);
    EXPECT_TRUE(ChangeColors::same_color(s.demo->color, s.demo->defColor));
}

TEST(ChangeColors, TheOrbitCameraTurnsOnlyWhileTheRightButtonIsHeld) {
    Showroom s;
    s.w.frames(1);
    EXPECT_FALSE(s.orbit->enabled());
    s.w.engine().input().set_mouse_button(engine::MouseButton::Right, true);
    s.w.frames(1);
    EXPECT_TRUE(s.orbit->enabled());
    // Read after the frame that enabled the orbit, so the comparison covers just the 40 pixels of
    // motion added next.
    const float yaw = s.orbit->yaw;
    s.w.engine().input().add_mouse_motion({40.0f, 0.0f});
    s.w.frames(1);
    EXPECT_GT(s.orbit->yaw, yaw);
    s.w.engine().input().set_mouse_button(engine::MouseButton::Right, false);
    s.w.frames(1);
    EXPECT_FALSE(s.orbit->enabled());
    const auto& draws = s.w.engine().service<engine::Gui>().draws();
    // Stops the test here if there are fewer draws, because the lines below index up to 3. They
    // also fix the order in which the GUI draws its items.
    ASSERT_GE(draws.size(), 4u);
    EXPECT_EQ(draws[0].text, ChangeColors::kIllumButton);
    EXPECT_FLOAT_EQ(draws[2].rect.x, 310.0f);
    EXPECT_FLOAT_EQ(draws[2].rect.y, 720.0f - 40.0f);
    EXPECT_EQ(draws[3].text, "Press Right-click to Rotate Camera(Scroll wheel to Zoom)");
}

}  // namespace
