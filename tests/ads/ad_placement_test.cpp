// Ad placement by screen: each screen operation's ads and event, and the level scene's
// panels calling them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ads_fixture.h"
#include "level/level_fixture.h"

namespace {

using adstest::AdsConfig;
using adstest::AdsWorld;
using Ids = std::vector<std::string>;

// The ids under which the views report themselves on screen; expected lists are compared in order,
// so they name the banner first, then the first and second rectangle.
constexpr const char* kBanner = "BannerId-id";
constexpr const char* kRect1 = "AdmobRect-id";
constexpr const char* kRect2 = "AdmobRect1-id";

// One row of the placement table: the operation is called by name, and the views and events found
// afterwards must match exactly.
struct ScreenCase {
    const char* op;
    /// Views shown before the operation, and after it.
    Ids before;
    Ids after;
    /// The analytics event logged, or empty.
    const char* event;
};

// Sets up the starting views through the manager itself, not through a screen operation, so that
// no analytics event is logged beforehand. An id that matches none of the three is ignored.
void show(AdsManager& ads, const Ids& ids) {
    for (const std::string& id : ids) {
        if (id == kBanner) ads.showBanner();
        if (id == kRect1) ads.ShowAdmobRect();
        if (id == kRect2) ads.ShowAdmobRect1();
    }
}

// The starting views let a row test hiding as well as showing. `LevelPanel` begins with both
// rectangles and must end with the banner alone, while `MenuBack` begins with all three and keeps
// only the second rectangle.
TEST(ScreenPlacementTest, EachScreenShowsAndHidesItsAdsAndLogsItsEvent) {
    const ScreenCase cases[] = {
        {"MainPanel", {}, {}, "MainMenuPanel"},
        {"SettingPanel", {}, {kRect1}, "Settingpanel"},
        {"Store", {}, {}, "Store"},
        {"MapPanel", {}, {kRect1}, "ModeSelection"},
        {"LevelPanel", {kRect1, kRect2}, {kBanner}, "LevelSelectionPanel"},
        {"LoadingPanel", {}, {kBanner}, "LoadingScreen"},
        {"GameWinPanel", {}, {kBanner, kRect2}, ""},
        {"GameFailPanel", {}, {kBanner, kRect2}, ""},
        {"GamePausePanel", {}, {kBanner, kRect2}, "GamePausePanel"},
        {"ExitPanel", {}, {kRect1}, "ExitPanel"},
        {"MenuBack", {kBanner, kRect1, kRect2}, {kRect2}, ""},
        {"Resume", {kBanner, kRect1, kRect2}, {kRect1}, ""},
        {"Home", {kBanner, kRect1, kRect2}, {kRect1}, ""},
        {"AdmobBanner", {}, {kBanner}, ""},
        {"NativeLevelPanel", {}, {kBanner}, ""},
        {"NativeSplash", {}, {kRect1}, ""},
        {"NativeGamePausePanel", {}, {kRect2}, ""},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.op);
        // A fresh world for each row keeps views and events of one operation out of the next.
        AdsWorld world;
        world.settle();
        show(world.ads(), c.before);
        ASSERT_TRUE(world.engine().call(world.placement(), c.op));
        EXPECT_EQ(world.on_screen(), c.after);
        // An empty event text stands for an empty list, so a row without an event fails if the
        // operation logs anything.
        EXPECT_EQ(world.analytics(), *c.event ? Ids{c.event} : Ids{});
    }
}

// Runs the same five screens twice, once with every switch stored as "false" and once as "true",
// and compares the two recordings. No fixed views are expected here; only a difference between the
// runs fails.
TEST(ScreenPlacementTest, TheRemoteAdSwitchesChangeNothingOnScreen) {
    const auto screens_after = [](const char* value) {
        AdsWorld world;
        world.settle();
        for (const char* key : {"MainMenu", "SettingPanel", "GameWin", "GameFail", "Admobbanner", "Native_Pause",
                                "GamePause", "ExitPanel", "AdmobBanner", "FacebookBanner", "Native_GameWin"})
            world.prefs().set_string(key, value);
        std::vector<Ids> seen;
        for (const char* op : {"GamePausePanel", "Resume", "SettingPanel", "LevelPanel", "GameWinPanel"}) {
            world.engine().call(world.placement(), op);
            world.frames(2);
            seen.push_back(world.on_screen());
        }
        return seen;
    };
    EXPECT_EQ(screens_after("false"), screens_after("true"));
}

/// The level scene with the ad objects kept from the loading scene.
class LevelAds {
public:
    // The ad objects are built in the level's own engine, and 1.5 s pass so that their first loads
    // are over before a test loads its level.
    LevelAds() {
        adstest::build_ads_objects(level_.engine(), AdsConfig{});
        level_.seconds(1.5);
    }
    leveltest::LevelWorld& level() { return level_; }
    Ids on_screen() { return adstest::views_on_screen(level_.engine()); }
    const std::vector<std::string>& analytics() { return level_.engine().service<sdk::Analytics>().events(); }
    void press(const char* btn) { level_.gm().canvasbtn(btn); }

private:
    leveltest::LevelWorld level_;
};

// Pausing twice shows that the event is logged once per pause: the count must be 1 after the first
// round and 2 after the second.
TEST(LevelPlacementTest, PauseShowsSecondRectangleAndBannerResumeHidesThemOneEventPerPause) {
    LevelAds ads;
    leveltest::LevelWorld& level = ads.level();
    level.prefs().set_int("Level", 1);
    level.load_level();
    EXPECT_EQ(ads.on_screen(), Ids{kBanner});  // the level shows its banner when it starts
    level.gm().StartGame();
    for (int pause = 1; pause <= 2; ++pause) {
        SCOPED_TRACE(pause);
        ads.press("pause");
        // The pause mediation puts the ready video up over the pause panel.
        ASSERT_TRUE(level.engine().service<sdk::AdNetworks>().open_ad());
        EXPECT_EQ(level.engine().service<sdk::AdNetworks>().open_ad()->network, sdk::Network::Video);
        // Two frames let the video end by itself. The pause views must still be up behind it, and
        // the time scale must return to the pause's 0.0001, not to normal speed.
        level.frames(2);
        EXPECT_EQ(ads.on_screen(), (Ids{kBanner, kRect2}));
        EXPECT_NEAR(level.scale(), 0.0001, 1e-9);  // the pause's own time scale comes back
        ads.press("resume");
        level.frames(1);
        // Resuming hides the banner and the second rectangle. The first rectangle was never shown
        // in this level, so nothing remains.
        EXPECT_EQ(ads.on_screen(), Ids{});
        EXPECT_EQ(std::count(ads.analytics().begin(), ads.analytics().end(), "GamePausePanel"), pause);
        // Without this wait the second pause could find no video ready, and the assertion on the
        // open ad would fail.
        level.seconds(5.5);  // the video network loads its next video
    }
}

TEST(LevelPlacementTest, CompletionShowsItsAdsAndLogsOnlyTheCompletionEvent) {
    LevelAds ads;
    leveltest::LevelWorld& level = ads.level();
    level.prefs().set_int("Level", 2);
    level.load_level();
    level.gm().StartGame();
    // Makes sure no ad is left open from the start before the level is completed.
    const int opened_before = level.engine().service<sdk::AdNetworks>().open_ad() ? 1 : 0;
    EXPECT_EQ(opened_before, 0);
    // Completion is forced by setting the kill count to the level's number of enemies; 3.2 s then
    // leave time for the win panel and its ads.
    GameManager::Killed = level.gm().Enemies;
    level.seconds(3.2);
    EXPECT_EQ(ads.on_screen(), (Ids{kBanner, kRect2}));
    // The whole event list is compared, so showing the win panel must not add an event of its own.
    // The 2 at the end is the level stored in the preferences above.
    EXPECT_EQ(ads.analytics(), Ids{"USER_HAS_COMPLETED_LEVEL_2"});
    EXPECT_TRUE(level.world().log().contains("Logging an Event: USER_HAS_COMPLETED_LEVEL_2"));
}

TEST(LevelPlacementTest, FailureRunsThePauseMediationAndLogsTheFailureEvent) {
    LevelAds ads;
    leveltest::LevelWorld& level = ads.level();
    level.prefs().set_int("Level", 2);
    level.load_level();
    level.gm().StartGame();
    // Failure is forced through the static flag, and its panel gets 4.2 s to appear. The views are
    // the same as after a win; the event differs.
    GameManager::levelFailed = true;
    level.seconds(4.2);
    EXPECT_EQ(ads.on_screen(), (Ids{kBanner, kRect2}));
    // The event text is matched exactly, including its mixed capitals.
    EXPECT_EQ(ads.analytics(), Ids{"USER_HAS_Fail_LEVEL_2"});
}

TEST(LevelPlacementTest, LeavingTheLevelHidesBannerAndSecondRectangle) {
    LevelAds ads;
    leveltest::LevelWorld& level = ads.level();
    level.load_level();
    level.gm().StartGame();
    // Pausing first brings up the second rectangle beside the banner, so that leaving has both
    // views to hide.
    ads.press("pause");
    level.frames(2);
    ads.press("home");
    // Checked before any more time passes: the views go away with the press itself, not with the
    // scene change that follows.
    EXPECT_EQ(ads.on_screen(), Ids{});
    level.seconds(3.5);
    EXPECT_EQ(level.engine().scenes().active_index(), leveltest::kMenuScene);
    // The ad objects live on in the next scene.
    EXPECT_NE(AdsManager::_instance, nullptr);
    // Both instances must survive the change to the menu scene, since the screens there use the
    // same ad objects.
    EXPECT_NE(ADCalling::_instance, nullptr);
}

}  // namespace
