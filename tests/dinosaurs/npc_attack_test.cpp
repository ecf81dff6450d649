/*
 * Tests the strikes of NPCAttack: whom they hit, how much they take, how often they land, where
 * they aim and what follows when the player is killed. Strike builds the scene and then switches
 * the brain off, so a strike happens only when a test calls Fire, while the brain still supplies
 * the target and the last seen position. Time passes only in the frames a test runs, 60 to the
 * second, which lets the tests place strikes just inside or outside the 0.1 s fire rate.
 */
#include <gtest/gtest.h>

#include <set>

#include "dino_fixture.h"
#include "dinosaurs/NPCAttack.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/props.h"

namespace {

using dinotest::build_dino;
using dinotest::DinoWorld;
using engine::vec3;

/// A dinosaur at the origin facing +z with an attack, and the player (a box on `layer`)
/// standing `distance` ahead of it, the dinosaur's target.
struct Strike {
    // Owns the engine that holds the objects the pointers below refer to, so they are good only
    // while this Strike exists.
    DinoWorld w;
    dinotest::Dino dino;
    NPCAttack* attack = nullptr;
    kit::PlayerController* player = nullptr;
    engine::GameObject* kill_camera = nullptr;
    engine::GameObject* killed_character = nullptr;
    engine::Image* blood = nullptr;

    explicit Strike(float distance = 2.0f, int layer = NPCAttack::kPlayerLayer) {
        engine::ObjectBuild build(w.engine());
        engine::GameObject& p = build.create("Player");
        p.set_tag("Player");
        p.set_layer(layer);
        p.transform().set_position({0.0f, 0.0f, distance});
        // The box is centred on the player's position, so it reaches 1.5 above and below it and
        // still catches a strike aimed somewhat high.
        p.add_component<engine::BoxCollider>().size = {1.0f, 3.0f, 1.0f};
        player = &p.add_component<kit::PlayerController>();
        kill_camera = &build.create("KillCamera");
        killed_character = &build.create("KilledCharacter");
        // Both start hidden, so finding them active later means the kill view was shown.
        kill_camera->set_active(false);
        killed_character->set_active(false);
        blood = &build.create("Blood").add_component<engine::Image>();
        build.create("GameManager").add_component<GameManager>().bloodSplatter = blood;
        build.commit();
        dino = build_dino(w.engine());
        attack = &dino.root->add_component<NPCAttack>();
        attack->KillCamera = kill_camera;
        attack->KilledCharacter = killed_character;
        // The components start up with the brain still enabled; only then is it switched off and
        // given the player as its target by hand.
        w.frames(1);
        dino.brain->set_enabled(false);  // strikes come from the test alone
        dino.brain->set_target_player();
    }

    /// One Fire after the strike window of the last one has passed; the damage it dealt.
    float strike() {
        // Seven frames are about 0.117 s, past the 0.1 s that must lie between strikes. The result
        // is 0 when the strike hit nothing or hit something other than the player.
        w.frames(7);
        const float before = player->hit_points;
        attack->Fire();
        return before - player->hit_points;
    }
};

// The position is set with set_position, not as a local offset, even when a parent is given.
// Callers run a frame before they query physics for the new box.
engine::GameObject& add_box(Strike& s, const char* name, engine::Transform* parent, const vec3& position) {
    engine::ObjectBuild build(s.w.engine());
    engine::GameObject& o = build.create(name, parent);
    o.transform().set_position(position);
    o.add_component<engine::BoxCollider>();
    build.commit();
    return o;
}

TEST(NPCAttack, EveryStrikeOnThePlayerDealsTheBaseDamageToTwiceIt) {
    Strike s;
    // Forty strikes of at most 20 take 800, so the player outlives the loop and each strike has
    // hit points to take.
    s.player->max_hit_points = s.player->hit_points = 1000.0f;
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        const float dealt = s.strike();
        ASSERT_GE(dealt, 10.0f);
        ASSERT_LE(dealt, 20.0f);
        // The attack keeps the last roll in damageAmt, and the player must lose exactly that.
        EXPECT_NEAR(dealt, s.attack->damageAmt, 1e-3f);
        // Cutting off the fraction sorts the rolls into whole numbers from 10 to 20; more than
        // three different ones rule out a fixed damage.
        seen.insert(static_cast<int>(dealt));
    }
    EXPECT_GT(seen.size(), 3u) << "the damage is rolled for each strike";
    EXPECT_TRUE(s.attack->hitObject);
}

TEST(NPCAttack, TwoFiresWithinTheFireRateStrikeOnce) {
    Strike s;
    s.attack->Fire();
    s.w.frames(5);  // 0.083 s
    s.attack->Fire();
    const float after_one = s.player->hit_points;
    EXPECT_GE(100.0f - after_one, 10.0f);
    EXPECT_LE(100.0f - after_one, 20.0f);
    s.w.frames(1);  // 0.1 s after the first
    // Six frames make exactly 0.1 s, so a gap equal to the fire rate is already enough.
    s.attack->Fire();
    EXPECT_LT(s.player->hit_points, after_one);
}

TEST(NPCAttack, ReloadingStrikesNothing) {
    Strike s;
    s.attack->reloading = true;
    EXPECT_FLOAT_EQ(s.strike(), 0.0f);
}

// The raise is the height added to the aim, around which the scatter lies; exact means the aim is
// the last seen position itself. Aim is exact at 2.5 and scattered at 2.6.
struct AimCase {
    const char* name;
    float distance;
    bool crouched;
    bool exact;
    float raise;
};

class NPCAttackAim : public ::testing::TestWithParam<AimCase> {};

TEST_P(NPCAttackAim, ExactCloseScatteredBeyondAndRaisedAtAStandingPlayer) {
    const AimCase c = GetParam();
    Strike s(c.distance);
    auto& mover = s.player->game_object().add_component<kit::PlayerMover>();
    // The mover is there for its crouched flag alone; disabled, it does not move the player.
    mover.set_enabled(false);
    mover.crouched = c.crouched;
    s.attack->FPSWalker = &mover;
    const vec3 seen = s.dino.brain->last_seen_position;
    std::set<float> xs;
    for (int i = 0; i < 20; ++i) {
        s.strike();
        // Taking off the raise leaves the bare scatter, at most 0.5 on each axis. For a standing
        // player at 2.6 the aim therefore lies between 0 and 1 above the last seen position.
        const vec3 offset = s.attack->targetPos - seen - vec3(0.0f, c.raise, 0.0f);
        if (c.exact) {
            ASSERT_EQ(s.attack->targetPos, seen);
        } else {
            for (int axis = 0; axis < 3; ++axis) ASSERT_LE(std::abs(offset[axis]), 0.5f + 1e-5f);
        }
        xs.insert(offset.x);
    }
    // One distinct x over twenty strikes means a fixed aim, more than one means it is rolled anew.
    EXPECT_EQ(xs.size() > 1, !c.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Distances, NPCAttackAim,
    ::testing::Values(AimCase{"AtReach", 2.5f, false, true, 0.0f}, AimCase{"Beyond", 2.6f, false, false, 0.5f},
                      AimCase{"BeyondCrouched", 6.0f, true, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NPCAttack, TheFirstReturnedHitIsStruckNotTheNearestAndNeverTheDinosaurItself) {
    Strike s(6.0f);
    // Without scatter the aim is the same each time, so the ray cast below can stand for the line
    // of the strike.
    s.attack->inaccuracy = 0.0f;
    // The dinosaur's own collider on the ray, and a breakable prop between it and the player;
    // the prop's kinematic body puts it in a broad-phase tree the query searches later.
    auto& own = add_box(s, "Snout", &s.dino.root->transform(), {0.0f, 0.9f, 0.8f});
    auto& prop = add_box(s, "Crate", nullptr, {0.0f, 0.8f, 3.0f});
    prop.add_component<engine::RigidBody>().is_kinematic = true;
    auto& crate = prop.add_component<kit::BreakableObject>();
    s.w.frames(1);
    auto& physics = s.w.engine().service<engine::Physics>();
    const vec3 eye = s.dino.brain->eye_position();
    const vec3 aim = s.dino.brain->last_seen_position + vec3(0.0f, s.dino.brain->target_eye_height, 0.0f);
    const auto order = physics.raycast_all(eye, glm::normalize(aim - eye), glm::distance(aim, eye));
    ASSERT_GE(order.size(), 3u);
    // Holds pointers into order, which therefore must stay unchanged while they are used.
    std::vector<const engine::RaycastHit*> foreign;
    bool own_hit = false;
    for (const auto& h : order) {
        own_hit |= &h.collider->game_object() == &own;
        // Leaves out colliders under the dinosaur's root, such as the snout and its body parts, so
        // only the player and the crate should remain.
        if (!h.collider->transform().is_child_of(s.dino.root->transform())) foreign.push_back(&h);
    }
    // The arrangement is only worth testing when the query returns the farther object first.
    ASSERT_TRUE(own_hit);
    ASSERT_EQ(foreign.size(), 2u);
    ASSERT_EQ(&foreign[0]->collider->game_object(), &s.player->game_object()) << "the query returned the crate first";
    ASSERT_GT(foreign[0]->distance, foreign[1]->distance);
    const float dealt = s.strike();
    EXPECT_GT(dealt, 0.0f);
    // The crate is nearer, yet keeps its 50 points, because the strike goes to the first foreign
    // hit in the order returned.
    EXPECT_FLOAT_EQ(crate.hit_points, 50.0f);
}

struct KillCase {
    int layer;
    bool kill_view;
};

class NPCAttackKill : public ::testing::TestWithParam<KillCase> {};

TEST_P(NPCAttackKill, AKillOnThePlayersMainLayerShowsTheKillViewTwoSecondsLater) {
    const KillCase c = GetParam();
    Strike s(2.0f, c.layer);
    // The smallest strike takes 10, so with 5 points left one is certain to kill if it lands.
    s.player->hit_points = 5.0f;
    s.strike();
    ASSERT_TRUE(s.player->dead());
    // The view is still hidden at 1.9 s and must be up by 2.1 s, which puts the switch around two
    // seconds after the kill.
    s.w.seconds(1.9);
    EXPECT_FALSE(s.kill_camera->active_self());
    s.w.seconds(0.2);
    EXPECT_EQ(s.kill_camera->active_self(), c.kill_view);
    EXPECT_EQ(s.killed_character->active_self(), c.kill_view);
    // The kill view also hides the blood image; on the secondary layer there is no kill view and
    // the blood stays.
    EXPECT_EQ(s.blood->game_object().active_self(), !c.kill_view);
}

TEST(NPCAttack, StrikesAtTheDeadPlayerBringNoSecondKillView) {
    Strike s;
    s.player->apply_damage(100.0f);  // killed by another dinosaur
    ASSERT_TRUE(s.player->dead());
    s.strike();
    // Shows that the strike did land, so a hidden kill camera cannot be put down to a miss.
    ASSERT_TRUE(s.attack->hitObject);
    s.w.seconds(2.5);
    EXPECT_FALSE(s.kill_camera->active_self());
}

INSTANTIATE_TEST_SUITE_P(Layers, NPCAttackKill,
                         ::testing::Values(KillCase{NPCAttack::kPlayerLayer, true},
                                           KillCase{NPCAttack::kPlayerSecondaryLayer, false}));

class NPCAttackOnDinosaur : public ::testing::TestWithParam<bool> {};

TEST_P(NPCAttackOnDinosaur, StrikesAnyBodyPartForTheRolledDamageWithoutAHeadMultiplier) {
    const bool head = GetParam();
    // The player is put 40 units away, well behind the other dinosaur at 2, and must come out
    // unhurt.
    Strike s(40.0f);
    auto other = build_dino(s.w.engine(), {.hit_points = 100.0f, .position = {0.0f, 0.0f, 2.0f}});
    s.w.frames(1);
    s.attack->inaccuracy = 0.0f;
    s.dino.brain->set_target_npc(*other.brain);
    s.dino.brain->last_seen_position = (head ? other.head : other.body)->transform().position();
    s.w.frames(7);
    // Set once more right before Fire, so the strike goes to the chosen part whatever the frames
    // in between did to the position.
    s.dino.brain->last_seen_position = (head ? other.head : other.body)->transform().position();
    s.attack->Fire();
    EXPECT_GE(s.attack->damageAmt, 10.0f);
    // A player's hit on the head would count double; here the loss equals the roll for head and
    // body alike.
    EXPECT_NEAR(100.0f - other.damage->hit_points, s.attack->damageAmt, 1e-4f);
    EXPECT_FLOAT_EQ(s.player->hit_points, 100.0f);
}

INSTANTIATE_TEST_SUITE_P(HeadOrBody, NPCAttackOnDinosaur, ::testing::Bool());

// Fire is called once; the other two strikes must come from the frames that follow. Three strikes
// take 30 to 60 in all, so the player ends with 40 to 70 points and survives the burst.
TEST(NPCAttack, ABurstFinishesItselfAtTheFireRate) {
    Strike s;
    s.attack->burstShots = 3;
    s.attack->Fire();
    s.w.seconds(1.0);
    EXPECT_EQ(s.attack->shotsFired, 0) << "the burst is over";
    EXPECT_TRUE(s.attack->doneShooting);
    // The first strike, then two more from the burst control.
    EXPECT_LE(s.player->hit_points, 100.0f - 3 * 10.0f);
    EXPECT_GE(s.player->hit_points, 100.0f - 3 * 20.0f);
}

}  // namespace
