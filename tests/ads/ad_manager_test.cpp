// The ad manager: banner-type views, the interstitial slots, the mediations, the rewarded
// ad and its coin reward, and the watch-video button.
#include <gtest/gtest.h>

#include "ads/watchVideoAdButtom.h"
#include "ads_fixture.h"
#include "platform/engine/ui/ui.h"

namespace {

using adstest::AdsConfig;
using adstest::AdsWorld;
using Ids = std::vector<std::string>;

// Showing and hiding must be idempotent: the second show adds no second entry to the on-screen
// list, and hiding while nothing is up neither fails nor prevents a later show.
TEST(BannerViewsTest, ShowTwiceStaysShownAndHidingAHiddenViewChangesNothing) {
    AdsWorld world;
    world.settle();
    AdsManager& ads = world.ads();
    EXPECT_EQ(world.on_screen(), Ids{});
    ads.showBanner();
    ads.showBanner();
    EXPECT_EQ(world.on_screen(), Ids{"BannerId-id"});
    ads.hideBanner();
    EXPECT_EQ(world.on_screen(), Ids{});
    ads.hideBanner();
    ads.HideAdmobRect();
    EXPECT_EQ(world.on_screen(), Ids{});
    ads.showBanner();
    EXPECT_EQ(world.on_screen(), Ids{"BannerId-id"});
    // The text is compared exactly, capitals included, and must be the newest line in the log.
    EXPECT_EQ(world.log().lines().back().text, "BAnnerCalled");
}

// There is no settling before the request, so the banner is asked for while still loading. The
// request has to be remembered until the load ends, without a second call.
TEST(BannerViewsTest, AShownBannerAppearsOnceItHasLoaded) {
    AdsWorld world;
    world.ads().showBanner();
    EXPECT_EQ(world.on_screen(), Ids{});
    world.settle();
    EXPECT_EQ(world.on_screen(), Ids{"BannerId-id"});
}

TEST(BannerViewsTest, BottomCenterBannerIsAnchoredAtTheBottomCentred) {
    AdsWorld world(AdsConfig{.banner = AdsManager::BannerPos::BottomCenter});
    world.settle();
    world.ads().showBanner();
    const auto views = world.networks().views_on_screen();
    ASSERT_EQ(views.size(), 1u);
    const sdk::AdRect r = views[0].rect;
    // The expected values fit a screen of 1280 by 720 with y growing downwards: the banner's
    // middle lies at x 640 and its lower edge at y 720.
    EXPECT_FLOAT_EQ(r.x + r.width * 0.5f, 640.0f);
    EXPECT_FLOAT_EQ(r.y + r.height, 720.0f);
    EXPECT_LT(r.height, r.width);
}

// The two rectangles are separate views, so showing the second must not replace or move the first.
// Opposite corners make a mixed-up position visible: one starts at 0, 0 and the other ends at
// 1280, 720.
TEST(BannerViewsTest, BothRectanglesShowAtOnceEachAtItsOwnPosition) {
    AdsWorld world(AdsConfig{.native1 = AdsManager::Native1Pose::TopLeft,
                             .native2 = AdsManager::Native2Pose::BottomRight});
    world.settle();
    world.ads().ShowAdmobRect();
    world.ads().ShowAdmobRect1();
    const auto views = world.networks().views_on_screen();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].id, "AdmobRect-id");
    EXPECT_EQ(views[0].rect.x, 0.0f);
    EXPECT_EQ(views[0].rect.y, 0.0f);
    EXPECT_EQ(views[1].id, "AdmobRect1-id");
    EXPECT_FLOAT_EQ(views[1].rect.x + views[1].rect.width, 1280.0f);
    EXPECT_FLOAT_EQ(views[1].rect.y + views[1].rect.height, 720.0f);
    // The top-left move applies to the first rectangle alone.
    world.ads().showBanner_Medium_topleft();
    EXPECT_EQ(world.networks().views_on_screen().size(), 2u);
}

// The banner and the rectangle use the same placement, so the list holds it twice, in either mode.
// Both are requested before settling and are checked once loaded.
TEST(BannerViewsTest, SocialPlacementsAreUnsetOutsideTestMode) {
    struct Case {
        bool test_mode;
        std::string placement;
    };
    for (const Case& c : {Case{false, ""}, Case{true, sdk::kTestSocialPlacement}}) {
        SCOPED_TRACE(c.test_mode ? "test mode" : "normal start");
        AdsWorld world(AdsConfig{.test_mode = c.test_mode});
        world.ads().ShowFbBanner();
        world.ads().ShowFbRect();
        world.settle();
        EXPECT_EQ(world.on_screen(), (Ids{c.placement, c.placement}));
        world.ads().HideFbBanner();
        world.ads().HideFbRect();
        EXPECT_EQ(world.on_screen(), Ids{});
        world.ads().HideFbBanner();  // nothing left to dispose
    }
}

// An ask that comes too early is kept in `showAdmobInsterstitial`; the load that completes later
// shows the ad and clears the flag. The second ask must not open anything by itself, so the show
// count stays at the splash's 1 until the load is done.
TEST(InterstitialTest, AskedBeforeItLoadedItShowsOnLoadAndASecondAskOnlyLoadsAgain) {
    AdsWorld world;
    world.settle();
    AdsManager& ads = world.ads();
    ads.initAdmobInterstitial("late");
    ads.ShowInterstitail();
    world.frames(1);
    EXPECT_FALSE(world.networks().open_ad());
    EXPECT_TRUE(ads.showAdmobInsterstitial);
    ads.ShowInterstitail();
    EXPECT_EQ(world.count("main", "show", "interstitial"), 1);  // the splash at start
    world.seconds(0.6);
    EXPECT_FALSE(ads.showAdmobInsterstitial);
    // One opening is the splash at start, the other the late interstitial; two asks still give a
    // single ad.
    EXPECT_EQ(world.events("main", "opened"), 2);
    EXPECT_EQ(world.count("main", "show", "interstitial"), 2);
    // Closing it asks for the next one.
    EXPECT_TRUE(ads.interstitial->is_loading());
}

TEST(InterstitialTest, AFailedLoadLeavesTheFlagAndTheNextAskLoadsAgain) {
    AdsWorld world;
    world.settle();
    AdsManager& ads = world.ads();
    // The result must be queued before `initAdmobInterstitial`, whose request is the one meant to
    // take it.
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Interstitial, sdk::LoadResult::Failed);
    ads.initAdmobInterstitial("unfilled");
    ads.ShowInterstitail();
    world.seconds(1.0);
    EXPECT_FALSE(ads.interstitial->is_loaded());
    // Because the flag survives the failure, the load started by the next ask shows its ad on
    // arrival. The final count of 2 is the splash plus that one ad.
    EXPECT_TRUE(ads.showAdmobInsterstitial);
    ads.ShowInterstitail();
    world.seconds(1.0);
    EXPECT_FALSE(ads.showAdmobInsterstitial);
    EXPECT_EQ(world.count("main", "show", "interstitial"), 2);
}

// Each case removes the sources that would be preferred, leaving the next in line to be picked:
// first the video, then the interstitial as well.
TEST(MediationTest, PauseMediationPrefersAVideoThenTheInterstitialThenTheSocialOne) {
    struct Case {
        const char* name;
        bool video_ready;
        bool interstitial_ready;
        const char* shown_network;
    };
    for (const Case& c : {Case{"video", true, true, "video"}, Case{"interstitial", false, true, "main"},
                          Case{"social", false, false, "social"}}) {
        SCOPED_TRACE(c.name);
        AdsWorld world;
        // Queued before settling, so that the video network's first load is the one that fails.
        if (!c.video_ready) world.networks().queue_load(sdk::Network::Video, sdk::AdKind::Video, sdk::LoadResult::Failed);
        world.settle();
        // The interstitial is taken away only after settling, when the splash has already been
        // shown.
        if (!c.interstitial_ready) world.ads().interstitial->destroy();
        world.ads().PauseMediation();
        world.seconds(0.6);
        // The main network has already opened the splash, so its expected count is 2; the other
        // networks start from none.
        EXPECT_EQ(world.events(c.shown_network, "opened"), c.shown_network == std::string("main") ? 2 : 1);
        EXPECT_FALSE(world.log().contains("Exception Generated"));
    }
}

// Everything is ready here, so only the order of preference decides. It is the reverse of
// `PauseMediation`, which would have taken the video.
TEST(MediationTest, MediationPrefersTheInterstitialOverAVideo) {
    AdsWorld world;
    world.settle();
    world.ads().Mediation();
    world.frames(2);
    EXPECT_EQ(world.events("main", "opened"), 2);
    EXPECT_EQ(world.events("video", "opened"), 0);
}

/// Taps the watch-video button as the menu does.
void tap_watch_video(AdsWorld& world) {
    // `Option` marks a reward as pending. Paying it out returns it to 0, while a tap that earns
    // nothing leaves it at 1.
    world.ads().Option = 1;
    world.ads().ShowRewardedAd();
}

// The reward is 100 coins: 250 becomes 350. The direct `GiveReward` afterwards finds `Option` at 0
// and must leave the balance alone.
TEST(RewardTest, ACompletedViewPaysOnceAndASecondGiveRewardPaysNothing) {
    AdsWorld world;
    world.settle();
    world.prefs().set_int("coins", 250);
    // The ending is queued ahead of the tap so that this view runs to completion.
    world.networks().queue_ending(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::Ending::Completed);
    tap_watch_video(world);
    EXPECT_EQ(world.engine().time().scale(), 0.0);  // the game waits while the ad is up
    world.frames(2);
    EXPECT_EQ(world.prefs().get_int("coins"), 350);
    EXPECT_EQ(world.ads().Option, 0);
    world.ads().GiveReward();
    EXPECT_EQ(world.prefs().get_int("coins"), 350);
    // The time scale stopped for the ad has to be restored, or the game would stay frozen.
    EXPECT_EQ(world.engine().time().scale(), 1.0);
    EXPECT_TRUE(world.log().contains("HandleRewardedAdClosed event received"));
}

TEST(RewardTest, AVideoClosedEarlyPaysNothingAndLogsItsResult) {
    AdsWorld world(AdsConfig{.networks = {.latency = 0.5, .interactive = true}});
    // With the main network's rewarded ad failing, the tap falls through to the video network,
    // whose skipped result is the one under test.
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.seconds(3.0);
    world.networks().close_open_ad();  // the splash interstitial, closable after 2 s
    world.frames(1);
    ASSERT_FALSE(world.networks().open_ad());
    tap_watch_video(world);
    ASSERT_TRUE(world.networks().open_ad());
    EXPECT_EQ(world.networks().open_ad()->network, sdk::Network::Video);
    world.seconds(1.0);
    world.networks().close_open_ad();
    world.frames(1);
    // The key must be absent, which is stricter than a balance of 0: nothing was written at all.
    EXPECT_FALSE(world.prefs().has_key("coins"));
    EXPECT_TRUE(world.log().contains("No award given. Result was :: Skipped"));
    EXPECT_EQ(world.ads().Option, 1);
}

// Both rewarded sources fail their first load, so the tap has nothing to open. It must neither pay
// nor clear the pending `Option`.
TEST(RewardTest, WithNoRewardedSourceTheTapDoesNothingAndOptionStaysSet) {
    AdsWorld world;
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.networks().queue_load(sdk::Network::Video, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.settle();
    tap_watch_video(world);
    world.frames(2);
    EXPECT_FALSE(world.networks().open_ad());
    EXPECT_EQ(world.ads().Option, 1);
    EXPECT_FALSE(world.prefs().has_key("coins"));
}

TEST(RewardTest, AfterAViewOrAFailureANewRewardedAdIsRequested) {
    AdsWorld world;
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.settle();
    EXPECT_FALSE(world.ads().rewardedAd->is_loaded());
    // The failed load is asked for again without a tap; 10.5 s is long enough for the retry to be
    // sent and to finish.
    world.seconds(10.5);
    EXPECT_TRUE(world.ads().rewardedAd->is_loaded());
    tap_watch_video(world);
    world.frames(2);
    // Using up the ad starts the next request straight away, so the slot is loading two frames
    // after the tap and ready half a second later.
    EXPECT_TRUE(world.ads().rewardedAd->is_loading());
    world.seconds(0.5);
    EXPECT_TRUE(world.ads().rewardedAd->is_loaded());
}

// The ad outlives the object that opened it. Its completion then arrives with no manager left, and
// must neither pay coins nor touch the destroyed one.
TEST(RewardTest, AViewEndingAfterTheManagerHasGoneIsDropped) {
    AdsWorld world(AdsConfig{.networks = {.latency = 0.5, .interactive = true}});
    world.seconds(3.0);
    world.networks().close_open_ad();  // the splash interstitial
    world.frames(1);
    // The failure is queued before the loaded ad is destroyed, so a new request on the main
    // network cannot fill the slot again and the tap has to use the video network.
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.ads().rewardedAd->destroy();
    tap_watch_video(world);  // the video network's rewarded video
    ASSERT_TRUE(world.networks().open_ad());
    world.engine().destroy(world.ads().game_object());
    world.frames(1);
    // The completed ending is queued only after the manager is destroyed, so the result cannot
    // have been delivered earlier.
    world.networks().queue_ending(sdk::Network::Video, sdk::AdKind::Rewarded, sdk::Ending::Completed);
    world.frames(2);
    EXPECT_FALSE(world.networks().open_ad());
    EXPECT_FALSE(world.prefs().has_key("coins"));
    EXPECT_EQ(AdsManager::_instance, nullptr);
}

// The component sits on the buy button and toggles a separate object. That object needs both
// conditions: an interactable button and a rewarded ad ready on either network.
TEST(WatchVideoButtonTest, ShownOnlyWhileInteractableAndARewardCanBeHad) {
    AdsWorld world;
    engine::ObjectBuild build(world.engine());
    engine::GameObject& buy = build.create("BuyButton");
    auto& button = buy.add_component<engine::Button>();
    engine::GameObject& video = build.create("WatchVideo");
    buy.add_component<watchVideoAdButtom>().VidoAdButton = &video;
    build.commit();
    world.frames(1);
    EXPECT_FALSE(video.active_self());  // nothing has loaded yet
    world.settle();
    EXPECT_TRUE(video.active_self());
    button.interactable = false;
    world.frames(1);
    EXPECT_FALSE(video.active_self());
    button.interactable = true;
    // This failure is meant for the reload that follows the view. Without it the main network
    // would have an ad ready again, and the check below would not depend on the video network.
    world.networks().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    world.networks().queue_ending(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::Ending::Completed);
    tap_watch_video(world);
    world.frames(3);
    // The video network's rewarded video is still ready.
    EXPECT_TRUE(video.active_self());
    // Now the video network's reload fails too, so after this second view neither network has a
    // reward to offer and the object has to disappear.
    world.networks().queue_load(sdk::Network::Video, sdk::AdKind::Rewarded, sdk::LoadResult::Failed);
    tap_watch_video(world);
    world.networks().queue_ending(sdk::Network::Video, sdk::AdKind::Rewarded, sdk::Ending::Completed);
    world.frames(3);
    EXPECT_FALSE(video.active_self());
}

}  // namespace
