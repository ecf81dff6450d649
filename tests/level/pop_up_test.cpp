/*
 * Tests where pop-up texts are placed and how long they live, and then the coin balance behind
 * CashManager. PopUpWorld installs the game data, makes two cameras and hands one to the manager
 * as its preferred camera. The placement test switches cameras off step by step and compares the
 * pop-up's position with each camera's own projection. The CashManager test runs debits and
 * credits against the "coins" value in the prefs.
 */
#include <algorithm>
#include <vector>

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

    // The data is installed before the manager is created, because the manager takes its pop-up
    // template from those resources; without them popTextPref stays null, as a test below shows.
    PopUpWorld() {
        app::register_all_types();
        (void)data.install(world.engine());
        auto& e = world.engine();
        auto& main_object = e.create_object("Main");
        main_object.set_tag("MainCamera");
        main = &main_object.add_component<engine::Camera>();
        auto& kill_cam = e.create_object("KillCam");
        // The main camera stays at the origin, so the two cameras project the same point to
        // different places on the screen.
        kill_cam.transform().set_position({3.0f, 1.0f, -2.0f});
        preferred = &kill_cam.add_component<engine::Camera>();
        manager = &e.create_object("PopUps").add_component<popTextManager>();
        manager->CameraObj = preferred;
        world.frames(1);
    }
    // Looks for the pointer in the engine's object list before touching it. The order of the two
    // conditions matters: an object that is already gone is never dereferenced, so a stale pointer
    // may be passed in.
    [[nodiscard]] bool alive(const engine::GameObject* o) {
        const auto all = world.engine().objects();
        return std::find(all.begin(), all.end(), o) != all.end() && !o->is_destroyed();
    }
};

// Which camera should be in use: the preferred one, the main one as a fallback, or neither.
enum class Cam { Preferred, Main, None };

class PopUpPlacement : public ::testing::TestWithParam<Cam> {};

TEST_P(PopUpPlacement, PlacedThroughThePreferredCameraWhileActiveElseTheEnabledMainCamera) {
    const Cam c = GetParam();
    PopUpWorld w;
    ASSERT_NE(w.manager->popTextPref, nullptr);
    // The two cameras are switched off in different ways: the preferred one by deactivating its
    // object, the main one by disabling just the component. The None case does both.
    if (c != Cam::Preferred) w.preferred->game_object().set_active(false);
    if (c == Cam::None) w.main->set_enabled(false);
    const vec3 hit{1.0f, 2.0f, 10.0f};
    engine::GameObject* pop_up = w.manager->instantiatPopUp(hit);
    ASSERT_NE(pop_up, nullptr);
    EXPECT_TRUE(w.world.log().contains("caleeddddddd instantiate popUp"));
    // The manager keeps the depth of the hit, here the z of (1, 2, 10), whichever camera is used.
    EXPECT_FLOAT_EQ(w.manager->pos_z, 10.0f);
    const vec3 placed = pop_up->transform().position();
    switch (c) {
        case Cam::Preferred: EXPECT_EQ(placed, w.preferred->world_to_screen_point(hit)); break;
        case Cam::Main: EXPECT_EQ(placed, w.main->world_to_screen_point(hit)); break;
        // With no usable camera the pop-up is still made, but it stays at the origin.
        case Cam::None: EXPECT_EQ(placed, vec3(0.0f)); break;
    }
    // Guards the test itself: if both cameras gave the same point, the Preferred and Main cases
    // could not tell which one had been used.
    EXPECT_NE(w.preferred->world_to_screen_point(hit), w.main->world_to_screen_point(hit));
}

INSTANTIATE_TEST_SUITE_P(Cameras, PopUpPlacement, ::testing::Values(Cam::Preferred, Cam::Main, Cam::None));

TEST(PopUp, LivesForItsAnimationsLength) {
    PopUpWorld w;
    engine::GameObject* pop_up = w.manager->instantiatPopUp({0.0f, 0.0f, 5.0f});
    ASSERT_NE(pop_up, nullptr);
    // 1.4 s falls just short of the 1.5 s animation; the further 0.15 s brings the total to 1.55
    // s, just past it.
    w.world.seconds(1.4);  // the template's animation lasts 1.5 s
    EXPECT_TRUE(w.alive(pop_up));
    w.world.seconds(0.15);
    EXPECT_FALSE(w.alive(pop_up));
    EXPECT_NE(w.manager->popTextPref, nullptr);  // the template itself stays
}

TEST(PopUp, WithoutTheResourceMakesNothing) {
    // No game data is installed here, so the template can't be found and instantiatPopUp must
    // return null instead of failing.
    test::TestWorld world;
    app::register_all_types();
    auto& manager = world.engine().create_object("PopUps").add_component<popTextManager>();
    world.frames(1);
    EXPECT_EQ(manager.popTextPref, nullptr);
    EXPECT_EQ(manager.instantiatPopUp({0.0f, 0.0f, 1.0f}), nullptr);
}

TEST(CashManager, DebitsWhatTheBalanceCoversAndCreditsPositiveAmounts) {
    test::TestWorld world(true);
    app::register_all_types();
    auto& cash = world.engine().create_object("Cash").add_component<CashManager>();
    world.frames(1);
    auto& prefs = world.engine().prefs();
    EXPECT_EQ(CashManager::Instance, &cash);
    EXPECT_EQ(cash.CheckCash(), 1000) << "a fresh install holds the balance that the payout counts from";

    // One debit: the balance before, the amount, whether it should be paid, and the balance that
    // CheckCash should report afterwards.
    struct Case {
        const char* name;
        int balance;  // -1: never written
        int debit;
        bool paid;
        int after;
    };
    const std::vector<Case> cases{
        {"fresh install spends the default", -1, 1000, true, 0},
        {"exactly the balance", 200, 200, true, 0},
        {"one short changes nothing", 199, 200, false, 199},
        {"a negative amount is no credit in disguise", 500, -50, false, 500},
        {"nothing costs nothing", 5, 0, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is deleted, not set to 0, because a missing key reads as 1000 while a stored 0
        // is an empty purse. Each case sets its own start, so their order doesn't matter.
        if (c.balance < 0) prefs.delete_key("coins");
        else prefs.set_int("coins", c.balance);
        EXPECT_EQ(cash.CashDebit(c.debit), c.paid);
        EXPECT_EQ(cash.CheckCash(), c.after);
        // A refused debit must leave the stored value itself alone. Reading with a fallback of -1
        // would also reveal a key that had been removed. The case without a stored balance is left
        // out, having nothing to compare.
        if (!c.paid && c.balance >= 0) {
            EXPECT_EQ(prefs.get_int("coins", -1), c.balance);
        }
    }

    // 700 + 300 gives 1000; the credits of -300 and 0 that follow must both leave it there.
    prefs.set_int("coins", 700);
    cash.CreditCash(300);
    EXPECT_EQ(cash.CheckCash(), 1000);
    cash.CreditCash(-300);
    cash.CreditCash(0);
    EXPECT_EQ(cash.CheckCash(), 1000) << "only positive amounts are credited";

    world.engine().destroy(cash.game_object());
    // The check on Instance comes after a frame, which gives the requested destruction time to be
    // carried out.
    world.frames(1);
    EXPECT_EQ(CashManager::Instance, nullptr);
}

}  // namespace
