// The simulated ad networks: load timing and fill, full-screen ads and their endings, and
// events for units that have gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sdk.h"
#include "support/test_world.h"

namespace {

// The world is a member and therefore exists before the constructor body configures the ad service
// in it. Units should be created after that, through ads().
struct Networks {
    explicit Networks(sdk::AdConfig config = {}) { ads().configure(config); }
    sdk::AdNetworks& ads() { return world.engine().service<sdk::AdNetworks>(); }
    test::TestWorld world;
};

// The latency of 0.5 s is bracketed: nothing at 0.45 s, the outcome by 0.55 s. The callback itself
// notes whether a frame was running, as this can't be told afterwards.
TEST(AdLoadTest, OutcomeArrivesInAFrameAfterTheLatencyNeverInsideTheCall) {
    Networks n(sdk::AdConfig{.latency = 0.5});
    auto ad = n.ads().main().create_interstitial("unit-1");
    bool in_frame = false;
    int loaded = 0;
    ad->on_loaded = [&] {
        ++loaded;
        in_frame = n.world.engine().in_frame();
    };
    ad->load();
    ad->load();  // a load under way is not started twice
    EXPECT_TRUE(ad->is_loading());
    EXPECT_EQ(loaded, 0);
    n.world.seconds(0.45);
    EXPECT_EQ(loaded, 0);
    n.world.seconds(0.1);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(in_frame);
    EXPECT_TRUE(ad->is_loaded());
}

// Loads the same banner 24 times and notes which loads were filled. With no latency each outcome
// is in after one frame, and a new world for each call leaves the seed as the only difference
// between runs.
std::vector<bool> fills(std::uint64_t seed) {
    Networks n(sdk::AdConfig{.fill = 0.5, .latency = 0.0, .seed = seed});
    std::vector<bool> out;
    auto view = n.ads().main().create_banner("b", sdk::AdSize::Banner, sdk::Anchor::Top);
    for (int i = 0; i < 24; ++i) {
        view->load();
        n.world.frames(1);
        out.push_back(view->is_loaded());
    }
    return out;
}

TEST(AdLoadTest, FillIsASeededDrawAndAQueuedOutcomeOverridesIt) {
    EXPECT_EQ(fills(7), fills(7));
    EXPECT_NE(fills(7), fills(8));
    // Guards against a draw that is repeatable but constant: a fill of 0.5 must give both outcomes
    // among the 24.
    const std::vector<bool> half = fills(7);
    EXPECT_NE(std::count(half.begin(), half.end(), true), 0);
    EXPECT_NE(std::count(half.begin(), half.end(), false), 0);

    Networks n(sdk::AdConfig{.fill = 0.0, .latency = 0.0});
    auto ad = n.ads().main().create_rewarded("r");
    std::string failure;
    ad->on_failed_to_load = [&](const std::string& message) { failure = message; };
    // With a fill of 0 every drawn load fails, so the first success can only be due to the queued
    // outcome. It serves one load; the second falls back to the draw and reports "No fill".
    n.ads().queue_load(sdk::Network::Main, sdk::AdKind::Rewarded, sdk::LoadResult::Loaded);
    ad->load();
    n.world.frames(1);
    EXPECT_TRUE(ad->is_loaded());
    // Showing uses up the fill, which makes room for the second load.
    ad->show();
    n.world.frames(1);
    ad->load();
    n.world.frames(1);
    EXPECT_FALSE(ad->is_loaded());
    EXPECT_EQ(failure, "No fill");
}

TEST(FullScreenTest, AnInterstitialPausesTheGameUntilItClosesAndOneAdIsUpAtATime) {
    Networks n(sdk::AdConfig{.latency = 0.0});
    // A scale other than 1 shows that closing the ad restores the value from before it and doesn't
    // simply reset it to normal speed.
    n.world.engine().time().set_scale(0.5);
    auto first = n.ads().main().create_interstitial("i-1");
    auto second = n.ads().main().create_interstitial("i-2");
    std::vector<std::string> seen;
    first->on_opened = [&] { seen.push_back("opened"); };
    first->on_closed = [&] { seen.push_back("closed"); };
    first->load();
    second->load();
    n.world.frames(1);
    EXPECT_TRUE(first->show());
    // The second ad is loaded as well, so it is refused only because the first is up.
    EXPECT_FALSE(second->show());
    EXPECT_EQ(n.world.engine().time().scale(), 0.0);
    EXPECT_FALSE(first->is_loaded());  // a fill is good for one show
    // Without the interactive setting the ad ends by itself, here within one frame.
    n.world.frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"opened", "closed"}));
    EXPECT_EQ(n.world.engine().time().scale(), 0.5);
    EXPECT_FALSE(n.ads().open_ad());
}

struct EndCase {
    const char* name;
    // Seconds watched before the close, set against a video of 5 s: 1.0 is a skip, 5.1 is past the
    // end.
    double watched;
    bool rewarded;
};

TEST(FullScreenTest, APlayerClosingAVideoEarlySkipsItAndAWatchedOneEarnsTheReward) {
    for (const EndCase& c : {EndCase{"closed at 1 s", 1.0, false}, EndCase{"closed at 5.1 s", 5.1, true}}) {
        SCOPED_TRACE(c.name);
        Networks n(sdk::AdConfig{.latency = 0.0, .video_seconds = 5.0, .interactive = true});
        auto ad = n.ads().main().create_rewarded("r");
        int rewards = 0, closes = 0;
        ad->on_user_earned_reward = [&](const sdk::Reward&) { ++rewards; };
        ad->on_closed = [&] { ++closes; };
        ad->load();
        n.world.frames(1);
        ad->show();
        n.world.seconds(c.watched);
        // An interactive ad stays up after its video has run out and waits to be closed, even at
        // 5.1 s.
        ASSERT_TRUE(n.ads().open_ad());
        EXPECT_EQ(n.ads().open_ad()->would_skip(), !c.rewarded);
        n.ads().close_open_ad();
        EXPECT_TRUE(n.ads().open_ad());  // the close takes effect in the next drain
        n.world.frames(1);
        EXPECT_FALSE(n.ads().open_ad());
        EXPECT_EQ(rewards, c.rewarded ? 1 : 0);
        EXPECT_EQ(closes, 1);
    }
}

TEST(FullScreenTest, AnInterstitialCannotBeClosedBeforeItsDelay) {
    Networks n(sdk::AdConfig{.latency = 0.0, .close_delay = 2.0, .interactive = true});
    auto ad = n.ads().main().create_interstitial("i");
    ad->load();
    n.world.frames(1);
    ad->show();
    n.world.seconds(1.9);
    // 1.9 s is short of the 2 s delay, so this request has no effect.
    n.ads().close_open_ad();
    n.world.frames(1);
    EXPECT_TRUE(n.ads().open_ad());
    // Brings the time past 2 s. The delay runs on real seconds, as the open ad holds the game's
    // time scale at zero.
    n.world.seconds(0.2);
    n.ads().close_open_ad();
    n.world.frames(1);
    EXPECT_FALSE(n.ads().open_ad());
}

TEST(AdEventTest, AnEventForAUnitThatHasGoneIsDropped) {
    Networks n(sdk::AdConfig{.latency = 0.5});
    // Shared and captured by value, so the counter lives as long as any callback that holds it.
    auto heard = std::make_shared<int>(0);
    int noted = 0;
    n.ads().set_observer([&](std::string_view, std::string_view call, const nlohmann::json&) {
        if (call == "event") ++noted;
    });
    auto ad = n.ads().main().create_interstitial("gone");
    ad->on_loaded = [heard] { ++*heard; };
    ad->load();
    auto destroyed = n.ads().main().create_interstitial("destroyed");
    destroyed->on_loaded = [heard] { ++*heard; };
    destroyed->load();
    // The two units go in different ways: this one is destroyed while its pointer is still held,
    // the other by giving up the pointer.
    destroyed->destroy();
    ad.reset();
    // Well past the 0.5 s latency, so both outcomes have fallen due. Neither the callbacks nor the
    // observer may hear of them.
    n.world.seconds(1.0);
    EXPECT_EQ(*heard, 0);
    EXPECT_EQ(noted, 0);
}

TEST(AdEventTest, AFullScreenAdWhoseOwnerGoesComesDownAndTheGameGoesOn) {
    // Interactive, so the ad would not end by itself; losing its owner is what takes it down.
    Networks n(sdk::AdConfig{.latency = 0.0, .interactive = true});
    auto ad = n.ads().main().create_interstitial("orphan");
    ad->load();
    n.world.frames(1);
    ASSERT_TRUE(ad->show());
    EXPECT_EQ(n.world.engine().time().scale(), 0.0);
    ad.reset();
    n.world.frames(1);
    EXPECT_FALSE(n.ads().open_ad());
    EXPECT_EQ(n.world.engine().time().scale(), 1.0);
}

TEST(VideoNetworkTest, ReadyAfterInitialiseAndAShowReportsItsResultOnce) {
    Networks n(sdk::AdConfig{.latency = 0.5});
    sdk::VideoNetwork& video = n.ads().video();
    EXPECT_FALSE(video.is_ready());
    video.initialize("game-7", false);
    // A second initialise is ignored, so the game id stays with the first call.
    video.initialize("other", true);
    EXPECT_EQ(video.game_id(), "game-7");
    n.world.seconds(0.6);
    EXPECT_TRUE(video.is_ready());
    EXPECT_TRUE(video.is_ready("rewardedVideo"));
    std::vector<sdk::ShowResult> results;
    n.ads().queue_ending(sdk::Network::Video, sdk::AdKind::Rewarded, sdk::Ending::Completed);
    video.show("rewardedVideo", [&](sdk::ShowResult r) { results.push_back(r); });
    video.show("rewardedVideo", [&](sdk::ShowResult r) { results.push_back(r); });  // one is up already
    n.world.frames(2);
    // The refused second show reports Failed before the running one ends, hence the order. Each
    // callback is called once, and the queued ending Completed arrives as Finished.
    EXPECT_EQ(results, (std::vector<sdk::ShowResult>{sdk::ShowResult::Failed, sdk::ShowResult::Finished}));
    EXPECT_FALSE(video.is_ready("rewardedVideo"));
    // No load is asked for: after a show the network fetches the next video itself, which again
    // takes the latency of 0.5 s.
    n.world.seconds(0.6);
    EXPECT_TRUE(video.is_ready("rewardedVideo"));
}

}  // namespace
