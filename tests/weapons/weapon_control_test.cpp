/*
 * Puts a weapon on a rig, drives it by keys or by calling a method by name, lets simulated time
 * run and compares ammunition, flags, pitches and playing sounds with the rules of reloading,
 * firing, sprinting and effects. The weapon is configured before it wakes; after that a test steps
 * the world and reads the weapon's fields along with the rig's camera, mover, carrier and
 * counters. Timing carries much of the meaning: waits end just before or just after a delay such
 * as reloadTime. Loops whose cases would disturb one another build a new world and rig for each
 * turn.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "weapon_fixture.h"

namespace {

using kit::InputFlag;
using weapontest::clip;
using weapontest::Rig;

/// The rig on a floor, the hands in slot 0 and the gun under test in hand in slot 1, past the
/// level's quiet first two seconds.
class Control : public ::testing::Test {
protected:
    Control() {
        auto& floor = e.create_object("Floor");
        // A box one unit high centred at y = -0.5 has its top face at y = 0.
        floor.transform().set_position({0.0f, -0.5f, 0.0f});
        floor.add_component<engine::BoxCollider>().size = {200.0f, 1.0f, 200.0f};
        // Rig::add numbers a weapon by how many the carrier already holds, so the hands must be
        // added first to get slot 0 and leave slot 1 to the gun.
        rig.add("Hands", [](WeaponBehavior& w) { w.unarmed = true; });
    }

    // Adds the gun, wakes it and runs the world past the quiet period, so it returns with time
    // already at about 2.1 seconds. Anything the weapon does by itself, such as reloading when
    // empty, may have begun by then. A test that needs a second weapon before the first frame has
    // to use rig.add instead.
    WeaponBehavior& gun(const std::function<void(WeaponBehavior&)>& configure = {}) {
        WeaponBehavior& w = rig.add("Gun", [&](WeaponBehavior& g) {
            g.fireSnd = clip("fire");
            g.reloadSnd = clip("reload");
            g.reloadLastSnd = clip("reload_last");
            g.noammoSnd = clip("click", 0.1);
            g.readyTime = 0.0f;
            // Runs last so that a test can override the clips and the ready time set above.
            if (configure) configure(g);
        });
        world.frames(1);
        world.seconds(2.1);
        return w;
    }

    // Sprinting takes the key and forward movement together. Both stay as set until changed, so a
    // test that goes on after the sprint has to call this again with false.
    void sprint(bool on) {
        rig.input->set_held(InputFlag::Sprint, on);
        rig.input->set_move(0.0f, on ? 1.0f : 0.0f);
    }

    // The order of these members matters: they are initialised from top to bottom, e refers to the
    // engine inside world, and rig builds its objects in e.
    test::TestWorld world;
    engine::Engine& e = world.engine();
    Rig rig{e};
};

// ---- reload ----

TEST_F(Control, MagazineReloadTakesWhatTheReserveHas) {
    // A step as large as the magazine makes this a reload in one go. There is room for 30 - 12 =
    // 18 rounds but the reserve holds 10, so 10 move: 12 + 10 = 22 in the gun and 0 left.
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsPerClip = 30;
        g.bulletsToReload = 30;
        g.bulletsLeft = 12;
        g.ammo = 10;
        g.reloadTime = 1.0f;
    });
    rig.input->press(InputFlag::Reload);
    world.frames(1);
    EXPECT_TRUE(rig.camera->reloading);
    EXPECT_EQ(w.otherfx->clip, w.reloadSnd);
    EXPECT_TRUE(w.otherfx->is_playing());
    // Together with the next wait this brackets the one-second reloadTime: about 0.9 seconds is
    // still too early, about 1.1 is past it.
    world.seconds(0.9);
    EXPECT_EQ(w.bulletsLeft, 12) << "nothing moves before reloadTime";
    world.seconds(0.2);
    EXPECT_EQ(w.bulletsLeft, 22);
    EXPECT_EQ(w.ammo, 0);
    EXPECT_FALSE(rig.camera->reloading);
}

TEST_F(Control, ShotgunLoadsOneAtOnceThenOnePerStepEndingWithTheLastShellSound) {
    // A step of 1 in a tube of 8 gives a shell-by-shell reload. From 2 shells it takes six steps
    // to fill, which brings the reserve from 20 down to 14.
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsPerClip = 8;
        g.bulletsToReload = 1;
        g.bulletsLeft = 2;
        g.ammo = 20;
        g.reloadTime = 0.5f;
    });
    rig.input->press(InputFlag::Reload);
    world.frames(1);
    EXPECT_EQ(w.bulletsLeft, 3) << "the first shell goes in at once";
    EXPECT_EQ(w.otherfx->clip, w.reloadSnd);
    std::vector<int> loaded{w.bulletsLeft};
    for (int step = 0; step < 6; ++step) {
        // A little longer than the 0.5-second reloadTime, so each turn of the loop sees one
        // further step.
        world.seconds(0.52);
        loaded.push_back(w.bulletsLeft);
        // Stops only when the tube is full and the last-shell clip is set. If the clip came a step
        // late, a second 8 would be pushed and the comparison below would fail.
        if (w.bulletsLeft == 8 && w.otherfx->clip == w.reloadLastSnd) break;
    }
    EXPECT_EQ(loaded, (std::vector<int>{3, 4, 5, 6, 7, 8})) << "six steps in all";
    EXPECT_EQ(w.otherfx->clip, w.reloadLastSnd) << "the sixth step plays the last-shell sound";
    EXPECT_EQ(w.ammo, 14);
    EXPECT_GT(w.reloadLastStartTime, 0.0f);
    EXPECT_FALSE(rig.camera->reloading) << "the last step ends the reload";
    world.seconds(0.52);
    EXPECT_EQ(w.bulletsReloaded, 0) << "the step after the last finds the tube full and resets";
    EXPECT_EQ(w.bulletsLeft, 8);
}

TEST_F(Control, AStepLargerThanTheFreeRoomFillsItAndIsTheLast) {
    // There is room for 6 - 5 = 1 round while a step is 2. Only that one round leaves the reserve,
    // 10 to 9, yet bulletsReloaded grows by the whole step, so it counts step sizes and not rounds
    // moved.
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsPerClip = 6;
        g.bulletsToReload = 2;
        g.bulletsLeft = 5;
        g.ammo = 10;
    });
    rig.input->press(InputFlag::Reload);
    world.frames(1);
    EXPECT_EQ(w.bulletsLeft, 6);
    EXPECT_EQ(w.ammo, 9);
    EXPECT_EQ(w.bulletsReloaded, 2);
    EXPECT_EQ(w.otherfx->clip, w.reloadLastSnd);
}

TEST_F(Control, ReloadsAreRefusedWhenTheyMustNotRun) {
    struct Case {
        const char* name;
        // Runs once the weapon is awake and past the quiet period, so the condition it sets is the
        // one thing that stands in the way of the reload.
        std::function<void(WeaponBehavior&, Rig&)> arrange;
    };
    const std::vector<Case> cases{
        {"no reserve", [](WeaponBehavior& w, Rig&) { w.ammo = 0; }},
        {"weapon hidden", [](WeaponBehavior&, Rig& r) { r.mover->hide_weapon = true; }},
        {"offhand melee running", [](WeaponBehavior& w, Rig&) { w.meleeActive = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld other;
        Rig r{other.engine()};
        r.add("Hands", [](WeaponBehavior& w) { w.unarmed = true; });
        WeaponBehavior& w = r.add("Gun", [](WeaponBehavior& g) {
            g.reloadSnd = clip("reload");
            g.bulletsLeft = 5;
        });
        other.frames(1);
        other.seconds(2.1);
        c.arrange(w, r);
        // Called by name, not through the reload key, so the refusal has to come from the method
        // and not from the input handling.
        other.engine().call(w, "Reload");
        other.frames(1);
        EXPECT_FALSE(r.camera->reloading);
        EXPECT_FALSE(w.otherfx->is_playing()) << "a refused magazine reload plays no sound";
        other.seconds(2.0);
        EXPECT_EQ(w.bulletsLeft, 5);
    }
    // Within the level's first two seconds.
    test::TestWorld early;
    Rig r{early.engine()};
    r.add("Hands", [](WeaponBehavior& w) { w.unarmed = true; });
    WeaponBehavior& w = r.add("Gun", [](WeaponBehavior& g) { g.bulletsLeft = 5; });
    // One second is inside the quiet period. The wait after the call runs to about three seconds,
    // so a request that was merely put off would have time to start.
    early.seconds(1.0);
    early.engine().call(w, "Reload");
    early.seconds(2.0);
    EXPECT_EQ(w.bulletsLeft, 5);
}

TEST_F(Control, AnEmptyMagazineWithReserveReloadsByItself) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsLeft = 0;
        g.ammo = 40;
        g.reloadTime = 1.0f;
    });
    world.frames(1);
    EXPECT_TRUE(rig.camera->reloading) << "no input needed";
    // The reload may have started while gun() was still waiting; 1.1 seconds covers the whole
    // reloadTime from any start. Thirty rounds leave the reserve: 40 - 30 = 10.
    world.seconds(1.1);
    EXPECT_EQ(w.bulletsLeft, 30);
    EXPECT_EQ(w.ammo, 10);
}

TEST_F(Control, SprintingPastHalfWayKeepsTheMagazineBeforeHalfWayCancelsIt) {
    // With a reloadTime of 1.0 the half-way point is 0.5 seconds, so these two values fall on
    // either side of it.
    for (const double into : {0.4, 0.6}) {
        SCOPED_TRACE(into);
        test::TestWorld w2;
        Rig r{w2.engine()};
        auto& floor = w2.engine().create_object("Floor");
        floor.transform().set_position({0.0f, -0.5f, 0.0f});
        floor.add_component<engine::BoxCollider>().size = {200.0f, 1.0f, 200.0f};
        r.add("Hands", [](WeaponBehavior& w) { w.unarmed = true; });
        WeaponBehavior& w = r.add("Gun", [](WeaponBehavior& g) {
            g.reloadSnd = clip("reload");
            g.bulletsLeft = 10;
            g.ammo = 50;
            g.reloadTime = 1.0f;
        });
        w2.frames(1);
        w2.seconds(2.1);
        r.input->press(InputFlag::Reload);
        w2.frames(1);
        ASSERT_TRUE(r.camera->reloading);
        w2.seconds(into);
        r.input->set_held(InputFlag::Sprint, true);
        r.input->set_move(0.0f, 1.0f);
        // The checks come at about 0.6 or 0.8 seconds into the reload, both short of reloadTime. A
        // full magazine at 0.8 can therefore only come from the sprint: 20 rounds move, 10 to 30
        // in the gun and 50 to 30 in reserve.
        w2.seconds(0.2);
        EXPECT_FALSE(r.camera->reloading);
        if (into > 0.5) {
            EXPECT_EQ(w.bulletsLeft, 30) << "past half-way the sprint completes the magazine";
            EXPECT_EQ(w.ammo, 30);
        } else {
            EXPECT_EQ(w.bulletsLeft, 10) << "before half-way nothing moves";
            EXPECT_EQ(w.ammo, 50);
            EXPECT_FALSE(w.otherfx->is_playing()) << "the reload sound stops";
        }
        // Goes well past the end of the original reloadTime, so a routine that was still running
        // would have filled the magazine in the 0.4 case.
        w2.seconds(1.5);
        EXPECT_EQ(w.bulletsLeft, into > 0.5 ? 30 : 10) << "the stopped routine never resumes";
    }
}

TEST_F(Control, HoldingFireCutsAShellReloadOnlyAfterTwoStepsAndAFullStepTime) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsPerClip = 8;
        g.bulletsToReload = 1;
        g.bulletsLeft = 0;
        g.ammo = 20;
        g.reloadTime = 0.5f;
    });
    ASSERT_TRUE(rig.camera->reloading) << "the empty gun reloads by itself";
    ASSERT_EQ(w.bulletsReloaded, 1);
    rig.input->set_held(InputFlag::Fire, true);
    // Waits frame by frame for the second step, at most 60 frames, so that the waits below count
    // from that step and not from the start of the reload.
    for (int i = 0; i < 60 && w.bulletsReloaded < 2; ++i) world.frames(1);
    EXPECT_TRUE(rig.camera->reloading) << "one step loaded: fire does not cut";
    ASSERT_EQ(w.bulletsReloaded, 2);
    world.seconds(0.4);
    EXPECT_TRUE(rig.camera->reloading) << "two steps, but not a full reloadTime since the last";
    EXPECT_EQ(w.bulletsLeft, 2);
    // Brings the time since the second step to about 0.55 seconds, past the 0.5 of reloadTime. Two
    // shells were loaded, 20 - 2 = 18 in reserve, and the shot takes one of them, which leaves 1.
    world.seconds(0.15);
    EXPECT_FALSE(rig.camera->reloading) << "two steps and a full reloadTime since the last";
    EXPECT_EQ(w.bulletsReloaded, 0);
    EXPECT_EQ(w.ammo, 18) << "the third step never came";
    EXPECT_EQ(w.bulletsLeft, 1) << "the held trigger shoots at once";
    rig.input->set_held(InputFlag::Fire, false);
}

// ---- sprinting, zoom and slow motion ----

TEST_F(Control, AZoomedGunNeverSprintsAZoomedMeleeWeaponDoes) {
    WeaponBehavior& w = gun();
    rig.input->set_held(InputFlag::Zoom, true);
    sprint(true);
    world.seconds(0.5);
    // Both states are required first: if the zoom or the sprint had not taken hold, canShoot would
    // be true for the wrong reason.
    ASSERT_TRUE(rig.controller->zoomed());
    ASSERT_TRUE(rig.mover->sprinting);
    EXPECT_TRUE(w.canShoot) << "a zoomed gun stays up";
    // A swing delay above zero is what makes the weapon count as melee, so the same gun changes
    // kind here while zoom and sprint stay on.
    w.meleeSwingDelay = 0.2f;
    world.frames(2);
    EXPECT_FALSE(w.canShoot) << "a zoomed melee weapon goes into sprint mode";
    EXPECT_FALSE(w.sprintState);
    w.meleeSwingDelay = 0.0f;
    rig.input->set_held(InputFlag::Zoom, false);
    sprint(false);
    world.seconds(0.5);
    EXPECT_TRUE(w.canShoot);
    EXPECT_TRUE(w.sprintState);
    EXPECT_GT(w.recoveryTime, 2.0f) << "coming back from the sprint stamps the recovery";
}

TEST_F(Control, AtATinyTimeScaleTheStepRunsAndEverySoundTakesTheScalesPitch) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.firePitch = 0.98f; g.bulletsLeft = 7; });
    e.time().set_scale(0.0001);
    // Changed after the scale is set, so the counter can show 3 instead of 7 only if the weapon's
    // step ran at the tiny scale.
    w.bulletsLeft = 3;
    world.frames(2);
    EXPECT_EQ(rig.counters[0]->magazine, 3) << "the step still runs";
    EXPECT_FLOAT_EQ(w.otherfx->pitch, 0.0001f);
    // The fire source multiplies its own pitch by the scale, 0.98 * 0.0001 = 0.000098, whereas
    // otherfx takes the bare scale.
    EXPECT_NEAR(w.firefx->pitch, 0.98f * 0.0001f, 1e-9f);
    EXPECT_FLOAT_EQ(w.autoFireAsource2->pitch, w.firefx->pitch);
    e.time().set_scale(1.0);
    world.frames(1);
    EXPECT_FLOAT_EQ(w.otherfx->pitch, 1.0f);
}

// ---- fire modes and the trigger ----

struct ModeCase {
    const char* name;
    std::function<void(WeaponBehavior&)> configure;
    double hold;
    int shots;
};

TEST_F(Control, EachFireModeTurnsAHeldTriggerIntoItsShots) {
    const std::vector<ModeCase> cases{
        {"automatic fires at its rate", [](WeaponBehavior&) {}, 0.5, 5},
        {"semi-automatic fires once per press", [](WeaponBehavior& g) { g.semiAuto = true; }, 0.5, 1},
        {"burst fires its three and stops", [](WeaponBehavior& g) { g.burstFire = true; }, 0.8, 3},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld other;
        Rig r{other.engine()};
        r.add("Hands", [](WeaponBehavior& w) { w.unarmed = true; });
        WeaponBehavior& w = r.add("Gun", [&](WeaponBehavior& g) {
            g.fireSnd = clip("fire");
            g.bulletsLeft = 30;
            g.fireRate = 0.1f;
            g.readyTime = 0.0f;
            c.configure(g);
        });
        other.frames(1);
        other.seconds(2.1);
        r.input->set_held(InputFlag::Fire, true);
        other.seconds(c.hold);
        r.input->set_held(InputFlag::Fire, false);
        // Lets the weapon see the trigger up before it goes down again; without a released frame
        // the second hold would be one long press.
        other.frames(2);
        // Only the automatic case has more than 3 shots. It gets a tolerance of one because 0.5 /
        // 0.1 = 5 depends on which frames the first and last shots fall in; the other modes must
        // match exactly.
        EXPECT_NEAR(30 - w.bulletsLeft, c.shots, c.shots > 3 ? 1 : 0);
        r.input->set_held(InputFlag::Fire, true);
        other.seconds(c.hold);
        r.input->set_held(InputFlag::Fire, false);
        other.frames(2);
        EXPECT_NEAR(30 - w.bulletsLeft, 2 * c.shots, c.shots > 3 ? 2 : 0) << "a new press shoots again";
    }
}

TEST_F(Control, WithoutReserveEachPressClicksOnceAndNothingElse) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.bulletsLeft = 0;
        g.ammo = 0;
    });
    rig.input->set_held(InputFlag::Fire, true);
    world.frames(1);
    EXPECT_EQ(w.otherfx->one_shots_playing(), 1u) << "the first frame of the press clicks";
    // The click clip lasts 0.1 seconds, so the first has ended by now and a count above zero would
    // mean a repeat.
    world.seconds(0.4);
    EXPECT_EQ(w.otherfx->one_shots_playing(), 0u) << "holding on clicks no more";
    rig.input->set_held(InputFlag::Fire, false);
    world.frames(1);
    EXPECT_FALSE(rig.camera->reloading) << "nothing to reload";
    rig.input->set_held(InputFlag::Fire, true);
    world.frames(1);
    EXPECT_EQ(w.otherfx->one_shots_playing(), 1u) << "a new press clicks again";
    rig.input->set_held(InputFlag::Fire, false);
}

TEST_F(Control, APulledWeaponShootsAfterItsReleaseAndSpendsFromTheReserve) {
    // With reloading switched off there is no magazine to draw on, so the shot is taken from ammo:
    // 3 becomes 2.
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.fireOnRelease = true;
        g.doReload = false;
        g.nonReloadWeapon = true;
        g.ammo = 3;
        g.fireRate = 0.3f;
    });
    rig.input->set_held(InputFlag::Fire, true);
    world.seconds(1.5);
    EXPECT_TRUE(w.pullAnimState);
    EXPECT_NEAR(w.fireHoldMult, 0.5f, 0.02f) << "held half of maxHoldTime";
    EXPECT_EQ(w.ammo, 3) << "nothing leaves while drawn";
    rig.input->set_held(InputFlag::Fire, false);
    // Still within releaseTime; the next wait brings the total to 0.7 seconds, by which time the
    // shot has left.
    world.seconds(0.3);
    EXPECT_EQ(w.ammo, 3) << "the release takes releaseTime";
    world.seconds(0.4);
    EXPECT_EQ(w.ammo, 2);
    EXPECT_FALSE(w.doReleaseFire) << "the shot took the release";
}

TEST_F(Control, TheMeleeKeyStrikesOffhandWithoutSpendingAmmunition) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.offhandMeleeAttack = true;
        g.meleeSnd = clip("swing");
        g.bulletsLeft = 10;
    });
    rig.input->press(InputFlag::Melee);
    world.frames(1);
    EXPECT_TRUE(w.meleeActive);
    // The swing is a one-shot on firefx; the empty click is counted on otherfx.
    EXPECT_EQ(w.firefx->one_shots_playing(), 1u) << "the swing sound";
    world.seconds(0.4);
    EXPECT_FALSE(w.meleeActive) << "over after meleeAttackTime";
    EXPECT_EQ(w.bulletsLeft, 10);
}

TEST_F(Control, TheGrenadeKeyThrowsOffhandAndTheGunComesBackQuickly) {
    // Both weapons go in through rig.add because gun() would already run frames before the second
    // one existed.
    WeaponBehavior& w = rig.add("Gun", [](WeaponBehavior& g) {
        g.fireSnd = clip("fire");
        g.bulletsLeft = 10;
        g.readyTime = 0.5f;
    });
    WeaponBehavior& thrower = rig.add("Thrower", [](WeaponBehavior& g) {
        g.fireOnRelease = true;
        g.doReload = false;
        g.ammo = 2;
        g.fireSnd = clip("throw");
        g.pullTime = 0.2f;
        g.releaseTime = 0.2f;
        g.readyTime = 0.1f;
    });
    rig.carrier->grenade_weapon = &thrower.game_object();
    // The thrower is the third weapon added, after the hands and the gun, which makes it slot 2.
    rig.carrier->always_carried = {2};
    world.frames(1);
    world.seconds(2.1);
    ASSERT_EQ(rig.carrier->current_slot(), 1);
    rig.input->set_held(InputFlag::Grenade, true);
    // Long enough for the switch, the ready time of 0.1 and the pull of 0.2 seconds. The key is
    // still down, so the grenade stays in hand.
    world.seconds(0.6);
    EXPECT_EQ(rig.carrier->current_slot(), 2) << "the thrown weapon comes up";
    EXPECT_TRUE(rig.carrier->offhand_throw);
    EXPECT_TRUE(thrower.pullAnimState) << "drawn while the key is held";
    EXPECT_EQ(thrower.ammo, 2);
    rig.input->set_held(InputFlag::Grenade, false);
    world.seconds(0.6);
    EXPECT_EQ(thrower.ammo, 1) << "released: thrown";
    world.seconds(1.0);
    EXPECT_EQ(rig.carrier->current_slot(), 1) << "the gun is back in hand";
    EXPECT_FALSE(rig.carrier->offhand_throw);
    EXPECT_FALSE(w.isOffhandThrow);
    // The gun's own readyTime of 0.5 is scaled by the modifier for this return.
    EXPECT_FLOAT_EQ(w.readyTimeAmt, 0.5f * w.offhandThrowReadyMod) << "it comes back quicker";
    EXPECT_FALSE(rig.mover->hide_weapon);
}

// ---- fire modes, flashlight, effects ----

TEST_F(Control, FireModeCyclesOnePressAtATime) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.fireModeSelectable = true;
        g.burstAndAuto = true;
        g.bulletsLeft = 30;
    });
    // Reads the flags afresh at each call. Semi-automatic is tested first, and automatic is what
    // remains when neither flag is set.
    auto mode = [&] { return std::string(w.semiAuto ? "semi" : w.burstFire ? "burst" : "auto"); };
    std::vector<std::string> seen{mode()};
    for (int i = 0; i < 4; ++i) {
        rig.input->set_held(InputFlag::FireMode, true);
        world.frames(3);  // held over several frames: one switch
        rig.input->set_held(InputFlag::FireMode, false);
        world.frames(1);
        seen.push_back(mode());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"auto", "semi", "burst", "auto", "semi"}));
    // Read after the fourth switch, which leaves the gun in semi-automatic.
    EXPECT_FLOAT_EQ(w.muzzleFlashReduction, 3.5f);
}

TEST_F(Control, FlashlightTogglesItsPartsAndLogsEvenWithoutThem) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.useLight = true; });
    // Emptied first so that the text found below was logged by this key press.
    world.log().clear();
    rig.input->press(InputFlag::Flashlight);
    world.frames(1);
    EXPECT_TRUE(w.lightOn);
    EXPECT_TRUE(world.log().contains("zoom"));
    engine::GameObject& lamp = e.create_object("Lamp", &w.transform());
    auto& spot = lamp.add_component<engine::Light>();
    // Set between the two presses: the first toggles lightOn with no lamp at all, the second has a
    // lamp to switch off and to move to the camera.
    w.spot = &spot;
    rig.input->press(InputFlag::Flashlight);
    world.frames(1);
    EXPECT_FALSE(w.lightOn);
    EXPECT_FALSE(spot.enabled());
    EXPECT_EQ(spot.transform().position(), w.mainCamTransform->position()) << "the spot shines from the eye";
}

TEST_F(Control, MuzzleFlashUnderWaterTakesTheWaterColourWithoutLightOrSmoke) {
    engine::MeshRenderer* flash = nullptr;
    engine::ParticleSystem* smoke = nullptr;
    engine::Light* light = nullptr;
    // The parts are made inside the configuration so that they are in place when the weapon wakes.
    // They can hang from weaponMesh because Rig::add sets it before calling this, and the outer
    // pointers keep hold of them for the checks.
    WeaponBehavior& w = gun([&](WeaponBehavior& g) {
        engine::GameObject& f = g.engine().create_object("Flash", &g.weaponMesh->transform());
        flash = &f.add_component<engine::MeshRenderer>();
        flash->set_material(std::make_shared<engine::Material>());
        g.muzzleFlash = &f.transform();
        engine::GameObject& l = g.engine().create_object("Light", &f.transform());
        light = &l.add_component<engine::Light>();
        g.muzzleLightObj = &l;
        engine::GameObject& s = g.engine().create_object("Smoke", &f.transform());
        smoke = &s.add_component<engine::ParticleSystem>();
        smoke->play_on_awake = false;
        smoke->emission_rate = 3.0f;
        g.muzzleSmokeParticles = smoke;
    });
    rig.carrier->water_muzzle_flash_color = {0.1f, 0.3f, 0.6f, 1.0f};
    for (const bool under : {false, true}) {
        SCOPED_TRACE(under ? "under water" : "in the air");
        world.seconds(0.5);
        // Clears what the previous turn left, so that light and smoke seen after the call come
        // from that call alone.
        smoke->clear();
        light->set_enabled(false);
        rig.mover->head_under_water = under;
        e.call(w, "MuzzFlash");
        EXPECT_TRUE(flash->enabled());
        const engine::Color tint = flash->material()->get_color("_TintColor");
        // The water colour has an alpha of 1.0 but the tint stays between 0.4 and 0.5 in both
        // cases, so only the colour channels follow the water. Blue tells the cases apart: 0.6
        // under water, 1.0 in the air.
        EXPECT_GE(tint.a, 0.4f);
        EXPECT_LE(tint.a, 0.5f);
        EXPECT_FLOAT_EQ(tint.b, under ? 0.6f : 1.0f);
        EXPECT_EQ(light->enabled(), !under);
        EXPECT_EQ(smoke->particle_count(), under ? 0 : 3);
        world.seconds(0.3);
        EXPECT_FALSE(flash->enabled()) << "the flash fades out";
    }
}

TEST_F(Control, TheCrosshairOpensWithSpreadAndClosesWhenZoomedOrCrouched) {
    engine::GameObject& cross = e.create_object("Crosshair");
    auto& crosshair = cross.add_component<kit::Crosshair>();
    // Handed to the carrier before gun() runs the first frames.
    rig.carrier->crosshair = &crosshair;
    gun([](WeaponBehavior& g) { g.shotSpread = 0.05f; });
    world.frames(1);
    const float open = crosshair.gap();
    EXPECT_FLOAT_EQ(crosshair.spread, 0.05f);
    rig.input->set_held(InputFlag::Crouch, true);
    world.frames(2);
    EXPECT_FLOAT_EQ(crosshair.spread, 0.05f * 0.75f);
    // Crouching ends before the zoom starts, so each factor is seen alone: 0.05 * 0.75 = 0.0375
    // crouched, 0.05 / 3 = about 0.0167 zoomed.
    rig.input->set_held(InputFlag::Crouch, false);
    rig.input->set_held(InputFlag::Zoom, true);
    world.frames(2);
    EXPECT_FLOAT_EQ(crosshair.spread, 0.05f / 3.0f);
    EXPECT_LT(crosshair.gap(), open);
}

}  // namespace
