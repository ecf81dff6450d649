/*
 * Calls the footstep, dust and attack methods of WalkShake directly and checks what they do to two
 * cameras, a particle effect, the blood overlay and the animator. Shaking supplies the scene:
 * WalkShake takes its cameras and shake settings from the GameManager, and each shake runs as a
 * tween on the engine, so tests advance time and then look at camera offsets and the tween count.
 * One frame has to pass after building before a method is called, so that start-up work is done.
 */
#include <gtest/gtest.h>

#include "dino_fixture.h"
#include "dinosaurs/WalkShake.h"
#include "platform/engine/render/render.h"

namespace {

using dinotest::DinoWorld;
using engine::vec3;

/// The level's two view cameras and shake settings on a GameManager, and a dinosaur model
/// with WalkShake, its animator and a dust effect under each foot.
struct Shaking {
    DinoWorld w;
    engine::Camera* world_camera = nullptr;
    engine::Camera* gun_camera = nullptr;
    GameManager* gm = nullptr;
    WalkShake* shake = nullptr;
    engine::Animator* animator = nullptr;
    engine::ParticleSystem* right_dust = nullptr;
    engine::GameObject* shared_dust = nullptr;

    explicit Shaking(float duration = 0.5f, int vibrato = 10) {
        engine::ObjectBuild build(w.engine());
        world_camera = &build.create("MainCamera").add_component<engine::Camera>();
        // The weapon camera is a child of the main one and is carried along by its shake. Its own
        // shake can therefore be told apart only in local space.
        gun_camera = &build.create("WeaponCamera", &world_camera->transform()).add_component<engine::Camera>();
        shared_dust = &build.create("Dust");
        gm = &build.create("GameManager").add_component<GameManager>();
        gm->mainCamera = world_camera;
        gm->weaponCamera = gun_camera;
        gm->duration = duration;
        gm->strength_x = gm->strength_y = gm->strength_z = 0.3f;
        gm->vibrato = vibrato;
        gm->dust_particleEffect = shared_dust;
        engine::GameObject& model = build.create("Model");
        animator = &model.add_component<engine::Animator>();
        animator->controller = dinotest::dinosaur_animator(w.engine());
        shake = &model.add_component<WalkShake>();
        engine::GameObject& right = build.create("DustRight", &model.transform());
        right_dust = &right.add_component<engine::ParticleSystem>();
        shake->rightfoot = &right.transform();
        build.commit();
        w.frames(1);
    }

    // Both cameras rest at local position zero, so any local offset above the tolerance comes from
    // a shake of that camera itself.
    [[nodiscard]] bool shaken(const engine::Camera* camera) const {
        return glm::length(camera->transform().local_position()) > 1e-6f;
    }
};

// Durations are in seconds for the fixture's 0.5 s setting: the step's main camera gets all of it
// and the other camera half, with the roles swapped between walking and running.
struct StepCase {
    const char* name;
    void (WalkShake::*step)();
    double world_seconds;
    double gun_seconds;
};

class FootstepShake : public ::testing::TestWithParam<StepCase> {};

TEST_P(FootstepShake, ShakesEachCameraForItsOwnDurationThenLeavesItWhereItWas) {
    const StepCase c = GetParam();
    Shaking s(0.5f);
    (s.shake->*c.step)();
    const double shorter = std::min(c.world_seconds, c.gun_seconds);
    const double longer = std::max(c.world_seconds, c.gun_seconds);
    // Each end is checked 0.03 s, about two frames, to either side. For Walk: at 0.22 s both
    // cameras shake, at 0.28 s the gun camera has stopped, and at 0.53 s both are at rest.
    s.w.seconds(shorter - 0.03);
    EXPECT_TRUE(s.shaken(s.world_camera));
    EXPECT_TRUE(s.shaken(s.gun_camera));
    s.w.seconds(0.06);
    EXPECT_EQ(s.shaken(s.world_camera), c.world_seconds == longer);
    EXPECT_EQ(s.shaken(s.gun_camera), c.gun_seconds == longer);
    s.w.seconds(longer - shorter);
    EXPECT_FALSE(s.shaken(s.world_camera));
    EXPECT_FALSE(s.shaken(s.gun_camera));
    // Finished tweens must also be removed, or every footstep would leave two behind.
    EXPECT_EQ(s.w.engine().tweens().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Steps, FootstepShake,
                         ::testing::Values(StepCase{"Walk", &WalkShake::CameraShakeWalk, 0.5, 0.25},
                                           StepCase{"Run", &WalkShake::CameraShakerun, 0.25, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalkShake, AWalkingStepShakesTheGunCameraAtHalfTheVibratoRoundedDown) {
    // Vibrato 5 halves to 2: one shake target every 0.5 s, so over the gun camera's 0.5 s the
    // camera moves in a straight line from rest; 3 would turn it after 0.33 s.
    Shaking s(1.0f, 5);
    s.shake->CameraShakeWalk();
    s.w.seconds(0.1);
    const vec3 early = s.gun_camera->transform().local_position();
    s.w.seconds(0.3);
    const vec3 late = s.gun_camera->transform().local_position();
    ASSERT_GT(glm::length(early), 1e-4f);
    // The samples are taken at 0.1 s and 0.4 s. On a straight line at constant speed from rest,
    // the later offset is four times the earlier one in every axis; a turn in between would break
    // that ratio.
    EXPECT_NEAR(glm::length(late - 4.0f * early), 0.0f, 1e-3f);
}

TEST(WalkShake, ShakesOfSuccessiveStepsRunSideBySide) {
    Shaking s(0.5f);
    s.shake->CameraShakeWalk();
    s.w.seconds(0.2);
    s.shake->CameraShakeWalk();
    // After 0.2 s the first step's shorter shake (0.25 s) is still running, so two steps on two
    // cameras give four tweens. The second step neither replaces nor cancels the first.
    EXPECT_EQ(s.w.engine().tweens().count(), 4u);
    // The last shake ends at 0.2 + 0.5 = 0.7 s, and this wait reaches 0.95 s. The camera must
    // return to its exact rest place, although the second shake began while it was displaced.
    s.w.seconds(0.75);
    EXPECT_FALSE(s.shaken(s.world_camera));
}

TEST(WalkShake, ADustCallRestartsItsEffectFromTheBeginning) {
    Shaking s;
    // Without looping the effect's time does not wrap round, so a small value later can only mean
    // a restart.
    s.right_dust->looping = false;
    s.shake->PlayDustParticlesRight();
    s.w.seconds(0.5);
    const float played = s.right_dust->time();
    ASSERT_GT(played, 0.4f);
    s.shake->PlayDustParticlesRight();
    s.w.frames(1);
    EXPECT_LT(s.right_dust->time(), 0.05f);
    EXPECT_TRUE(s.right_dust->is_playing());
    s.shake->PlayDustParticlesLeft();  // no left foot set: nothing to restart
}

TEST(WalkShake, TheLevelsSharedDustIsOffOnceTheLevelStarts) {
    Shaking s;
    EXPECT_FALSE(s.shared_dust->active_self());
}

TEST(WalkShake, TheAttackEventsRefreshTheOverlayAndClearTheAttackFlag) {
    Shaking s;
    engine::ObjectBuild build(s.w.engine());
    auto& blood = build.create("Blood").add_component<engine::Image>();
    engine::GameObject& player = build.create("Player");
    auto& controller = player.add_component<kit::PlayerController>();
    build.commit();
    s.gm->bloodSplatter = &blood;
    s.gm->fpsplayer = &controller;
    controller.hit_points = 60.0f;
    s.shake->ApplyDamageEffects();
    EXPECT_TRUE(s.w.log().contains("Damgae Eneter"));
    EXPECT_NEAR(blood.color.a, 0.4f, 1e-5f);
    // The flag is raised first, so finding it false afterwards shows that attack2 cleared it.
    s.animator->set_bool("Attack", true);
    s.shake->attack2();
    EXPECT_FALSE(s.animator->get_bool("Attack"));
}

TEST(WalkShake, AlertFalseEndsTheAlertOfTheDinosaurAboveTheModel) {
    DinoWorld w;
    auto d = dinotest::build_dino(w.engine());
    auto& shake = d.animator->game_object().add_component<WalkShake>();
    // The frame lets the newly added component start before its method is called. The alert flag
    // and the disabled brain are then set by hand, and AlertFalse has to undo both.
    w.frames(1);
    d.animator->set_bool("AlertHunt", true);
    d.brain->set_enabled(false);
    shake.AlertFalse();
    EXPECT_FALSE(d.animator->get_bool("AlertHunt"));
    EXPECT_TRUE(d.brain->enabled());
}

}  // namespace
