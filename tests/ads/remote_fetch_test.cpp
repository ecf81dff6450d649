// The remote configuration fetch as the game runs it: the fetcher's steps and log lines, the
// store refresh on the main thread, test mode, and services that fail.
#include <gtest/gtest.h>

#include <string>

#include "ads/MyFireBaseRemoteConfig.h"
#include "ads_fixture.h"
#include "support/local_server.h"

namespace {

using adstest::AdsConfig;
using adstest::AdsWorld;

/// A configuration service answering `document` at /config.
struct Service {
    // The handler outlives this constructor, so it keeps its own copy of the document. It also
    // holds this, so a Service must stay where it was built. The route is registered before the
    // server starts, so no request can miss it.
    explicit Service(std::string document) {
        server.server.Get("/config", [this, document](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(document, "application/json");
        });
        server.start();
    }
    [[nodiscard]] std::string url() const { return server.url("/config"); }
    test::LocalServer server;
    // Atomic because the handler runs on a server thread.
    std::atomic<int> requests = 0;
};

// Serves just four keys, so the tests can also see what the others fall back to. "MainMenu" is
// "false" because the first start stores "true", which makes a fetched value recognisable.
const char* kServed = R"({"zarvo": "remote-game", "MainMenu": "false", "APPID": "remote-app",
                          "BannerclickURL": "https://ads.example/landing"})";

TEST(RemoteFetchTest, AFetchReachesTheStoreOnTheNextFrameAndGovernsTheNextStart) {
    Service service(kServed);
    AdsWorld world(AdsConfig{.remote_config_url = service.url()});
    // The first start stored "zarvoid-id" under this key, so the exact value is awaited. By the
    // time it appears the refresh has run, and the checks below need no further frames.
    ASSERT_TRUE(world.frames_until([&] { return world.prefs().get_string("zarvo") == "remote-game"; }));
    EXPECT_FALSE(adInitialize::Instance->Status);
    EXPECT_FALSE(world.prefs().has_unsaved());
    engine::Prefs& prefs = world.prefs();
    EXPECT_EQ(prefs.get_string("MainMenu"), "false");
    EXPECT_EQ(prefs.get_string("Store"), "true");                // remote default
    EXPECT_EQ(prefs.get_string("Admobebanner"), "BannerId-id");  // default from the ad settings
    EXPECT_TRUE(prefs.has_key("FbBanner"));                      // no value anywhere: the unknown-key value
    EXPECT_EQ(prefs.get_string("FbBanner"), "");
    EXPECT_EQ(prefs.get_string("FacebookBanner"), "");
    EXPECT_EQ(prefs.get_string("BannerclickURL"), "https://ads.example/landing");
    // The fetcher's steps, word for word and in order.
    std::vector<std::string> seen;
    // Keeps just the lines that equal one of the five texts, so unrelated logging does not matter,
    // while a repeated or swapped step still makes the comparison fail. The last two are the
    // fetched "MainMenu" and "APPID" values.
    for (const engine::LogLine& line : world.log().lines())
        for (const char* step : {"Remote config ready!", "Fetching data...", "Fetch completed successfully!", "false",
                                 "remote-app"})
            if (line.text == step) seen.push_back(step);
    EXPECT_EQ(seen, (std::vector<std::string>{"Remote config ready!", "Fetching data...", "Fetch completed successfully!",
                                              "false", "remote-app"}));
    EXPECT_TRUE(world.logged("Enabling data collection."));
    EXPECT_EQ(world.engine().service<sdk::Analytics>().user_id(), "USER");
    EXPECT_EQ(world.ads().dependencyStatus, 0);
    // This run's video network keeps its identifier; the next start uses the fetched one.
    EXPECT_EQ(world.networks().video().game_id(), "zarvoid-id");
    // Ends the engine that the prefs reference above belongs to, so that reference must not be
    // used from here on. No frame is stepped before the checks, so the new identifiers come from
    // the store and not from another fetch.
    world.restart();
    EXPECT_EQ(world.networks().video().game_id(), "remote-game");
    EXPECT_EQ(world.networks().main().app_id(), "remote-app");
}

TEST(RemoteFetchTest, AFailingServiceChangesNoStoreKeyAndTheNextStartUsesTheStoredValues) {
    test::LocalServer garbage;
    garbage.server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\x01\x02 not json", "application/json");
    });
    test::LocalServer oversized;
    oversized.server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        // Well-formed JSON, so its size alone must cause the refusal: 2,097,152 letters plus 12
        // characters around them make 2,097,164 bytes.
        res.set_content("{\"zarvo\":\"" + std::string(2 * 1024 * 1024, 'z') + "\"}", "application/json");
    });
    garbage.start();
    oversized.start();
    // Covers three kinds of failure: no connection, an answer that is not JSON, and an answer that
    // is too large. Each runs in a new world, so nothing stored by one reaches the next.
    for (const std::string& url : {test::unreachable_url(), garbage.url("/config"), oversized.url("/config")}) {
        SCOPED_TRACE(url);
        AdsWorld world(AdsConfig{.remote_config_url = url});
        int writes = 0;
        // Set after the world is built, so the writes of the first start are not counted and the
        // expected number is zero.
        world.prefs().set_write_listener([&](std::string_view, const auto*) { ++writes; });
        ASSERT_TRUE(world.frames_until([&] { return world.logged("Fetch encountered an error."); }));
        // Gives a refresh that comes a little late the chance to show up as a write.
        world.frames(3);
        EXPECT_TRUE(world.logged("Fetch failed for unknown reason "));
        EXPECT_FALSE(adInitialize::Instance->Status);
        EXPECT_EQ(writes, 0);
        world.prefs().set_write_listener({});
        world.restart();
        EXPECT_EQ(world.networks().video().game_id(), "zarvoid-id");
    }
}

TEST(RemoteFetchTest, TestModeActivatesAndSetsStatusButNeverWritesTheStore) {
    Service service(kServed);
    AdsWorld world(AdsConfig{.test_mode = true, .remote_config_url = service.url()});
    // Status stays raised in test mode because the refresh that would clear it does not run, so
    // this wait cannot miss it.
    ASSERT_TRUE(world.frames_until([&] { return adInitialize::Instance->Status.load(); }));
    world.frames(3);
    EXPECT_TRUE(adInitialize::Instance->Status);
    EXPECT_FALSE(world.prefs().has_key("zarvo"));
    EXPECT_EQ(world.prefs().get_string("MainMenu"), "true");
    // The client answers "false" while the store still says "true": the fetched values were
    // activated but not copied.
    EXPECT_EQ(world.engine().service<sdk::RemoteConfig>().get_string("MainMenu"), "false");
}

TEST(RemoteFetchTest, WithoutAServiceTheFetcherReportsTheMissingCoreAndFetchesNothing) {
    // An empty URL still places the fetcher on the ad object; leaving the option unset would omit
    // it, and there would be no instance to check.
    AdsWorld world(AdsConfig{.remote_config_url = ""});
    world.frames(3);
    EXPECT_TRUE(world.logged("Could not resolve all Firebase dependencies: Missing"));
    EXPECT_FALSE(world.logged("Fetching data..."));
    // Goes with the word "Missing" in the log line above; a working service gives 0.
    EXPECT_EQ(FireBaseConfig::_instance->dependencyStatus, 3);
}

TEST(RemoteFetchTest, AThrottledFetchLogsWhenThrottlingEnds) {
    test::LocalServer server;
    server.server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
        res.set_header("Retry-After", "30");
    });
    server.start();
    AdsWorld world(AdsConfig{.remote_config_url = server.url("/config")});
    // Matches only the beginning of the year, since the rest of the time depends on when the test
    // runs.
    ASSERT_TRUE(world.frames_until([&] { return world.log().contains("Fetch throttled until 20"); }));
    // Throttling has to be reported as its own case and not fall through to the general failure
    // message.
    EXPECT_FALSE(world.logged("Fetch failed for unknown reason "));
}

TEST(RemoteFetchTest, TheTestFetcherLogsItsValueAndCopiesNothing) {
    Service service(R"({"Native_GameWin": "false"})");
    // AdsWorld does this in its constructor; TestWorld is used directly here, so the component
    // types are registered by hand before one is created.
    app::register_all_types();
    test::TestWorld world(true);
    // The URL is set before the component exists, because the component begins its fetch as soon
    // as it runs.
    world.engine().service<sdk::RemoteConfig>().configure({.url = service.url()});
    const auto logged = [&](const std::string& text) {
        for (const engine::LogLine& line : world.log().lines())
            if (line.text == text) return true;
        return false;
    };
    engine::ObjectBuild build(world.engine());
    auto& tester = build.create("Tester").add_component<MyFireBaseRemoteConfig>();
    build.commit();
    world.frames(1);
    EXPECT_TRUE(logged("Remote config ready!"));
    EXPECT_TRUE(logged("Fetched Data: true"));  // read before the answer is back
    // Gives up after 5000 rounds of at least 1 ms each, so a fetch that never completes fails the
    // assertion below instead of hanging the test.
    for (int i = 0; i < 5000 && !logged("Fetch completed successfully!"); ++i) {
        world.frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(logged("Fetch completed successfully!"));
    while (world.engine().service<sdk::RemoteConfig>().busy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Called by hand to log the value once more. It now reads "false", where the first reading
    // gave "true", because the earlier answer has been activated in between.
    tester.FetchFireBase();
    EXPECT_TRUE(logged("Fetched Data: false"));  // the first fetch was activated
    // The value is known to the client alone; this fetcher leaves the store without the key.
    EXPECT_FALSE(world.engine().prefs().has_key("Native_GameWin"));
}

}  // namespace
