/*
 * Runs the player rig inside a small test world and checks what each part does over simulated
 * frames. A shared fixture builds the floor, player object and camera; a test then feeds input or
 * calls methods, advances frames, and reads the results from public fields, getters and callbacks.
 * Input set between frames takes effect when the next frame runs, so the set, advance, check order
 * matters throughout. Most parts meet through the player object: input drives the mover, the
 * controller and the view, and the camera parts follow the body. Two tests work on the input
 * component alone, without the fixture.
 */
#include "platform/kit/player_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/render/render.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/camera_controller.h"
#include "platform/kit/hit_indicator.h"
#include "platform/kit/input_facility.h"
#include "platform/touch_controls.h"
#include "platform/kit/mouse_look.h"
#include "platform/kit/animated_offsets.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/reload_motion.h"
#include "platform/kit/weapon_pivot.h"
#include "platform/kit/zoom_aim.h"
#include "platform/player_options.h"
#include "support/test_world.h"

namespace kit {
namespace {

using engine::vec3;

/// A player rig: the player object (controller, input, capsule mover) and a main camera with
/// the rig parts, over a box floor whose top is at y = 0.
class PlayerRig : public ::testing::Test {
protected:
    void SetUp() override {
        // Called before any object is built. The input tests without the fixture make the same
        // call first.
        register_kit_player_types();
        auto& e = world.engine();
        auto& floor = e.create_object("Floor");
        // The box is one unit high and centred at -0.5, so its top face lies at -0.5 + 0.5 = 0.
        floor.transform().set_position({0.0f, -0.5f, 0.0f});
        floor.add_component<engine::BoxCollider>().size = {100.0f, 1.0f, 100.0f};

        player_object = &e.create_object("Player");
        player_object->set_layer(11);
        // Starts half a unit above the floor, so each test begins with a short fall. Falling 0.5
        // takes about 0.32 s, or 20 frames, and tests that need a standing player run at least
        // that long first.
        player_object->transform().set_position({0.0f, 0.5f, 0.0f});
        input = &player_object->add_component<InputFacility>();
        player_object->add_component<engine::CharacterMover>();
        mover = &player_object->add_component<PlayerMover>();
        player = &player_object->add_component<PlayerController>();

        auto& cam = e.create_object("MainCamera");
        camera = &cam.add_component<engine::Camera>();
        rig = &cam.add_component<CameraController>();
        // Ties the camera parts to the body: the eye position, heading and player lookups tested
        // below all cross this link between two separate objects.
        rig->player_object = player_object;
        look = &cam.add_component<MouseLook>();
        zoom = &cam.add_component<ZoomAim>();
    }

    // The expected values below count on a default frame of 1/60 s; a different step would change
    // the ramps.
    void frames(int n) { world.frames(n); }
    [[nodiscard]] double scale() { return world.engine().time().scale(); }

    test::TestWorld world;
    // These pointers do not own anything. They point into objects held by the world above, and
    // googletest builds a new fixture for each test, so no state carries over from one test to
    // another.
    engine::GameObject* player_object = nullptr;
    InputFacility* input = nullptr;
    PlayerMover* mover = nullptr;
    PlayerController* player = nullptr;
    engine::Camera* camera = nullptr;
    CameraController* rig = nullptr;
    MouseLook* look = nullptr;
    ZoomAim* zoom = nullptr;
};

// --- bullet time -----------------------------------------------------------------------

struct RampCase {
    const char* name;
    bool bullet_time;
    float speed;
    double start_scale;
    std::vector<double> expected;  // scale after each frame
    // True when the slow scale counts as the controller's own doing, which lets it ease the scale
    // back to 1. False stands for a scale set by something else, which it must not touch.
    bool after_own_bullet_time = true;
};

// Each step is a rate times the scaled frame time, so it shrinks with the scale itself. At 1/60 s,
// rate 3 takes 1.0 to 0.95 and then to 0.95 × 0.95 = 0.9025, while rate 30 halves the scale. A
// step that would pass the target stops on it: 0.015625 would halve to about 0.0078, so it lands
// on 0.013.
TEST_F(PlayerRig, BulletTimeMovesTheTimeScaleByTheFrameBudget) {
    const RampCase cases[] = {
        // 30 × the scaled frame time at speed 0.013: the step halves the scale each frame
        // until it lands on the speed.
        {"fast ramp down", true, 0.013f, 1.0, {0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.013, 0.013}},
        // 3 × the scaled frame time above 0.013.
        {"slow ramp down", true, 0.5f, 1.0, {0.95, 0.9025}},
        {"ramp down stops at the speed", true, 0.9f, 0.95, {0.9025, 0.9, 0.9}},
        // Back toward 1 at 3 ×, snapped once within 0.05.
        {"back up", false, 0.013f, 0.5, {0.525}},
        {"snap within 0.05", false, 0.013f, 0.96, {1.0}},
        {"up then snap", false, 0.013f, 0.94, {0.94 + 3.0 * 0.94 / 60.0, 1.0}},
        {"from above 1", false, 0.013f, 1.2, {1.2 - 3.0 * 1.2 / 60.0}},
        // A scale the controller did not slow (pause, failure) is left alone.
        {"another's scale holds", false, 0.013f, 0.0001, {0.0001, 0.0001, 0.0001}, false},
    };
    frames(1);
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A frame without time that leaves the controller in (or out of) its own slow motion.
        player->bullet_time = c.after_own_bullet_time;
        // The cases share one player, so the scale left by the case before must go back to normal
        // before the controller can count as out of its own slow motion.
        if (!c.after_own_bullet_time) world.engine().time().set_scale(1.0);
        // With no time passing, the ramp step is zero, yet the controller still runs and takes
        // note of the flag set above.
        world.frames(1, 0.0);
        player->bullet_time = c.bullet_time;
        player->bullet_time_speed = c.speed;
        // Set after the empty frame, so the first counted frame starts its ramp from exactly this
        // value.
        world.engine().time().set_scale(c.start_scale);
        for (double want : c.expected) {
            frames(1);
            EXPECT_NEAR(scale(), want, 1e-6);
            // The physics step follows only a scale of the controller's own.
            const double step_scale = c.after_own_bullet_time || c.bullet_time ? want : 1.0;
            // The step shrinks together with the scale: a scale of 0.5 gives 0.02 × 0.5 = 0.01. In
            // the case with a foreign scale of 0.0001 it stays at the full 0.02.
            EXPECT_NEAR(world.engine().time().fixed_delta(), 0.02 * step_scale, 1e-8);
        }
    }
}

// A scale of zero must survive an active bullet time. Simply clamping to the target speed would
// lift the scale from 0 to that speed and restart a stopped clock.
TEST_F(PlayerRig, BulletTimeLeavesAStoppedClockAlone) {
    frames(1);
    player->bullet_time = true;
    world.engine().time().set_scale(0.0);
    frames(3);
    EXPECT_EQ(scale(), 0.0);
}

TEST_F(PlayerRig, BulletTimeRoutineRunsForRealTimeThenEasesBack) {
    frames(1);
    // The flag goes up as soon as the routine starts, before any frame has run; the next line
    // depends on that.
    player->start_routine(player->bullet_time_routine(0.9f));
    EXPECT_TRUE(player->bullet_time);
    // At 0.8 s the 0.9 s wait is still open, and at 0.95 s it is over. Measured in slowed time at
    // 0.013, the same wait would last about 69 s.
    world.seconds(0.8);
    EXPECT_TRUE(player->bullet_time) << "the wait is real time, not slowed game time";
    EXPECT_NEAR(scale(), 0.013, 1e-6);
    world.seconds(0.15);
    EXPECT_FALSE(player->bullet_time);
    // Easing back multiplies the scale by 1.05 each frame, so getting from 0.013 to within 0.05 of
    // 1 takes about 88 frames, or 1.5 s. The final snap is why the scale can be compared for exact
    // equality.
    world.seconds(3.0);
    EXPECT_EQ(scale(), 1.0);
    EXPECT_NEAR(world.engine().time().fixed_delta(), 0.02, 1e-9);
}

// --- pause ------------------------------------------------------------------------------

TEST_F(PlayerRig, PauseStopsBulletTimeZoomAndMouseLook) {
    frames(1);
    player->toggle_pause();
    // Bullet time, zoom and look are all requested while paused, so the checks show that the pause
    // holds back each of them. The pause itself leaves the time scale at 1.
    player->bullet_time = true;
    input->set_held(InputFlag::Zoom, true);
    input->set_look(100.0f, 0.0f);
    frames(3);
    EXPECT_EQ(scale(), 1.0);
    EXPECT_FALSE(player->zoomed());
    EXPECT_FLOAT_EQ(look->view_yaw(), 0.0f);

    player->toggle_pause();
    input->set_look(100.0f, 0.0f);
    frames(1);
    // One frame after the pause ends, the bullet time flag set during it takes effect, and so does
    // the held zoom button.
    EXPECT_LT(scale(), 1.0);
    EXPECT_TRUE(player->zoomed());
    // 100 units × 0.15 degrees × the zoomed sensitivity 0.3.
    EXPECT_NEAR(look->view_yaw(), 4.5f, 1e-4);
    // The body turns with the view, which is what gives the mover its heading.
    EXPECT_NEAR(player_object->transform().euler_angles().y, 4.5f, 1e-3);
}

// --- damage and death -------------------------------------------------------------------

TEST_F(PlayerRig, DamageRecordsTheHitAndKillsAtZero) {
    int deaths = 0;
    std::vector<float> damaged;
    player->on_death = [&] { ++deaths; };
    player->on_damaged = [&](float a) { damaged.push_back(a); };
    auto& dino = world.engine().create_object("Dino");
    dino.transform().set_position({5.0f, 3.0f, 0.5f});
    // Lets the player land first, so the attacker's height above it is settled when the hit
    // direction is worked out.
    frames(30);

    player->apply_damage(30.0f, &dino.transform(), true);
    EXPECT_FLOAT_EQ(player->hit_points, 70.0f);
    // With the height dropped, the offset is (5, 0, 0.5) and its length about 5.025, so x is 5 /
    // 5.025 = 0.995. With the height kept in, x would be near 0.85.
    EXPECT_NEAR(player->hit_direction().x, 0.995f, 1e-3);
    EXPECT_NEAR(player->hit_direction().y, 0.0f, 1e-6) << "the indicator direction is horizontal";
    EXPECT_TRUE(player->last_hit_melee());
    EXPECT_DOUBLE_EQ(player->last_hit_time(), world.engine().time().time());
    EXPECT_TRUE(player->hit_indicator_visible());
    world.seconds(1.1);
    EXPECT_FALSE(player->hit_indicator_visible());

    // Zero and negative amounts are ignored, so negative damage cannot be used to heal.
    player->apply_damage(0.0f);
    player->apply_damage(-5.0f);
    EXPECT_FLOAT_EQ(player->hit_points, 70.0f);
    EXPECT_FALSE(player->dead());

    // The collider sits on a child object and holds no hit points of its own; damage to it comes
    // off the player, 70 - 20 = 50.
    auto& lean = world.engine().create_object("Lean", &player_object->transform());
    auto& lean_collider = lean.add_component<LeanCollider>();
    frames(1);
    lean_collider.apply_damage(20.0f);
    EXPECT_FLOAT_EQ(player->hit_points, 50.0f);

    // More damage than the 50 points left: the hit points stop at 0 instead of going to -30.
    player->apply_damage(80.0f);
    EXPECT_FLOAT_EQ(player->hit_points, 0.0f);
    EXPECT_TRUE(player->dead());
    // Death is final: later damage and healing change nothing, and the death callback does not run
    // again.
    player->apply_damage(10.0f);
    player->heal(50.0f);
    EXPECT_FLOAT_EQ(player->hit_points, 0.0f);
    EXPECT_EQ(deaths, 1);
    // The callback gets the amount dealt, not the points lost, so the last entry is 80 although
    // only 50 remained. Ignored hits, and those after death, add no entry.
    EXPECT_EQ(damaged, (std::vector<float>{30.0f, 20.0f, 80.0f}));
}

TEST_F(PlayerRig, HitIndicatorLightsOnTheAttackersSideAndFades) {
    auto& hud = world.engine().create_object("HitIndicator");
    hud.add_component<engine::RectTransform>();
    auto& image = hud.add_component<engine::Image>();
    auto& indicator = hud.add_component<HitIndicator>();
    indicator.player = player;
    indicator.view = &camera->transform();
    auto& dino = world.engine().create_object("Dino");
    frames(30);
    EXPECT_FLOAT_EQ(image.color.a, 0.0f);
    // The camera looks along +z; an attacker on +x is on the right.
    dino.transform().set_position(player_object->transform().position() + vec3(6.0f, 0.0f, 0.0f));
    // Given the attacker's transform, the player records a direction that the indicator then
    // places on screen relative to the view.
    player->apply_damage(10.0f, &dino.transform());
    frames(1);
    const float fresh = image.color.a;
    EXPECT_GT(fresh, 0.8f);
    auto* rect = hud.get_component<engine::RectTransform>();
    // Straight to the right means the full radius along x and nothing along y.
    EXPECT_NEAR(rect->anchored_position.x, indicator.radius, 1.0f);
    EXPECT_NEAR(rect->anchored_position.y, 0.0f, 1.0f);
    world.seconds(0.5);
    EXPECT_LT(image.color.a, fresh);
    EXPECT_GT(image.color.a, 0.0f);
    // About 1.1 s after the hit the fade is complete, in step with the time by which the player
    // stops reporting the indicator as visible.
    world.seconds(0.6);
    EXPECT_FLOAT_EQ(image.color.a, 0.0f);
}

TEST_F(PlayerRig, DamageByNameAndHitTimeUpdate) {
    frames(1);
    // Goes through the engine's call by method name, so the name and the argument type must match
    // what the player type makes callable.
    EXPECT_TRUE(world.engine().call(*player, "apply_damage", 25.0f));
    EXPECT_FLOAT_EQ(player->hit_points, 75.0f);
    // -1 means that no shot has hit yet. Taking damage leaves it unchanged, because this time is
    // stamped only when update_hit_time is called.
    EXPECT_EQ(player->last_shot_hit_time(), -1.0);
    world.frames(10);
    player->update_hit_time();
    EXPECT_DOUBLE_EQ(player->last_shot_hit_time(), world.engine().time().time());
}

// --- zoom -------------------------------------------------------------------------------

TEST_F(PlayerRig, ZoomBlockClearsTheZoomPressOnTheNextFrame) {
    std::vector<bool> changes;
    player->on_zoom_changed = [&](bool z) { changes.push_back(z); };
    bool level_flag = false;
    // The controller keeps the address, then reads and resets the flag in its own frame. The flag
    // must therefore outlive every frame that is run after this call.
    player->watch_zoom_block(&level_flag);

    input->set_held(InputFlag::Zoom, true);
    frames(1);
    ASSERT_TRUE(player->zoomed());
    level_flag = true;
    EXPECT_TRUE(player->zoom_press()) << "the request waits for the controller's next frame";
    frames(1);
    EXPECT_FALSE(player->zoom_press());
    EXPECT_FALSE(player->zoomed());
    EXPECT_FALSE(level_flag) << "the controller resets the request";
    frames(3);
    EXPECT_FALSE(player->zoomed()) << "a held button must be pressed again after a block";
    input->set_held(InputFlag::Zoom, false);
    frames(1);
    input->set_held(InputFlag::Zoom, true);
    frames(1);
    EXPECT_TRUE(player->zoomed());
    // One entry per change of state, not per frame: on, blocked, on again after the new press.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

TEST_F(PlayerRig, ToggleZoomAndItsBlockWhilePaused) {
    // In toggle mode a press flips the zoom and nothing has to be held. The second frame shows
    // that it stays on once the press itself has ended.
    player->hold_to_zoom = false;
    input->press(InputFlag::Zoom);
    frames(2);
    EXPECT_TRUE(player->zoomed()) << "a toggle stays on after the press";
    player->toggle_pause();
    player->block_zoom();
    frames(1);
    EXPECT_FALSE(player->zoomed()) << "the block is honoured while paused";
    player->toggle_pause();
    player->can_zoom = false;
    input->press(InputFlag::Zoom);
    frames(1);
    // The block cleared the earlier toggle, so this press turns the request on again. Request and
    // result are separate: the request is recorded, but can_zoom decides whether the view zooms.
    EXPECT_TRUE(player->zoom_press());
    EXPECT_FALSE(player->zoomed()) << "a weapon that cannot zoom keeps the view wide";
}

TEST_F(PlayerRig, ZoomEasesTheFieldOfViewToTheWeaponsZoomFov) {
    zoom->set_zoom_fov(40.0f);
    input->set_held(InputFlag::Zoom, true);
    world.seconds(1.0);
    // The easing reaches its target within a second instead of only creeping closer, in both
    // directions. The single frame after release catches it partway.
    EXPECT_FLOAT_EQ(camera->field_of_view, 40.0f);
    EXPECT_FLOAT_EQ(zoom->sensitivity_factor(), 0.3f);
    input->set_held(InputFlag::Zoom, false);
    frames(1);
    EXPECT_GT(camera->field_of_view, 40.0f);
    EXPECT_LT(camera->field_of_view, zoom->default_fov);
    world.seconds(1.0);
    EXPECT_FLOAT_EQ(camera->field_of_view, zoom->default_fov);
}

TEST_F(PlayerRig, ThePlayersFieldOfViewAndScopedSensitivityApply) {
    auto& options = world.engine().service<engine::PlayerOptions>();
    options.set_field_of_view(80.0f);
    options.set_scoped_sensitivity(0.5f);
    world.seconds(1.0);
    EXPECT_FLOAT_EQ(camera->field_of_view, 80.0f);
    input->set_held(InputFlag::Zoom, true);
    frames(1);
    // The player's option multiplies the built-in zoom factor, here 0.3 × 0.5 = 0.15. It applies
    // from the first zoomed frame, without waiting for the field of view to finish easing.
    EXPECT_FLOAT_EQ(zoom->sensitivity_factor(), 0.3f * 0.5f);
}

// --- input facility ---------------------------------------------------------------------

/// Records what it reads in its update; created before the input facility.
struct EarlyReader : engine::Component {
    InputFacility* input = nullptr;
    std::vector<bool> fire_pressed;
    void update() override { fire_pressed.push_back(input->pressed(InputFlag::Fire)); }
};

TEST(InputFacility, FlagsAreReadyForEarlierComponentsAndLastOneFrame) {
    register_kit_player_types();
    test::TestWorld world;
    // Creation order matters: the reader must exist before the input component so that it updates
    // first. It then sees a press in the same frame only if the flags are filled in before any
    // component updates.
    auto& reader = world.engine().create_object("Reader").add_component<EarlyReader>();
    auto& input = world.engine().create_object("Rig").add_component<InputFacility>();
    reader.input = &input;

    world.engine().input().set_mouse_button(engine::MouseButton::Left, true);
    world.frames(2);
    world.engine().input().set_mouse_button(engine::MouseButton::Left, false);
    world.frames(1);
    // Two frames with the button down, then one with it up. Only the first counts as a press;
    // holding the button does not repeat it.
    EXPECT_EQ(reader.fire_pressed, (std::vector<bool>{true, false, false}));

    world.engine().input().press_key(engine::Key::R);
    // A press made through code acts like a tap: pressed and held are both true for one frame,
    // then both clear. set_held instead keeps held true until it is released, with pressed true
    // only on the first frame.
    input.press(InputFlag::Melee);
    input.set_held(InputFlag::Sprint, true);
    input.set_move(0.0f, 1.0f);
    world.engine().input().set_key(engine::Key::D, true);
    world.frames(1);
    EXPECT_TRUE(input.pressed(InputFlag::Reload));
    EXPECT_TRUE(input.pressed(InputFlag::Melee));
    EXPECT_TRUE(input.held(InputFlag::Melee));
    EXPECT_TRUE(input.pressed(InputFlag::Sprint));
    // The forward movement set in code and the D key add up, and the sum is not scaled down to
    // length 1.
    EXPECT_EQ(input.move(), engine::vec2(1.0f, 1.0f));
    world.frames(1);
    EXPECT_FALSE(input.pressed(InputFlag::Reload));
    EXPECT_FALSE(input.held(InputFlag::Melee));
    EXPECT_FALSE(input.pressed(InputFlag::Sprint));
    EXPECT_TRUE(input.held(InputFlag::Sprint));

    input.press(InputFlag::Zoom);
    world.frames(1);
    input.clear(InputFlag::Zoom);
    EXPECT_FALSE(input.pressed(InputFlag::Zoom)) << "a consumed press is gone for the frame";

    world.engine().input().press_key(engine::Key::Num3);
    world.engine().input().add_mouse_wheel(-1.0f);
    world.engine().input().add_mouse_motion({4.0f, 2.0f});
    world.frames(1);
    // Weapon selection gives the number of the key pressed in this frame, and 0 when there was
    // none.
    EXPECT_EQ(input.weapon_select(), 3);
    EXPECT_EQ(input.wheel(), -1.0f);
    EXPECT_EQ(input.look(), engine::vec2(4.0f, -2.0f)) << "mouse down on screen looks down";
    world.frames(1);
    EXPECT_EQ(input.weapon_select(), 0);
    EXPECT_EQ(input.look(), engine::vec2(0.0f));
}

TEST(InputFacility, ReportsItselfAndItsMovementToTheTouchLayerWhileLive) {
    register_kit_player_types();
    test::TestWorld world;
    const auto& touch = world.engine().service<engine::TouchControls>();
    EXPECT_FALSE(touch.player_input_live());
    auto& input = world.engine().create_object("Rig").add_component<InputFacility>();
    // Live as soon as the component is added, with no frame needed. Deactivating the object below
    // takes effect just as promptly.
    EXPECT_TRUE(touch.player_input_live());
    input.set_move(0.5f, -1.0f);
    world.frames(1);
    EXPECT_EQ(touch.joystick_deflection(), engine::vec2(0.5f, -1.0f)) << "this frame's movement";
    input.game_object().set_active(false);
    EXPECT_FALSE(touch.player_input_live());
    EXPECT_EQ(touch.joystick_deflection(), engine::vec2(0.0f)) << "the joystick rests without a rig";
}

// --- mover ------------------------------------------------------------------------------

TEST_F(PlayerRig, MoverLandsWalksSprintsAndJumpsOnABoxFloor) {
    std::vector<float> landings;
    mover->on_landed = [&](float d) { landings.push_back(d); };
    world.seconds(1.0);
    ASSERT_TRUE(mover->grounded);
    EXPECT_NEAR(player_object->transform().position().y, 0.0f, 0.05f);
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(landings.size(), 1u);
    EXPECT_NEAR(landings[0], 0.5f, 0.1f);
    EXPECT_FALSE(mover->moving);

    input->set_move(0.0f, 1.0f);
    world.seconds(1.0);
    EXPECT_TRUE(mover->moving);
    EXPECT_FALSE(mover->sprinting);
    // Walking covers about 4 units in a second and sprinting about 7, the latter measured from a
    // fresh start point.
    EXPECT_NEAR(player_object->transform().position().z, 4.0f, 0.3f);

    input->set_held(InputFlag::Sprint, true);
    const float z0 = player_object->transform().position().z;
    world.seconds(1.0);
    EXPECT_TRUE(mover->sprinting);
    EXPECT_NEAR(player_object->transform().position().z - z0, 7.0f, 0.4f);
    input->set_held(InputFlag::Sprint, false);
    input->set_move(0.0f, 0.0f);
    // One frame without movement input before the jump.
    frames(1);

    input->press(InputFlag::Jump);
    frames(2);
    EXPECT_FALSE(mover->grounded);
    EXPECT_TRUE(mover->jumping);
    float peak = 0.0f;
    // The limit of 120 frames makes a jump that never lands fail the test instead of hanging it. A
    // normal flight takes 2 × 5 / 9.81, about 1.02 s or 61 frames.
    for (int i = 0; i < 120 && !mover->grounded; ++i) {
        frames(1);
        peak = std::max(peak, player_object->transform().position().y);
    }
    EXPECT_TRUE(mover->grounded);
    EXPECT_FALSE(mover->jumping);
    // Peak height is v² / 2g: 25 / 19.62 = 1.27 for a take-off speed of 5.
    EXPECT_NEAR(peak, 5.0f * 5.0f / (2.0f * 9.81f), 0.15f);
    ASSERT_EQ(landings.size(), 2u);
    // The reported fall is measured from the highest point of the jump, and the running distance
    // is back at 0 after landing.
    EXPECT_NEAR(landings[1], peak, 0.1f);
    EXPECT_EQ(mover->falling_distance, 0.0f);
}

TEST_F(PlayerRig, MoverSwimsInAWaterVolumeAndDivesWhenItCoversTheEye) {
    world.seconds(0.5);
    ASSERT_TRUE(mover->grounded);
    auto& water = world.engine().create_object("Pond");
    auto& volume = water.add_component<engine::BoxCollider>();
    // A trigger does not block movement, so the player can stand inside the volume.
    volume.is_trigger = true;
    volume.size = {10.0f, 1.2f, 10.0f};  // to above the waist, below the eye
    water.transform().set_position({0.0f, 0.6f, 0.0f});
    frames(1);
    EXPECT_FALSE(mover->swimming) << "not water until tagged so";

    water.set_tag("Water");
    frames(1);
    EXPECT_TRUE(mover->swimming);
    EXPECT_FALSE(mover->head_under_water);

    // The box grows around its centre at 0.6, so it now reaches from -1.9 to 3.1 and covers the
    // eye as well.
    volume.size.y = 5.0f;
    frames(1);
    EXPECT_TRUE(mover->swimming);
    EXPECT_TRUE(mover->head_under_water);

    water.set_active(false);
    frames(1);
    EXPECT_FALSE(mover->swimming);
    EXPECT_FALSE(mover->head_under_water);
}

TEST_F(PlayerRig, MoverFollowsTheBodysHeadingAndStance) {
    world.seconds(0.5);
    look->set_view(90.0f, 0.0f);  // facing +x
    input->set_move(0.0f, 1.0f);
    input->set_held(InputFlag::Crouch, true);
    world.seconds(1.0);
    EXPECT_TRUE(mover->crouched);
    EXPECT_NEAR(mover->height_factor(), 0.6f, 1e-5);
    // Movement input is relative to the body, so forward now leads along +x and z stays near 0.
    // Crouched, the player covers about 2 units in a second, half the walking distance.
    EXPECT_NEAR(player_object->transform().position().x, 2.0f, 0.2f);
    EXPECT_NEAR(player_object->transform().position().z, 0.0f, 0.05f);

    // A low ceiling keeps the player crouched after the key is let go.
    auto& roof = world.engine().create_object("Roof");
    // The player's origin is at the feet, and the slab is 0.2 thick, so its underside is 1.6 above
    // them: room for the crouched body but not for the standing one.
    roof.transform().set_position(player_object->transform().position() + vec3(0.0f, 1.7f, 0.0f));
    roof.add_component<engine::BoxCollider>().size = {4.0f, 0.2f, 4.0f};
    input->set_move(0.0f, 0.0f);
    input->set_held(InputFlag::Crouch, false);
    frames(2);
    EXPECT_TRUE(mover->crouched);
    engine::Engine& e = world.engine();
    e.destroy(roof);
    frames(2);
    EXPECT_FALSE(mover->crouched);
    EXPECT_FLOAT_EQ(mover->height_factor(), 1.0f);
}

TEST_F(PlayerRig, SprintReloadCheckEndsTheSprint) {
    world.seconds(0.5);
    int checks = 0;
    // Returning true tells the mover that a reload is due, which ends the sprint. The counter
    // shows that one press asks exactly once.
    mover->check_for_reload = [&] { ++checks; return true; };
    input->set_move(0.0f, 1.0f);
    input->set_held(InputFlag::Sprint, true);
    frames(2);
    ASSERT_TRUE(mover->sprinting);
    input->press(InputFlag::Reload);
    frames(1);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(mover->sprinting);
    EXPECT_TRUE(mover->cancel_sprint);
    frames(3);
    EXPECT_FALSE(mover->sprinting) << "the sprint stays cancelled while the key is held";
    // The cancel lifts only after a frame has run with the key up, so the release needs its own
    // frame before the key goes down again.
    input->set_held(InputFlag::Sprint, false);
    frames(1);
    input->set_held(InputFlag::Sprint, true);
    frames(1);
    EXPECT_TRUE(mover->sprinting);
}

// --- camera rig -------------------------------------------------------------------------

TEST_F(PlayerRig, CameraSitsAtTheEyeClampsPitchAndClimbsByRecoil) {
    world.seconds(0.5);
    const vec3 eye = player_object->transform().position() + vec3(0.0f, mover->camera_height(), 0.0f);
    EXPECT_NEAR(glm::distance(camera->transform().position(), eye), 0.0f, 1e-3);

    // At 0.15 degrees per unit this asks for about 1500 degrees upward, far past the 85 degree
    // limit.
    input->set_look(0.0f, 10000.0f);
    frames(1);
    EXPECT_FLOAT_EQ(look->view_pitch(), 85.0f);
    look->set_view(0.0f, 0.0f);
    rig->add_recoil(0.0f, 3.0f);
    world.seconds(1.0);
    // Recoil is fed into the view pitch over several frames: recoil_y drains from 3 to 0 while the
    // pitch climbs by the same 3 degrees and stays there.
    EXPECT_NEAR(look->view_pitch(), 3.0f, 1e-3);
    EXPECT_NEAR(rig->recoil_y, 0.0f, 1e-3);
    EXPECT_GT(camera->transform().forward().y, 0.0f) << "positive view pitch looks up";

    rig->set_third_person(true);
    EXPECT_TRUE(rig->rotating());
    frames(1);
    // The camera is at its full distance from the eye after one frame, while the rotating state
    // lasts longer and ends within the next 0.4 s.
    EXPECT_NEAR(glm::distance(camera->transform().position(), rig->eye_position()), rig->zoom_distance, 1e-3);
    world.seconds(0.4);
    EXPECT_FALSE(rig->rotating());
}

TEST_F(PlayerRig, CameraKeepsAShakeOnTopOfTheEyeUntilItEnds) {
    world.seconds(0.5);
    world.engine().tweens().shake_position(camera->game_object(), 0.5, {.strength = vec3(0.3f), .vibrato = 10});
    // The player walks meanwhile: the shake rides on the moving eye, and nothing drifts.
    input->set_move(0.0f, 1.0f);
    float largest = 0.0f;
    // 24 frames are 0.4 s, so all samples fall within the 0.5 s shake. The 0.2 s that follow carry
    // it past its end.
    for (int i = 0; i < 24; ++i) {
        frames(1);
        largest = std::max(largest, glm::distance(camera->transform().position(), rig->eye_position()));
    }
    EXPECT_GT(largest, 0.02f);
    // The strength applies per axis, so the largest possible offset is the box diagonal, 0.3 × √3,
    // about 0.52.
    EXPECT_LE(largest, glm::length(vec3(0.3f)) + 1e-4f);
    world.seconds(0.2);
    EXPECT_NEAR(glm::distance(camera->transform().position(), rig->eye_position()), 0.0f, 1e-4);
}

TEST_F(PlayerRig, WeaponPivotFollowsClimbOffsetAndAnimatedOffsets) {
    auto& pivot_object = world.engine().create_object("Pivot", &camera->transform());
    auto& pivot = pivot_object.add_component<WeaponPivot>();
    auto& anims = camera->game_object().add_component<AnimatedOffsets>();
    rig->climb_offset = -0.4f;
    anims.weap_pos_anim = {0.1f, 0.0f, 0.0f};
    pivot.roll_offset = 5.0f;
    // The pivot eases toward its targets, so it is given time to settle. The climb offset drives
    // y, the animated offset x and the roll z, each without disturbing the others.
    world.seconds(2.0);
    EXPECT_EQ(player->weapon_pivot(), &pivot) << "the controller reaches the rig's parts";
    EXPECT_EQ(player->animated_offsets(), &anims);
    EXPECT_NEAR(pivot_object.transform().local_position().y, -0.4f, 1e-3);
    EXPECT_NEAR(pivot_object.transform().local_position().x, 0.1f, 1e-3);
    EXPECT_NEAR(pivot_object.transform().local_euler_angles().z, 5.0f, 1e-3);
    rig->climb_offset = 0.0f;
    world.seconds(2.0);
    EXPECT_NEAR(pivot_object.transform().local_position().y, 0.0f, 1e-3);
}

// A gun model without a reload clip still shows its reload: the weapon dips and turns while
// the rig says it reloads, also in slow motion, and settles back where it was after, the
// offsets other animations wrote kept.
TEST_F(PlayerRig, ReloadMotionDipsAndTurnsTheWeaponThroughTheReload) {
    auto& pivot_object = world.engine().create_object("Pivot", &camera->transform());
    pivot_object.add_component<WeaponPivot>();
    auto& anims = camera->game_object().add_component<AnimatedOffsets>();
    anims.weap_pos_anim = {0.1f, 0.0f, 0.0f};
    auto& motion = camera->game_object().add_component<ReloadMotion>();
    world.seconds(1.0);
    const engine::Transform& pivot = pivot_object.transform();
    EXPECT_NEAR(pivot.local_position().y, 0.0f, 1e-3);

    world.engine().time().set_scale(0.2);  // a kill camera's slow motion
    // The slow scale was not set by the controller, so it stays at 0.2 for the rest of the test.
    // One real second is then only 0.2 s of game time, yet the motion must reach full weight.
    rig->reloading = true;
    world.seconds(1.0);
    EXPECT_FLOAT_EQ(motion.weight(), 1.0f);
    // The weapon keeps moving a little around the dipped height during the reload, so the
    // tolerance includes that amplitude.
    EXPECT_NEAR(pivot.local_position().y, -motion.dip, motion.work_amplitude + 2e-3f);
    EXPECT_NEAR(pivot.local_position().z, -motion.pull_back, 2e-3f);
    EXPECT_NEAR(pivot.local_position().x, 0.1f, 1e-3);
    EXPECT_NEAR(engine::delta_angle(0.0f, pivot.local_euler_angles().x), motion.pitch, 0.1f);
    // The signed difference from zero is compared because a small negative turn may be read back
    // as an angle just under 360.
    EXPECT_NEAR(engine::delta_angle(0.0f, pivot.local_euler_angles().y), -motion.turn, 0.1f);

    rig->reloading = false;
    world.seconds(1.5);
    EXPECT_FLOAT_EQ(motion.weight(), 0.0f);
    EXPECT_NEAR(pivot.local_position().y, 0.0f, 1e-3);
    EXPECT_NEAR(pivot.local_position().x, 0.1f, 1e-3);
    EXPECT_NEAR(engine::delta_angle(0.0f, pivot.local_euler_angles().y), 0.0f, 1e-3);
    // The reload motion is laid over the animated offset without writing to it, so the 0.1 set at
    // the start is still there.
    EXPECT_NEAR(anims.weap_pos_anim.x, 0.1f, 1e-6);
}

}  // namespace
}  // namespace kit
