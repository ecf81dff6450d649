/*
 * Puts fixture dinosaurs through hits, deaths, slow motion and shot icons, and checks what is left
 * in the brain, the animator, the health bar, the prefs and the GameManager counters. Damage goes
 * through player_hit straight to the root's DinoDamage, so amounts come off the hit points as
 * written. Each test makes its own DinoWorld first, because its constructor clears the class-wide
 * counters that an earlier test may have raised. Tests that hit a dinosaur run one frame between
 * building it and the first hit.
 */
#include <gtest/gtest.h>

#include "dino_fixture.h"
#include "level/TotrialLevel.h"
#include "platform/engine/animation/animation.h"

namespace {

using dinotest::build_dino;
using dinotest::build_player;
using dinotest::DinoWorld;
using engine::vec3;

// Bypasses LocationDamage, so no layer multiplier applies: 30 takes 100 hit points to 70, a bar
// fill of 0.7.
void player_hit(const dinotest::Dino& d, float damage) {
    d.damage->ApplyDamage(vec3(0.0f), damage, vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, 0.0f, -5.0f), nullptr, true, false,
                          nullptr, 0.0f);
}

// A single body still counts as a kill in GameManager::Killed, but leaves both the score and the
// stored dinokilled at 0.
struct DeathCase {
    int bodies;
    int score;
    int dinokilled;
    const char* log_line;
};

class DinoDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(DinoDeath, HurtShowsTheBarAndHuntsThenTheKillIsCountedAndScoredOnlyWithARagdoll) {
    const DeathCase c = GetParam();
    DinoWorld w;
    build_player(w.engine(), {0.0f, 0.0f, -40.0f});
    auto d = build_dino(w.engine(), {.bodies = c.bodies});
    w.frames(1);
    EXPECT_FLOAT_EQ(d.brain->TotalHelath, 100.0f);
    player_hit(d, 30.0f);
    EXPECT_TRUE(d.health_bar->active_self());
    EXPECT_NEAR(d.fill->fill_amount, 0.7f, 1e-5f);
    EXPECT_TRUE(d.brain->hunt_player);
    EXPECT_EQ(d.brain->state(), kit::NpcState::Hunting);
    EXPECT_TRUE(d.animator->get_bool("AlertHunt"));
    EXPECT_EQ(GameManager::Killed, 0);

    // Only 70 points are left, so this hit overshoots by 10; hit_points must stop at 0 and not go
    // negative.
    player_hit(d, 80.0f);
    EXPECT_FLOAT_EQ(d.damage->hit_points, 0.0f);
    EXPECT_EQ(GameManager::Killed, 1);
    EXPECT_EQ(GameManager::score, c.score);
    // With a default of 0, an absent key reads the same as a stored 0, which is what the
    // single-body case expects.
    EXPECT_EQ(w.engine().prefs().get_int("dinokilled", 0), c.dinokilled);
    EXPECT_TRUE(w.log().contains(c.log_line));
    EXPECT_FALSE(d.brain->enabled());
    // The lethal hit runs the death once; later hits change nothing.
    player_hit(d, 50.0f);
    EXPECT_EQ(GameManager::Killed, 1);
    EXPECT_EQ(GameManager::score, c.score);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DinoDeath,
                         ::testing::Values(DeathCase{2, 100, 1, "dead2"}, DeathCase{1, 0, 0, "dead1"}));

// Three bodies mean one on the Body part and two on the head. The last check reads only the one
// that get_component returns for the head.
TEST(DinoDamage, RagdollDeathHidesTheCanvasAndSetsTheDeathParameters) {
    DinoWorld w;
    auto d = build_dino(w.engine(), {.bodies = 3});
    w.frames(1);
    player_hit(d, 200.0f);
    EXPECT_FALSE(d.brain->DinoCanvas->game_object().active_self());
    EXPECT_EQ(d.animator->get_integer("AnimState"), 5);
    EXPECT_FALSE(d.animator->get_bool("AlertHunt"));
    EXPECT_FALSE(d.damage->enabled());
    EXPECT_FALSE(d.head->game_object().get_component<engine::RigidBody>()->is_kinematic);
}

// The player is present at the same distance as in the death test, where 30 damage starts a hunt,
// so staying in Grazing after 40 comes from NoHunt and not from the lack of a target.
TEST(DinoDamage, NoHuntKeepsGrazingWithAlertOff) {
    DinoWorld w;
    build_player(w.engine(), {0.0f, 0.0f, -40.0f});
    auto d = build_dino(w.engine(), {.no_hunt = true});
    w.frames(1);
    player_hit(d, 40.0f);  // below the retaliation share as well
    EXPECT_NEAR(d.fill->fill_amount, 0.6f, 1e-5f);
    EXPECT_FALSE(d.brain->hunt_player);
    EXPECT_EQ(d.brain->state(), kit::NpcState::Grazing);
    EXPECT_FALSE(d.animator->get_bool("AlertHunt"));
}

// With one body the head has just a collider, so the flag checked belongs to the Body part. It was
// built kinematic and the death must clear it.
TEST(DinoDamage, SingleBodyDeathReleasesItsPartsBody) {
    DinoWorld w;
    auto d = build_dino(w.engine(), {.bodies = 1});
    w.frames(1);
    player_hit(d, 200.0f);
    EXPECT_FALSE(d.body->game_object().get_component<engine::RigidBody>()->is_kinematic);
}

class TutorialPrompts : public ::testing::TestWithParam<int> {};

TEST_P(TutorialPrompts, ARagdollKillShrinksTheSecondAndThirdPromptOnlyOnLevelZero) {
    const int level = GetParam();
    DinoWorld w;
    // Stored before the tutorial and the dinosaur are built, so code that reads the level while
    // they start up sees it too.
    w.engine().prefs().set_int("Level", level);
    engine::ObjectBuild build(w.engine());
    auto& tutorial = build.create("Tutorial").add_component<TotrialLevel>();
    for (int i = 0; i < 3; ++i) tutorial.AllTutorialPanelButtons.push_back(&build.create("Hint" + std::to_string(i)));
    build.commit();
    auto d = build_dino(w.engine());
    w.frames(1);
    player_hit(d, 200.0f);
    // Gives the shrinking time to finish; only the scale reached after 0.3 s is checked.
    w.seconds(0.3);
    const float shrunk = level == 0 ? 0.0f : 1.0f;
    EXPECT_FLOAT_EQ(tutorial.AllTutorialPanelButtons[0]->transform().local_scale().x, 1.0f);
    EXPECT_FLOAT_EQ(tutorial.AllTutorialPanelButtons[1]->transform().local_scale().x, shrunk);
    EXPECT_FLOAT_EQ(tutorial.AllTutorialPanelButtons[2]->transform().local_scale().x, shrunk);
}

INSTANTIATE_TEST_SUITE_P(Levels, TutorialPrompts, ::testing::Values(0, 3));

class AttackReach : public ::testing::TestWithParam<bool> {};

TEST_P(AttackReach, ADownedDinosaurInReachFailsTheLevelAtFullHealthAnOrdinaryOneStrikes) {
    const bool downed = GetParam();
    DinoWorld w;
    auto& player = build_player(w.engine(), {0.0f, 0.0f, 2.0f});
    auto d = build_dino(w.engine());
    d.brain->downed = downed;
    d.brain->hunt_player = true;
    bool struck = false;
    // Polls the flag after each frame and stops at the first strike. For a downed dinosaur the
    // loop runs its full 60 frames, since no strike may come.
    for (int i = 0; i < 60 && !struck; ++i) {
        w.frames(1);
        struck = d.animator->get_bool("Attack");
    }
    // Holds in both cases: this dinosaur has no NPCAttack and the player no Dinohit, so a strike
    // shows in the animator alone.
    EXPECT_FLOAT_EQ(player.hit_points, 100.0f);
    EXPECT_EQ(GameManager::levelFailed, downed);
    EXPECT_EQ(struck, !downed);
}

INSTANTIATE_TEST_SUITE_P(DownedOrNot, AttackReach, ::testing::Bool());

TEST(DinoBrain, SlowDownThenSetNormalRestoresOnlyTheAnimationSpeed) {
    DinoWorld w;
    auto d = build_dino(w.engine());
    w.frames(1);
    ASSERT_TRUE(w.engine().call(*d.brain, "slowDown"));
    EXPECT_FLOAT_EQ(d.animator->speed, 0.2f);
    ASSERT_TRUE(w.engine().call(*d.brain, "setNormal"));
    EXPECT_FLOAT_EQ(d.animator->speed, 1.0f);
    // The animator is back at 1, while both movement speeds are still expected at 0.1.
    EXPECT_FLOAT_EQ(d.brain->run_speed, 0.1f);
    EXPECT_FLOAT_EQ(d.brain->walk_speed, 0.1f);
}

TEST(DinoBrain, ShotIconsShowAfterTheDelayAndHideTwoSecondsLater) {
    DinoWorld w;
    engine::ObjectBuild build(w.engine());
    auto& head_icon = build.create("HeadIcon");
    auto& gm_object = build.create("GM");
    build.commit();
    // A bare GameManager is enough for the icons; its own set-up has nothing to do here.
    auto& gm = gm_object.add_component<GameManager>();
    gm.newHeadShot = &head_icon;
    auto d = build_dino(w.engine());
    w.frames(1);
    // Nothing in the test hides the icon, so start-up must have done it by the end of the first
    // frame.
    EXPECT_FALSE(head_icon.active_self());
    // The fixture builds the bar inactive; it is switched on here so that ShowHeadShot can be seen
    // to hide it.
    d.health_bar->set_active(true);
    d.brain->ShowHeadShot();
    EXPECT_FALSE(d.health_bar->active_self());
    // Measured from the call, the icon is still hidden at 0.1 s, visible at 0.2 s and hidden again
    // by 2.25 s.
    w.seconds(0.1);
    EXPECT_FALSE(head_icon.active_self());
    w.seconds(0.1);
    EXPECT_TRUE(head_icon.active_self());
    w.seconds(2.05);
    EXPECT_FALSE(head_icon.active_self());
}

TEST(DinoDamage, FlipOverTurnsTheBodyAndPlaysDie) {
    DinoWorld w;
    // Starting at a height of 3 makes the move to 1.4 visible in the final position.
    auto d = build_dino(w.engine(), {.position = vec3(0.0f, 3.0f, 0.0f)});
    auto& clips = d.animator->game_object().add_component<engine::ClipPlayer>();
    clips.clips = {{"walk", 1.0, engine::ClipWrap::Loop}, {"die", 1.0, engine::ClipWrap::Once}};
    d.damage->dino1 = true;
    w.frames(1);
    player_hit(d, 200.0f);
    w.seconds(1.1);
    EXPECT_NEAR(d.root->transform().position().y, 1.4f, 1e-4f);
    EXPECT_NEAR(d.root->transform().euler_angles().z, 180.0f, 1e-3f);
    EXPECT_TRUE(clips.is_playing("die"));
    EXPECT_FALSE(clips.play_automatically);
}

}  // namespace
