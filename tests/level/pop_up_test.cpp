#include <algorithm>

#include <gtest/gtest.h>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "level/CashManager.h"
#include "level/popTextManager.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using engine::vec3;

/// The game's data folder installed (for the "popUpText" resource), a main camera and a
/// preferred camera looking along +z from different places.
struct PopUpWorld {
    test::TestWorld world{true};
    /// Kept alive: the engine's resources call back into it.
    app::GameData data{DINOHUNT_SOURCE_DIR "/data"};
    engine::Camera* main = nullptr;
    engine::Camera* preferred = nullptr;
    popTextManager* manager = nullptr;

    PopUpWorld() {
        app::register_all_types();
        (void)data.install(world.engine());
        auto& e = world.engine();
        auto& main_object = e.create_object("Main");
        main_object.set_tag("MainCamera");
        main = &main_object.add_component<engine::Camera>();
        auto& kill_cam = e.create_object("KillCam");
        kill_cam.transform().set_position({3.0f, 1.0f, -2.0f});
        preferred = &kill_cam.add_component<engine::Camera>();
        manager = &e.create_object("PopUps").add_component<popTextManager>();
        manager->CameraObj = preferred;
        world.frames(1);
    }
    [[nodiscard]] bool alive(const engine::GameObject* o) {
        const auto all = world.engine().objects();
        return std::find(all.begin(), all.end(), o) != all.end() && !o->is_destroyed();
    }
};

enum class Cam { Preferred, Main, None };

class PopUpPlacement : public ::testing::TestWithParam<Cam> {};

TEST_P(PopUpPlacement, PlacedThroughThePreferredCameraWhileActiveElseTheEnabledMainCamera) {
    const Cam c = GetParam();
    PopUpWorld w;
    ASSERT_NE(w.manager->popTextPref, nullptr);
    if (c != Cam::Preferred) w.preferred->game_object().set_active(false);
    if (c == Cam::None) w.main->set_enabled(false);
    const vec3 hit{1.0f, 2.0f, 10.0f};
    engine::GameObject* pop_up = w.manager->instantiatPopUp(hit);
    ASSERT_NE(pop_up, nullptr);
    EXPECT_TRUE(w.world.log().contains("caleeddddddd instantiate popUp"));
    EXPECT_FLOAT_EQ(w.manager->pos_z, 10.0f);
    const vec3 placed = pop_up->transform().position();
    switch (c) {
        case Cam::Preferred: EXPECT_EQ(placed, w.preferred->world_to_screen_point(hit)); break;
        case Cam::Main: EXPECT_EQ(placed, w.main->world_to_screen_point(hit)); break;
        case Cam::None: EXPECT_EQ(placed, vec3(0.0f)); break;
    }
    EXPECT_NE(w.preferred->world_to_screen_point(hit), w.main->world_to_screen_point(hit));
}

INSTANTIATE_TEST_SUITE_P(Cameras, PopUpPlacement, ::testing::Values(Cam::Preferred, Cam::Main, Cam::None));

TEST(PopUp, LivesForItsAnimationsLength) {
    PopUpWorld w;
    engine::GameObject* pop_up = w.manager->instantiatPopUp({0.0f, 0.0f, 5.0f});
    ASSERT_NE(pop_up, nullptr);
    w.world.seconds(1.4);  // the template's animation lasts 1.5 s
    EXPECT_TRUE(w.alive(pop_up));
    w.world.seconds(0.15);
    EXPECT_FALSE(w.alive(pop_up));
    EXPECT_NE(w.manager->popTextPref, nullptr);  // the template itself stays
}

TEST(PopUp, WithoutTheResourceMakesNothing) {
    test::TestWorld world;
    app::register_all_types();
    auto& manager = world.engine().create_object("PopUps").add_component<popTextManager>();
    world.frames(1);
    EXPECT_EQ(manager.popTextPref, nullptr);
    EXPECT_EQ(manager.instantiatPopUp({0.0f, 0.0f, 1.0f}), nullptr);
}

TEST(CashManager, ReadsCoinsAndMovesNone) {
    test::TestWorld world(true);
    app::register_all_types();
    auto& cash = world.engine().create_object("Cash").add_component<CashManager>();
    world.frames(1);
    EXPECT_EQ(CashManager::Instance, &cash);
    EXPECT_EQ(cash.CheckCash(), 1000) << "a fresh install holds the balance that the payout counts from";
    world.engine().prefs().set_int("coins", 700);
    cash.CashDebit(500);
    cash.CreditCash(500);
    EXPECT_EQ(cash.CheckCash(), 700);
    world.engine().destroy(cash.game_object());
    world.frames(1);
    EXPECT_EQ(CashManager::Instance, nullptr);
}

}  // namespace
