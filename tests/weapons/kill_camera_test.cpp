/*
 * Follows the kill camera from the shot that starts it to the return of the normal view. Fire()
 * predicts whether the hit kills the last dinosaur from far enough away; if so it holds the damage
 * back, sends off a bullet and records the weapon in killCamOwner. The bullet's arrival lands the
 * damage and starts the wide view, and a cleared killCamOwner marks the end. That owner and
 * lastDino are static and outlive a world, so the fixtures set them anew on construction. The last
 * two tests drive the bullet and the follow camera on their own, without a shot.
 */
#include <gtest/gtest.h>

#include "shooting_fixture.h"

namespace {

using weapontest::Shooting;

class KillCamera : public Shooting {
public:
    WeaponBehavior& w = gun([](WeaponBehavior& g) { g.damage = 10; });

    // The Shooting constructor runs first and clears lastDino, then the member w is built, and
    // only then is it wired and lastDino set. A test that wants another value must write it after
    // construction.
    KillCamera() {
        wire_kill_camera(w);
        GameManager::lastDino = true;
    }

    // The bullet template under a wired weapon carries a bulletAction too, but it is inactive and
    // so not counted.
    [[nodiscard]] int bullets_in_flight() const {
        int n = 0;
        for (engine::GameObject* o : e.objects())
            if (o->get_component<bulletAction>() && o->active_in_hierarchy()) ++n;
        return n;
    }

    /// Steps frames until the bullet has arrived (its target's dinosaur is dead) or 20 s pass.
    void until_dead(const dinotest::Dino& d) {
        // The bound keeps a bullet that never arrives from hanging the run; the loop then just
        // ends, and the caller's own checks have to notice.
        for (int i = 0; i < 20 * 60 && !d.damage->is_dead(); ++i) world.frames(1);
    }
};

TEST_F(KillCamera, AKillingShotOnTheLastDinosaurFromAfarWithholdsTheDamageUntilTheBulletArrives) {
    // A body hit takes 10 * 1.15 = 11.5, more than the 10 hit points, so the kill is predicted.
    dinotest::Dino d = dino_ahead(30.0f, 10.0f);
    ready();
    w.Fire();
    EXPECT_FLOAT_EQ(d.damage->hit_points, 10.0f) << "withheld";
    EXPECT_EQ(WeaponBehavior::killCamOwner, &w);
    EXPECT_TRUE(rig.controller->bullet_time);
    EXPECT_TRUE(GameManager::zoomblock);
    ASSERT_TRUE(w.bult);
    EXPECT_EQ(w.target->parent(), &d.body->transform()) << "the marker rides on the hit part";
    EXPECT_TRUE(w.CameraObj->active_self());
    EXPECT_EQ(w.CameraObj->transform().parent(), nullptr);
    EXPECT_TRUE(w.bulletStartPos->child(0)->game_object().active_self()) << "a body shot shows its trail";
    EXPECT_FLOAT_EQ(d.brain->run_speed, DinoBrain::kSlowMoveSpeed);
    EXPECT_FALSE(rig.camera->game_object().get_component<engine::Camera>()->enabled());

    world.frames(1);
    EXPECT_LT(e.time().scale(), 1.0) << "slow motion";
    EXPECT_TRUE(w.bult->get_component<bulletAction>()->enabled()) << "the bullet left the gun";
    EXPECT_EQ(w.bult->transform().parent(), nullptr);
    const auto* follow = w.CameraObj->get_component<SmoothFollow>();
    EXPECT_FLOAT_EQ(follow->distance, 1.0f);
    EXPECT_FLOAT_EQ(follow->height, 0.0f);

    until_dead(d);
    EXPECT_TRUE(d.damage->is_dead()) << "the bullet's arrival lands the killing damage";
    EXPECT_EQ(GameManager::Killed, 1);
    EXPECT_LE(glm::distance(w.bult->transform().position(), w.target->position()), 2.0f);
    EXPECT_FLOAT_EQ(follow->distance, 15.0f) << "the wide view";
    EXPECT_FLOAT_EQ(follow->height, 10.0f);
    EXPECT_EQ(w.target->parent(), nullptr) << "the marker is left where it landed";

    // The wide view is waited out in game time: 3 s at the slow motion's last speed of 0.78 take
    // about 3.85 s of the unscaled time that seconds() counts. Two more seconds are margin.
    world.seconds(3.0 / 0.78 + 2.0);
    EXPECT_FALSE(w.bult) << "the bullet is gone";
    EXPECT_FALSE(w.CameraObj->active_self());
    EXPECT_EQ(w.CameraObj->transform().parent(), w.camParent.get());
    EXPECT_TRUE(rig.camera->game_object().get_component<engine::Camera>()->enabled());
    EXPECT_FALSE(rig.controller->bullet_time);
    // The speed is back at the value the slow motion starts from, ready for another kill camera.
    EXPECT_FLOAT_EQ(rig.controller->bullet_time_speed, 0.013f);
    EXPECT_DOUBLE_EQ(e.time().scale(), 1.0);
    EXPECT_FALSE(WeaponBehavior::killCamOwner);
}

/// One case of a table in a world of its own.
struct OneCase : KillCamera {
    // testing::Test leaves TestBody pure virtual, so a fixture created by hand inside another test
    // has to define it.
    void TestBody() override {}
};

TEST(KillCameraCases, StartOnlyOnAPredictedKillOfTheLastDinosaurBeyondFiveUnits) {
    struct Case {
        const char* name;
        float distance;
        float hit_points;
        bool last;
        bool with_marker;
        bool starts;
    };
    // The weapon's damage of 10 becomes 11.5 on the body part: enough for 10 hit points, not for
    // 50. The rows after the first change one condition at a time, so a wrong start points to its
    // rule.
    const std::vector<Case> cases{
        {"last, far, killing", 30.0f, 10.0f, true, true, true},
        {"just beyond 5 units", 5.6f, 10.0f, true, true, true},
        {"within 5 units kills at once", 4.5f, 10.0f, true, true, false},
        {"would not kill", 30.0f, 50.0f, true, true, false},
        {"not the last dinosaur", 30.0f, 10.0f, false, true, false},
        {"a weapon without marker", 30.0f, 10.0f, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneCase t;
        dinotest::Dino d = t.dino_ahead(c.distance, c.hit_points);
        // Written after OneCase is built, because its constructor sets lastDino to true.
        GameManager::lastDino = c.last;
        if (!c.with_marker) t.w.target = nullptr;
        t.ready();
        t.w.Fire();
        EXPECT_EQ(bool(WeaponBehavior::killCamOwner), c.starts);
        // Compared before any frame is stepped. Held-back damage leaves the hit points untouched,
        // while a plain hit lowers them at once even when it does not kill, here from 50 to 38.5.
        EXPECT_EQ(d.damage->hit_points == c.hit_points, c.starts) << "the damage is withheld only by the kill camera";
        if (!c.starts) continue;
        t.until_dead(d);
        // The owner outlasts the dinosaur's death, because the wide view still has to run, so a
        // second bounded wait follows.
        for (int i = 0; i < 20 * 60 && WeaponBehavior::killCamOwner; ++i) t.world.frames(1);
        EXPECT_FALSE(WeaponBehavior::killCamOwner) << "it ends";
    }
}

TEST_F(KillCamera, AWeaponPutAwayDuringTheFlightStillLandsTheKillAndEndsTheSlowMotion) {
    dinotest::Dino d = dino_ahead(30.0f, 10.0f);
    ready();
    w.Fire();
    ASSERT_EQ(WeaponBehavior::killCamOwner, &w);
    // No frame has been stepped since the shot, so the flight and the wide view run entirely with
    // the weapon inactive.
    w.game_object().set_active(false);
    until_dead(d);
    EXPECT_TRUE(d.damage->is_dead());
    for (int i = 0; i < 20 * 60 && WeaponBehavior::killCamOwner; ++i) world.frames(1);
    EXPECT_FALSE(WeaponBehavior::killCamOwner);
    EXPECT_FALSE(rig.controller->bullet_time);
    // The event is static, so a handler left behind would still be called for a weapon that is no
    // longer in hand.
    EXPECT_FALSE(bulletAction::onReached.subscribed(&w)) << "put away, it listens no more";
}

TEST_F(KillCamera, AHeadshotCountsAndShowsTheHeadshotIcon) {
    dinotest::Dino d = dino_ahead(30.0f, 10.0f);
    // With the body part off and the head centred and enlarged to three units, the same straight
    // shot meets the head instead.
    d.body->game_object().set_active(false);
    d.head->transform().set_local_position({0.0f, 0.0f, 0.0f});
    d.head->transform().set_local_scale({3.0f, 3.0f, 3.0f});
    ready();
    w.Fire();
    ASSERT_EQ(WeaponBehavior::killCamOwner, &w);
    EXPECT_TRUE(world.log().contains("Head Shot!!!!"));
    // The token is 0.001 times the head's factor of 2. The 9.998 hit points left are still below
    // the full head damage of 20, so the kill remains predicted.
    EXPECT_FLOAT_EQ(d.damage->hit_points, 10.0f - 0.002f) << "the head's token hit lands, the rest waits";
    EXPECT_FALSE(w.bulletStartPos->child(0)->game_object().active_self()) << "no body-shot trail";
    until_dead(d);
    EXPECT_TRUE(d.damage->is_dead());
}

TEST_F(KillCamera, ASecondPredictedKillDuringTheFlightResolvesAsAPlainHit) {
    WeaponBehavior& shotgun = rig.add("Shotgun", [](WeaponBehavior& g) {
        g.bulletsLeft = 8;
        g.damage = 10;
        g.projectileCount = 8;
        g.shotSpread = 0.01f;
        g.bulletMask = ~(1 << 20);
    });
    wire_kill_camera(shotgun);
    dinotest::Dino d = dino_ahead(20.0f, 10.0f);
    ready();
    // The eight pellets resolve within this call. The first would take 11.5 of 10 hit points and
    // claims killCamOwner; with the owner taken, the second applies its damage directly and kills.
    shotgun.Fire();
    EXPECT_EQ(WeaponBehavior::killCamOwner, &shotgun) << "the first pellet starts it";
    EXPECT_EQ(bullets_in_flight(), 1) << "later pellets start no second bullet";
    EXPECT_TRUE(d.damage->is_dead()) << "the second pellet killed it outright";
    for (int i = 0; i < 20 * 60 && WeaponBehavior::killCamOwner; ++i) world.frames(1);
    world.seconds(1.0);
    EXPECT_EQ(GameManager::Killed, 1) << "the arrival does not kill twice";
    EXPECT_DOUBLE_EQ(e.time().scale(), 1.0);
}

TEST(KillCameraCases, TokenHitsFollowHeadShotReqBool) {
    struct Case {
        const char* name;
        bool head;
        bool required;
        float taken;
    };
    // In numbers the four rows take 0.0115, 20, 20.002 and 11.5. The tolerance of 0.001 is finer
    // than the 0.002 token, so the second and third rows cannot pass for each other.
    const std::vector<Case> cases{
        {"body hit, headshots required: token only", false, true, 0.01f * 1.15f},
        {"head hit, headshots required: full damage", true, true, 10.0f * 2.0f},
        {"head hit: a token, then full damage", true, false, 0.001f * 2.0f + 10.0f * 2.0f},
        {"body hit: full damage", false, false, 10.0f * 1.15f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneCase t;
        GameManager::lastDino = false;
        dinotest::Dino d = t.dino_ahead(20.0f, 1000.0f);
        (c.head ? d.body : d.head)->game_object().set_active(false);
        d.head->transform().set_local_position({0.0f, 0.0f, 0.0f});
        d.head->transform().set_local_scale({3.0f, 3.0f, 3.0f});
        t.w.headShotReqBool = c.required;
        t.ready();
        t.w.Fire();
        EXPECT_NEAR(1000.0f - d.damage->hit_points, c.taken, 1e-3f);
    }
}

TEST_F(KillCamera, TheBulletFliesInGameTimeUntilItsRampTakesOver) {
    engine::GameObject& marker = e.create_object("Marker");
    // Far enough that the bullet, which covers about 45 units in the measured second, does not
    // arrive during the test.
    marker.transform().set_position({0.0f, 0.0f, 500.0f});
    engine::GameObject& bullet = e.create_object("Bullet");
    auto& flight = bullet.add_component<bulletAction>();
    flight.target = &marker;
    engine::GameObject& spin = e.create_object("Spin", &bullet.transform());
    auto& ramp = spin.add_component<CallAtionEvent>();
    world.frames(1);
    e.time().set_scale(0.5);
    const float before = bullet.transform().position().z;
    world.seconds(1.0);
    // At scale 0.5 one unscaled second gives 45 units; the tolerance is one frame's travel, 0.75
    // units.
    EXPECT_NEAR(bullet.transform().position().z - before, 90.0f * 0.5f, 90.0f * 0.5f / 60.0f + 1e-3f)
        << "90 units per second of game time";
    ramp.CallAction();
    world.frames(3);
    // The ramp starts from 40 whatever the speed was before, and it adds per frame, not per
    // second: three frames give 109.
    EXPECT_FLOAT_EQ(flight.speed, 40.0f + 3 * 23.0f) << "23 more every frame";
}

TEST_F(KillCamera, TheFollowCameraEasesTheSlowMotionOutInFiveSteps) {
    // Disabled from the start, as in the scene data: enabling starts the steps.
    engine::GameObject& camera = e.create_object("FollowCam");
    camera.set_active(false);
    auto& follow = camera.add_component<SmoothFollow>();
    follow.fpsplayer = rig.controller;
    follow.set_enabled(false);
    camera.set_active(true);
    world.frames(1);
    rig.controller->bullet_time_speed = 0.013f;
    follow.set_enabled(true);
    // Pairs of game time since enabling and the speed expected from then on. They are probed 0.02
    // s either side, with frames of 0.005 s so that several fall inside that window.
    const std::vector<std::pair<double, float>> steps{
        {0.09, 0.093f}, {0.29, 0.243f}, {0.49, 0.48f}, {0.69, 0.65f}, {0.89, 0.78f}};
    const double start = e.time().time();
    for (const auto& [at, speed] : steps) {
        SCOPED_TRACE(at);
        while (e.time().time() - start < at - 0.02) world.frames(1, 0.005);
        EXPECT_NE(rig.controller->bullet_time_speed, speed) << "not before its time";
        while (e.time().time() - start < at + 0.02) world.frames(1, 0.005);
        EXPECT_NEAR(rig.controller->bullet_time_speed, speed, 1e-5f);
    }
    world.seconds(1.0);
    EXPECT_EQ(follow.i, 5) << "the ramp ended";

    // The counter i survives disabling, so the second enabling behaves differently: 0.2 s in, the
    // speed is already 0.78, where the first ramp would have stood at 0.093.
    follow.set_enabled(false);
    rig.controller->bullet_time_speed = 0.013f;
    follow.set_enabled(true);
    world.seconds(0.2);
    EXPECT_FLOAT_EQ(rig.controller->bullet_time_speed, 0.78f) << "a second kill camera's single step";
    world.seconds(1.0);
    EXPECT_EQ(follow.i, 6);
}

}  // namespace
