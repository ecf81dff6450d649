/*
 * Fires weapons at targets and reads back ammunition, damage, effects, sounds and spread. A
 * typical test builds a weapon with gun(), puts a target ahead, lets ready() step past the sprint
 * recovery, calls Fire() and checks the result at once, because a plain ray hit lands inside the
 * call. The melee and bolt tests step the world further, since their damage arrives later. Two
 * spread tests skip firing and call SprayDirection() directly, setting the state it depends on by
 * hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shooting_fixture.h"

namespace {

using weapontest::Shooting;

TEST_F(Shooting, AShotSpendsOneBulletAndDamagesTheDinosaurThroughTheHitPart) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.damage = 10; });
    dinotest::Dino d = dino_ahead(20.0f);
    ready();
    w.Fire();
    EXPECT_EQ(w.bulletsLeft, 29);
    EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f - 11.5f) << "10 on a body part, times 1.15";
    // The logged amount is the weapon's own damage, before the body part's factor of 1.15 turns it
    // into 11.5.
    EXPECT_TRUE(world.log().contains("blood scattered with damage amount of 10"));
    EXPECT_EQ(spawned("impact_flesh"), 1u) << "a bleeding hit shows blood";
    EXPECT_EQ(spawned("impact_dirt"), 0u) << "flesh gets no surface impact";
    EXPECT_GE(rig.controller->last_shot_hit_time(), 0.0) << "the hit-time update";

    // No frame is stepped between the two calls, so game time stands still and the 0.1 s fire rate
    // cannot have passed.
    w.Fire();
    EXPECT_EQ(w.bulletsLeft, 29) << "the fire rate holds the next shot back within the same frame";
}

TEST_F(Shooting, AShotgunShotIsEightRaysForOneBulletWithAtMostThreeBloodEffects) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.damage = 5;
        g.projectileCount = 8;
        g.shotSpread = 0.01f;
    });
    // The eight pellets take 8 * 5 * 1.15 = 46 in total, so 1000 hit points keep the dinosaur
    // alive through the whole shot.
    dinotest::Dino d = dino_ahead(10.0f, 1000.0f);
    ready();
    w.Fire();
    EXPECT_EQ(w.bulletsLeft, 29);
    EXPECT_NEAR(d.damage->hit_points, 1000.0f - 8 * 5 * 1.15f, 1e-3f);
    EXPECT_EQ(w.hitCount, 8);
    // The pool starts with two copies but may grow, so a count of three shows the weapon's own
    // limit and not an exhausted pool.
    EXPECT_EQ(spawned("impact_flesh"), 3u);
}

TEST_F(Shooting, ARefusedShotChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(WeaponBehavior&)> configure;
    };
    // The reload case has to stay last: it sets a flag on the camera component, which the weapons
    // of a rig share, and nothing clears it. Cases after it would be refused for the reload
    // instead of for their own reason.
    const std::vector<Case> cases{
        {"empty magazine", [](WeaponBehavior& g) { g.bulletsLeft = 0; }},
        {"a semi-automatic press that already fired", [](WeaponBehavior& g) { g.semiAuto = g.semiState = true; }},
        {"not ready yet", [](WeaponBehavior& g) { g.readyTimeAmt = 5.0f; }},
        {"may not shoot (sprinting)", [](WeaponBehavior& g) { g.canShoot = false; }},
        {"a magazine reload runs", [](WeaponBehavior& g) { g.CameraControlComponent->reloading = true; }},
    };
    dinotest::Dino d = dino_ahead(10.0f);
    // Case i uses slot i, so there must be as many weapons as cases before ready() steps the
    // frames that start them.
    for (std::size_t i = 0; i < cases.size(); ++i) gun();
    ready();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        WeaponBehavior& w = rig.weapon(static_cast<int>(i));
        // Configured after ready(), directly before the shot, so that no frame can change the
        // state under test, such as a countdown running off.
        cases[i].configure(w);
        const int before = w.bulletsLeft;
        w.Fire();
        EXPECT_EQ(w.bulletsLeft, before);
        EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f);
    }
}

TEST_F(Shooting, SpreadShrinksCrouchedAndZoomed) {
    struct Case {
        const char* name;
        bool crouched, zoomed, selectable_semi;
        float factor;
    };
    // Crouching multiplies with zooming, 0.75 * 1/3 = 0.25. Zoomed and selectable semi-automatic
    // together have a factor of their own, 0.2, where the product of 1/3 and 0.5 would give about
    // 0.17.
    const std::vector<Case> cases{
        {"standing", false, false, false, 1.0f},
        {"crouched", true, false, false, 0.75f},
        {"zoomed", false, true, false, 1.0f / 3.0f},
        {"zoomed, selectable in semi-automatic", false, true, true, 0.2f},
        {"selectable in semi-automatic", false, false, true, 0.5f},
        {"crouched and zoomed", true, true, false, 0.25f},
    };
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.shotSpread = 0.3f; });
    world.frames(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zoom is requested through the input and needs a stepped frame to reach the controller,
        // which the assertion confirms. The crouch and fire mode flags are written straight to
        // their owners after that frame.
        rig.input->set_held(kit::InputFlag::Zoom, c.zoomed);
        world.frames(1);
        ASSERT_EQ(rig.controller->zoomed(), c.zoomed);
        rig.mover->crouched = c.crouched;
        w.fireModeSelectable = w.semiAuto = c.selectable_semi;
        float widest = 0.0f;
        // Dividing by z gives the sideways offset per unit forward, the measure shotSpreadAmt
        // limits. With 200 draws on two axes the widest should come close to the limit: standing,
        // between 0.27 and 0.3.
        for (int i = 0; i < 200; ++i) {
            const engine::vec3 d = w.SprayDirection();
            widest = std::max({widest, std::abs(d.x / d.z), std::abs(d.y / d.z)});
        }
        EXPECT_NEAR(w.shotSpreadAmt, 0.3f * c.factor, 1e-6f);
        EXPECT_LE(widest, 0.3f * c.factor + 1e-5f);
        EXPECT_GT(widest, 0.9f * 0.3f * c.factor) << "draws cover the spread";
    }
}

TEST_F(Shooting, RecoilGrowthStartsAfterShotsBeforeRecoil) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.shotSpread = 0.1f;
        g.useRecoilIncrease = true;
        g.shotsBeforeRecoil = 4;
        g.aimDirRecoilIncrease = 2.0f;
    });
    world.frames(1);
    // Seeding the engine's generator the same way before a draw repeats its random numbers, so two
    // results differ by the recoil growth alone. The shot count is written directly, without
    // firing.
    auto spread_x = [&](int shots_in_string) {
        w.bulletsJustFired = shots_in_string;
        e.random().seed(7);
        return w.SprayDirection().x;
    };
    const float plain = spread_x(1);
    // Dividing by 1.2 takes the shared growth back out. After that the base is the number of shots
    // past shotsBeforeRecoil plus one: shot 5 grows by 2^0.6, about 1.52, and shot 6 by 3^0.6,
    // about 1.93.
    EXPECT_FLOAT_EQ(spread_x(4), plain) << "shots 1 to 4 share growth 1.2";
    EXPECT_NEAR(spread_x(5), plain / 1.2f * std::pow(2.0f, 0.6f), 1e-5f);
    EXPECT_NEAR(spread_x(6), plain / 1.2f * std::pow(3.0f, 0.6f), 1e-5f);
}

TEST_F(Shooting, TheFifthShotOfAStringIsTheFirstToGrow) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.useRecoilIncrease = true;
        g.useViewClimb = true;
        g.shotsBeforeRecoil = 4;
    });
    ready();
    std::vector<int> seen;
    for (int shot = 0; shot < 5; ++shot) {
        w.Fire();
        seen.push_back(w.bulletsJustFired);
        // Just over the 0.1 s fire rate: long enough to allow the next shot, short enough that the
        // string's count carries on instead of starting again.
        world.seconds(0.11);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5})) << "each shot counts itself before its spread";
    EXPECT_GT(rig.camera->recoil_y, 0.0f) << "the view climbs";
}

TEST_F(Shooting, InSlowMotionAGunFiresOncePerFireRateOfGameTimeWithOneShotSounds) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.fireRate = 0.1f;
        g.fireSnd = weapontest::clip("shot", 0.2);
    });
    ready();
    w.InitializeWeapon();
    e.time().set_scale(0.25);
    const int before = w.bulletsLeft;
    const double game_start = e.time().time();
    // 120 frames of 1/60 s are 2 s of unscaled time but 0.5 s of game time at scale 0.25, so about
    // 5 shots are due. Firing by unscaled time would give about 20.
    for (int frame = 0; frame < 120; ++frame) {
        w.Fire();
        world.frames(1);
    }
    const double game_seconds = e.time().time() - game_start;
    const int shots = before - w.bulletsLeft;
    EXPECT_LE(shots, static_cast<int>(game_seconds / 0.1) + 1);
    EXPECT_GE(shots, static_cast<int>(game_seconds / 0.1) - 1);
    EXPECT_EQ(w.autoFireAsource1->scheduled_start(), 0.0) << "nothing scheduled at a scale other than 1";
    EXPECT_EQ(w.autoFireAsource2->scheduled_start(), 0.0);
}

TEST_F(Shooting, AtFullSpeedAutomaticShotsAlternateTwoScheduledSources) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.fireSnd = weapontest::clip("shot", 0.2); });
    ready();
    w.InitializeWeapon();
    w.Fire();
    const double first = w.lastFireTime;
    // The second shot is due after 0.1 s, about six frames; ten bound the loop if it never comes.
    for (int frame = 0; frame < 10 && w.bulletsLeft == 29; ++frame) {
        world.frames(1);
        w.Fire();
    }
    ASSERT_EQ(w.bulletsLeft, 28);
    // The shot is stamped with the time it was due, not with that of the frame that fired it, so
    // lateness does not add up over a burst.
    EXPECT_DOUBLE_EQ(w.lastFireTime, first + w.fireRate) << "the second shot lands on the fire-rate grid";
    EXPECT_DOUBLE_EQ(w.autoFireAsource2->scheduled_start(), first);
    EXPECT_DOUBLE_EQ(w.autoFireAsource1->scheduled_start(), first + w.fireRate);
}

TEST_F(Shooting, ShootingWaterHitsTheSurfaceAndWhatLiesBelowIt) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.damage = 10; });
    engine::ObjectBuild build(e);
    engine::GameObject& water = build.create("Water");
    water.set_tag("Water");
    water.set_layer(WeaponBehavior::kLiquidExcludedLayer);
    water.transform().set_position({0.0f, 1.5f, 5.0f});
    water.transform().set_local_scale({4.0f, 4.0f, 1.0f});
    water.add_component<engine::BoxCollider>();
    // The crate stands behind the water on the same line, so it can lose hit points only if the
    // shot carries on past the water's box.
    engine::GameObject& crate = build.create("Crate");
    crate.transform().set_position({0.0f, 1.5f, 9.0f});
    crate.transform().set_local_scale({4.0f, 4.0f, 1.0f});
    crate.add_component<engine::BoxCollider>();
    auto& breakable = crate.add_component<kit::BreakableObject>();
    breakable.hit_points = 50.0f;
    build.commit();
    ready();
    w.Fire();
    EXPECT_FLOAT_EQ(breakable.hit_points, 40.0f) << "the continued ray damages";
    EXPECT_EQ(spawned("impact_water"), 1u) << "the surface hit splashes";
    EXPECT_EQ(spawned("impact_dirt"), 0u) << "the continued ray leaves no surface effect";
}

TEST_F(Shooting, AnOffhandMeleeSpendsNothingAndHitsWithItsOwnDamage) {
    WeaponBehavior& w = gun([](WeaponBehavior& g) {
        g.offhandMeleeAttack = true;
        g.offhandMeleeDamage = 40.0f;
        g.muzzleFlash = nullptr;
    });
    dinotest::Dino d = dino_ahead(1.6f);
    ready();
    // As the melee input starts it: the attack lasts meleeAttackTime from now.
    w.meleeActive = true;
    w.lastMeleeTime = static_cast<float>(e.time().time());
    w.Fire();
    EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f) << "the sweep waits for the swing";
    world.seconds(0.2);
    EXPECT_EQ(w.bulletsLeft, 30);
    // A swing must not count as a shot of the string, because that count drives the recoil growth.
    EXPECT_EQ(w.bulletsJustFired, 0);
    EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f - 40.0f * 1.15f);
}

TEST_F(Shooting, ABoltFliesUnderGravityHitsThroughTheBodyPartSticksAndGoesBackToItsPool) {
    const int bolt_pool = pool->index_of("bolt");
    WeaponBehavior& crossbow = gun([&](WeaponBehavior& g) {
        g.damage = 10;
        g.doReload = false;
        g.ammo = 5;
        g.projectilePoolIndex = bolt_pool;
        g.projectileForce = 3.0f;  // 60 m/s for a 50 g bolt
    });
    dinotest::Dino d = dino_ahead(15.0f);
    ready();
    crossbow.fireHoldMult = 0.5f;
    crossbow.Fire();
    EXPECT_EQ(crossbow.ammo, 4) << "a weapon without magazine fires from its reserve";
    EXPECT_FLOAT_EQ(crossbow.fireHoldMult, 0.0f) << "the draw is spent";
    ASSERT_TRUE(crossbow.projectile);
    auto* launched = crossbow.projectile->get_component<kit::Projectile>();
    EXPECT_TRUE(launched->flying());
    EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f) << "nothing before the bolt gets there";
    // At 60 m/s the 15 units take about 0.25 s. Stepping 0.6 s therefore covers the hit but stays
    // within the 2 s the bolt remains stuck, so its parent can still be checked.
    world.seconds(0.6);
    EXPECT_FALSE(launched->flying());
    EXPECT_FLOAT_EQ(d.damage->hit_points, 100.0f - (10.0f + 0.5f * 20.0f) * 1.15f)
        << "the weapon's damage and half the draw bonus, through the body part";
    EXPECT_EQ(crossbow.projectile->transform().parent(), &d.body->transform()) << "stuck in it";
    // The pool holds a single bolt and may not grow, so one free copy means that this very bolt
    // came back.
    world.seconds(2.0);
    EXPECT_EQ(pool->free_count(bolt_pool), 1u) << "back in its pool";
}

}  // namespace
