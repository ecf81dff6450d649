/*
 * Runs three level components in live worlds: a shelter that completes the level when the player
 * enters it, the hunt flag that a level passes to its dinosaurs, and the level buttons' third
 * child. ShelterTest loads the level, adds the shelter and its cameras to it and runs two frames
 * before each test body. The tests then move an object into the trigger and let time pass. The
 * other two tests make their own worlds.
 */
#include <gtest/gtest.h>
#include "app/data/game_types.h"

#include "level/GameManager.h"
#include "level/LevelSelector.h"
#include "level/LevelType.h"
#include "level/PlayerShelter.h"
#include "level_fixture.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/npc_brain.h"

namespace {

using leveltest::LevelWorld;

/// The level scene with a shelter trigger at (0, 0, 50) on level 0, an end camera and
/// its end position, and one dinosaur to hide on completion. The player walks with a mover.
class ShelterTest : public testing::Test {
protected:
    ShelterTest() {
        // Written before the level loads, because a balance that was never written counts as 1000
        // and the payout check below expects the bonus alone.
        w.prefs().set_int("coins", 0);
        w.load_level();
        engine::Engine& e = w.engine();
        engine::GameObject& player = w.object("Player");
        player.add_component<engine::CharacterMover>();
        player.transform().set_position({0.0f, 1.0f, 0.0f});

        engine::ObjectBuild build(e);
        end_cam = &build.create("EndCam");
        end_cam->set_active(false);
        end_position = &build.create("EndPosition");
        end_position->transform().set_position({20.0f, 10.0f, 50.0f});
        main_camera = &build.create("MainCamera", &player.transform());
        dino = &build.create("Dino");
        stranger = &build.create("Stranger");
        // The stranger gets a mover just like the player, so the test that it is ignored can't
        // pass merely because it has no body to touch the trigger.
        stranger->add_component<engine::CharacterMover>();
        stranger->transform().set_position({-30.0f, 1.0f, 0.0f});
        engine::GameObject& volume = build.create("Shelter", &w.object("Level0").transform());
        volume.transform().set_position({0.0f, 1.0f, 50.0f});
        auto& box = volume.add_component<engine::BoxCollider>();
        // Centred on z = 50 with an edge of 6, the trigger covers z 47 to 53. The player at z = 0
        // and the stranger at x = -30 both start well outside.
        box.size = {6.0f, 4.0f, 6.0f};
        box.is_trigger = true;
        shelter = &volume.add_component<PlayerShelter>();
        shelter->EndCam = end_cam;
        shelter->MainCamera = main_camera;
        shelter->CameraEndPosition = end_position;
        shelter->DinotoSetFalse = {dino};
        build.commit();
        // Lets the new components start while both movers are still outside, so a later entry is a
        // real change from outside to inside.
        w.frames(2);
    }
    // Sets the position in one jump. The trigger notices only in the frames that follow, so
    // callers must run some before checking.
    void walk_in(engine::GameObject& who) { who.transform().set_position({0.0f, 1.0f, 50.0f}); }

    LevelWorld w;
    PlayerShelter* shelter = nullptr;
    engine::GameObject* end_cam = nullptr;
    engine::GameObject* end_position = nullptr;
    engine::GameObject* main_camera = nullptr;
    engine::GameObject* dino = nullptr;
    engine::GameObject* stranger = nullptr;
};

TEST_F(ShelterTest, PlayerEntryCompletesTwoSecondsLaterWithoutKills) {
    walk_in(w.object("Player"));
    w.frames(2);
    EXPECT_TRUE(end_cam->active_self());
    EXPECT_TRUE(shelter->IsEndcamLerp);
    EXPECT_EQ(shelter->CameraPos, &w.object("Player").transform());
    // Brackets the two-second delay: 1.8 s after the entry frames the panel is still hidden, and
    // another 0.3 s brings the total past 2 s.
    w.seconds(1.8);
    EXPECT_FALSE(w.active("CompletePanel"));
    w.seconds(0.3);
    EXPECT_TRUE(w.active("CompletePanel"));
    EXPECT_FALSE(dino->active_self());
    EXPECT_EQ(GameManager::Killed, 0);
    // Level 0 has a quota of 3, so the bonus is 30 * 3 = 90 although Killed is 0.
    EXPECT_EQ(w.prefs().get_int("coins"), 30 * 3);  // the bonus counts the quota
}

TEST_F(ShelterTest, EndCameraSitsAtTheEndPositionAndWatchesThePlayer) {
    engine::GameObject& player = w.object("Player");
    walk_in(player);
    w.frames(2);
    const engine::Transform& cam = end_cam->transform();
    EXPECT_EQ(cam.position(), end_position->transform().position());
    auto looks_at_player = [&] {
        const engine::vec3 to_player = glm::normalize(player.transform().position() - cam.position());
        // Both vectors have length one, so the dot product is the cosine of the angle between
        // them; 0.9999 allows less than one degree of error.
        return glm::dot(cam.forward(), to_player) > 0.9999f;
    };
    EXPECT_TRUE(looks_at_player());
    // Still inside the trigger, but off the first line of sight. The camera must turn to follow
    // while its own position stays put.
    player.transform().set_position({2.0f, 1.0f, 51.0f});
    w.frames(1);
    EXPECT_EQ(cam.position(), end_position->transform().position());
    EXPECT_TRUE(looks_at_player());
}

TEST_F(ShelterTest, AnythingButThePlayerIsIgnored) {
    walk_in(*stranger);
    // Longer than the two-second delay, so a completion wrongly started by the stranger would have
    // shown up by now.
    w.seconds(2.5);
    EXPECT_FALSE(end_cam->active_self());
    EXPECT_FALSE(shelter->IsEndcamLerp);
    EXPECT_FALSE(w.active("CompletePanel"));
    EXPECT_TRUE(dino->active_self());
}

TEST(LevelTypeTest, StartHuntSetsTheHuntFlagOnlyWhenAsked) {
    for (const bool start_hunt : {false, true}) {
        // A new world for each value, so that a flag set in one round can't carry over into the
        // next.
        LevelWorld w;
        // Selects Level1, the level that the dinosaur is attached to and whose LevelType is
        // changed below.
        w.prefs().set_int("Level", 1);
        GameManager& gm = w.load_level();
        engine::GameObject& dino = w.engine().create_object("Dino", &w.object("Level1").transform());
        auto& brain = dino.add_component<kit::NpcBrain>();
        auto* type = w.object("Level1").get_component<LevelType>();
        type->IsStartHunt = start_hunt;
        // The null entry checks that StartGame gets past empty slots in the list; hunt_player must
        // then equal IsStartHunt in both rounds.
        type->DinosForHunt = {&brain, nullptr};
        gm.StartGame();
        EXPECT_EQ(brain.hunt_player, start_hunt);
    }
}

TEST(LevelSelectorTest, HidesTheThirdChildOfEveryButton) {
    test::TestWorld world;
    app::register_all_types();
    engine::ObjectBuild build(world.engine());
    std::vector<engine::GameObject*> buttons;
    for (int b = 0; b < 2; ++b) {
        buttons.push_back(&build.create("Button" + std::to_string(b)));
        // Four children each, so hiding index 2 can be told apart from hiding the last child or
        // everything from the third on.
        for (int c = 0; c < 4; ++c) build.create("Child" + std::to_string(c), &buttons.back()->transform());
    }
    // Has a single child and so no index 2. The selector must carry on and name this button in the
    // log.
    engine::GameObject& short_button = build.create("Short");
    build.create("Only", &short_button.transform());
    buttons.push_back(&short_button);
    build.create("Map").add_component<LevelSelector>().Levels.assign(buttons.begin(), buttons.end());
    build.commit();
    world.frames(1);
    for (int b = 0; b < 2; ++b)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(buttons[static_cast<std::size_t>(b)]->transform().child(static_cast<std::size_t>(c))->game_object().active_self(),
                      c != 2);
    EXPECT_TRUE(world.log().contains("Short"));
}

}  // namespace
