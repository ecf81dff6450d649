// Property: whatever the player, the networks and the game do, the coin reward is paid
// exactly once per completed rewarded view and never for a skipped or failed one.
#include <gtest/gtest.h>

#include <random>

#include "ads_fixture.h"

namespace {

using adstest::AdsWorld;

constexpr int kSequences = 1000;
constexpr int kActionsPerSequence = 30;
constexpr int kCoinsPerView = 100;

void register_scenes(engine::Engine& e) {
    e.scenes().register_scene(1, "menu", [](engine::Engine&) {});
    e.scenes().register_scene(2, "level", [](engine::Engine&) {});
}

/// Completed rewarded views the networks have reported since the world (re)started.
int completed_views(const AdsWorld& world) {
    int n = 0;
    for (const adstest::AdCall& c : world.calls())
        if (c.call == "event" && c.details.value("type", "") == "rewarded" &&
            c.details.value("ending", "") == "completed")
            ++n;
    return n;
}

sdk::Network rewarded_network(std::mt19937& random) {
    // Both rewarded sources: the main network's rewarded ad and the video network's.
    return random() % 2 ? sdk::Network::Main : sdk::Network::Video;
}

/// Quits the game and starts it again with the balance it had. The store lives in memory
/// here for speed; that it survives a quit is the settings tests' business.
void quit_and_start_again(AdsWorld& world, int& completed_before) {
    completed_before += completed_views(world);
    const int coins = world.prefs().get_int("coins");
    world.restart();
    world.prefs().set_int("coins", coins);
    register_scenes(world.engine());
}

/// One random step of the player, the networks or the game.
void act(AdsWorld& world, std::mt19937& random, int& completed_before) {
    auto& networks = world.networks();
    const unsigned roll = random() % 20;
    if (roll < 5) {  // the watch-video tap
        if (AdsManager* ads = AdsManager::Instance(world.engine())) {
            ads->Option = 1;
            ads->ShowRewardedAd();
        }
    } else if (roll < 7) {
        networks.queue_load(rewarded_network(random), sdk::AdKind::Rewarded,
                            random() % 3 ? sdk::LoadResult::Loaded : sdk::LoadResult::Failed);
    } else if (roll < 11) {
        constexpr sdk::Ending kEndings[] = {sdk::Ending::Completed, sdk::Ending::Completed, sdk::Ending::Skipped,
                                            sdk::Ending::ShowFailed, sdk::Ending::Closed};
        networks.queue_ending(rewarded_network(random), sdk::AdKind::Rewarded, kEndings[random() % 5]);
    } else if (roll < 17) {
        world.frames(1 + static_cast<int>(random() % 40));
    } else if (roll < 19) {
        (void)world.engine().scenes().load_async(1 + static_cast<int>(random() % 2));
    } else {
        quit_and_start_again(world, completed_before);
    }
}

TEST(RewardPropertyTest, CoinsGrowByOneRewardPerCompletedViewOnly) {
    std::mt19937 random(20260101);
    int all_completed = 0;
    for (int sequence = 0; sequence < kSequences; ++sequence) {
        AdsWorld world(adstest::AdsConfig{.persistent = false});
        register_scenes(world.engine());
        world.prefs().set_int("coins", 0);
        int completed = 0;
        for (int i = 0; i < kActionsPerSequence; ++i) act(world, random, completed);
        world.frames(2);
        completed += completed_views(world);
        ASSERT_EQ(world.prefs().get_int("coins"), kCoinsPerView * completed) << "sequence " << sequence;
        all_completed += completed;
    }
    // The sequences reach completed views often enough to mean something.
    EXPECT_GT(all_completed, kSequences / 4);
}

}  // namespace
