/*
 * Covers what lies between a contact and the hit points it costs: scaling by body part, the
 * close-kill sound, contacts between parts of living and dead dinosaurs, and the volume that hurts
 * the player. Hits enter at LocationDamage, which passes them on to the root's DinoDamage, so a
 * multiplier shows up as the loss in hit_points. Enabling a part sets its multiplier and
 * kill-sound flag afresh, and two tests switch a part off and on to bring that about.
 */
#include <gtest/gtest.h>

#include "dinosaurs/Dinohit.h"
#include "dino_fixture.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/physics/physics.h"

namespace {

using dinotest::build_dino;
using dinotest::build_player;
using dinotest::DinoWorld;
using engine::vec3;

// The value handed is what the dinosaur loses from a hit of 10: 10 * 2 = 20 on the head and 10 *
// 1.15 = 11.5 on the body for a player, and a plain 10 on either for anyone else.
struct HitCase {
    bool head;
    bool is_player;
    float handed;
};

class LocationDamageHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(LocationDamageHit, ScalesOnlyPlayerHitsByThePartsLayerWhateverSceneDataSaid) {
    const HitCase c = GetParam();
    DinoWorld w;
    auto d = build_dino(w.engine());
    // Values written into scene data before the part was first enabled do not survive.
    EXPECT_FLOAT_EQ(d.head->damageMultiplier, 2.0f);
    // Read before any frame has run, so the multipliers are already in place once the build is
    // committed.
    EXPECT_FLOAT_EQ(d.body->damageMultiplier, 1.15f);
    w.frames(1);
    LocationDamage* part = c.head ? d.head : d.body;
    part->ApplyDamage(vec3(0.0f), 10.0f, vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, 0.0f, -5.0f), nullptr, c.is_player, false);
    // The largest loss is 20 of 100, so the stop at zero hit points cannot hide a wrong factor.
    EXPECT_NEAR(100.0f - d.damage->hit_points, c.handed, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Parts, LocationDamageHit,
                         ::testing::Values(HitCase{true, true, 20.0f}, HitCase{false, true, 11.5f},
                                           HitCase{true, false, 10.0f}, HitCase{false, false, 10.0f}));

TEST(LocationDamage, EnableReplacesAMultiplierSetInSceneDataAndRearmsTheKillSound) {
    DinoWorld w;
    engine::ObjectBuild build(w.engine());
    auto& head = build.create("Head");
    head.set_layer(LocationDamage::kHeadLayer);
    auto& part = head.add_component<LocationDamage>();
    // Written between creation and commit, before the part is enabled, these three values stand in
    // for scene data that enabling must overwrite.
    part.damageMultiplier = 7.0f;
    part.sloMoKillChance = 1.0f;
    part.headShotState = true;
    build.commit();
    EXPECT_FLOAT_EQ(part.damageMultiplier, 2.0f);
    EXPECT_FLOAT_EQ(part.sloMoKillChance, 0.0f);
    EXPECT_FALSE(part.headShotState);
    // The multiplier follows the layer found on enabling, so after the move to layer 13 the part
    // is switched off and on to turn 2 into 1.15.
    head.set_layer(13);
    part.set_enabled(false);
    part.set_enabled(true);
    EXPECT_FLOAT_EQ(part.damageMultiplier, 1.15f);
}

TEST(LocationDamage, WithoutABrainLogsTheLineAndDropsTheHit) {
    DinoWorld w;
    auto& part = w.engine().create_object("Stray").add_component<LocationDamage>();
    part.ApplyDamage(vec3(0.0f), 10.0f, vec3(0.0f), vec3(0.0f), nullptr, true, false);
    EXPECT_TRUE(w.log().contains(
        "<color=red>LocationDamage:</color> NPC body part hit without reference to its main AI script component, "
        "please set reference in inspector."));
}

// Counts the sources that hold this very clip, compared by pointer. The caller runs no frames
// between its hits, so sources from earlier hits are still in the total.
int kill_sounds(engine::Engine& e, const std::shared_ptr<engine::AudioClip>& clip) {
    int n = 0;
    for (auto* source : e.find_objects_of_type<engine::AudioSource>())
        if (source->clip == clip) ++n;
    return n;
}

// The limit is exclusive: a kill from 14.9 away plays the sound, one from 15.0 does not.
struct SoundCase {
    float distance;
    bool explosion;
    int sounds;
};

class CloseKillSound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(CloseKillSound, PlaysOnlyForCloseNonExplosiveKillsAndOncePerEnable) {
    const SoundCase c = GetParam();
    DinoWorld w;
    // With 5 hit points the first hit of 10 kills, whether or not it is scaled.
    auto d = build_dino(w.engine(), {.hit_points = 5.0f});
    auto clip = std::make_shared<engine::AudioClip>(std::vector<float>(4410, 0.0f), 44100);
    d.body->headShot = clip;
    w.frames(1);
    // Measured from the part itself, so the distance is exactly the one in the case.
    const vec3 attacker = d.body->transform().position() + vec3(c.distance, 0.0f, 0.0f);
    auto hit = [&] { d.body->ApplyDamage(vec3(0.0f), 10.0f, vec3(-1.0f, 0.0f, 0.0f), attacker, nullptr, true, c.explosion); };
    hit();
    EXPECT_LE(d.damage->hit_points, 0.0f);
    EXPECT_EQ(kill_sounds(w.engine(), clip), c.sounds);
    EXPECT_EQ(d.body->headShotState, c.sounds == 1);
    hit();  // the dinosaur is dead already: the same enable plays no second sound
    EXPECT_EQ(kill_sounds(w.engine(), clip), c.sounds);
    // Enabling again clears the flag, so a further hit on the dead dinosaur plays the sound a
    // second time and the total doubles; where no sound was due it stays 0.
    d.body->set_enabled(false);
    d.body->set_enabled(true);
    hit();
    EXPECT_EQ(kill_sounds(w.engine(), clip), 2 * c.sounds);
}

INSTANTIATE_TEST_SUITE_P(Distances, CloseKillSound,
                         ::testing::Values(SoundCase{14.9f, false, 1}, SoundCase{15.0f, false, 0},
                                           SoundCase{14.9f, true, 0}));

/// A living dinosaur's kinematic part as a floor, and another dinosaur's dynamic part dropped
/// on it.
class BodyContact : public ::testing::TestWithParam<bool> {};

TEST_P(BodyContact, ADeadDinosaursPartPassesThroughALivingOnesAfterTheFirstContact) {
    const bool other_dead = GetParam();
    DinoWorld w;
    auto living = build_dino(w.engine());
    living.body->transform().set_local_scale({6.0f, 0.5f, 6.0f});
    auto other = build_dino(w.engine(), {.position = vec3(0.0f, 2.0f, 0.0f)});
    auto* falling = other.body->game_object().get_component<engine::RigidBody>();
    // Only this part is set free to fall; the living dinosaur's part stays kinematic and holds its
    // place as the floor.
    falling->is_kinematic = false;
    other.head->game_object().set_active(false);
    // A disabled brain is what makes the dinosaur count as dead here, with its hit points
    // untouched. A lethal hit leaves the brain in the same state.
    if (other_dead) other.brain->set_enabled(false);
    w.seconds(2.0);
    auto& physics = w.engine().service<engine::Physics>();
    auto* floor = living.body->game_object().get_component<engine::Collider>();
    auto* dropped = other.body->game_object().get_component<engine::Collider>();
    // The pair must be ignored only when the falling part's owner is dead; between two living
    // dinosaurs the contact stays solid and the part rests on the floor.
    EXPECT_EQ(physics.is_ignoring_collision(*floor, *dropped), other_dead);
    if (other_dead) {
        EXPECT_LT(other.body->transform().position().y, -1.0f);
    } else {
        EXPECT_GT(other.body->transform().position().y, 0.3f);
    }
}

INSTANTIATE_TEST_SUITE_P(LivingOrDead, BodyContact, ::testing::Bool());

TEST(Dinohit, DamagesThePlayerOncePerEntryOfATaggedVolume) {
    DinoWorld w;
    auto& player = build_player(w.engine());
    auto& body = player.game_object().add_component<engine::RigidBody>();
    body.is_kinematic = true;
    player.game_object().add_component<engine::BoxCollider>();
    player.game_object().add_component<Dinohit>();
    auto make_volume = [&](const char* tag) {
        auto& v = w.engine().create_object(tag);
        v.set_tag(tag);
        v.add_component<engine::BoxCollider>().is_trigger = true;
        // Both volumes wait 20 units away, clear of the player at the origin, until a test step
        // moves them in.
        v.transform().set_position({20.0f, 0.0f, 0.0f});
        return &v;
    };
    engine::GameObject* attack = make_volume("Dinohit");
    engine::GameObject* other = make_volume("Untagged");
    w.frames(2);
    // Runs ten frames after the move so that physics notices the volume entering or leaving.
    auto move = [&](engine::GameObject* v, float x) {
        v->transform().set_position({x, 0.0f, 0.0f});
        w.frames(10);
    };
    move(other, 0.0f);
    EXPECT_FLOAT_EQ(player.hit_points, 100.0f);
    move(attack, 0.0f);
    EXPECT_FLOAT_EQ(player.hit_points, 90.0f);
    w.frames(30);  // standing in it costs nothing more
    EXPECT_FLOAT_EQ(player.hit_points, 90.0f);
    // Leaving and coming back makes a second entry, which takes another 10: 90 becomes 80.
    move(attack, 20.0f);
    move(attack, 0.0f);
    EXPECT_FLOAT_EQ(player.hit_points, 80.0f);
}

}  // namespace
