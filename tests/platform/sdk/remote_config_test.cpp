// The remote configuration client against a local HTTP server: values, defaults, caps,
// bad answers, timeouts, throttling, pending fetches and the cache.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/sdk.h"
#include "support/local_server.h"
#include "support/test_world.h"

namespace {

using namespace std::chrono_literals;
using sdk::FetchFailureReason;
using sdk::LastFetchStatus;
using sdk::TaskOutcome;

/// One fetch and the outcome its continuation saw.
struct FetchResult {
    // -1 means that the continuation has not run; wait() relies on real outcomes not being
    // negative. The value is shared, so a continuation that runs after this object is gone still
    // writes to live memory.
    std::shared_ptr<std::atomic<int>> outcome = std::make_shared<std::atomic<int>>(-1);

    // Captures a copy of the shared pointer and not `this`, so the FetchResult may be a local that
    // ends first.
    sdk::RemoteConfig::FetchContinuation continuation() const {
        return [o = outcome](TaskOutcome t) { *o = static_cast<int>(t); };
    }
    /// Waits (at most 10 s) for the continuation; nothing when it never ran.
    std::optional<TaskOutcome> wait() const {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (*outcome < 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        // A timeout gives nullopt, which equals no TaskOutcome, so a test comparing the result
        // fails instead of hanging.
        if (*outcome < 0) return std::nullopt;
        return static_cast<TaskOutcome>(outcome->load());
    }
};

// One client in a world of its own. `world` is declared last but is already built when the
// constructor's body calls client(), because members are initialised before the body runs.
struct ConfigWorld {
    explicit ConfigWorld(const std::string& url, double timeout = 5.0) {
        client().configure({.url = url, .timeout_seconds = timeout});
    }
    sdk::RemoteConfig& client() { return world.engine().service<sdk::RemoteConfig>(); }
    /// Fetches with a zero cache expiration and waits for the continuation.
    std::optional<TaskOutcome> fetch(double cache_expiration = 0.0) {
        FetchResult result;
        // With an expiration of zero no cached answer is fresh enough, so the service is asked
        // unless the client is throttled, busy with another fetch or has no URL.
        client().fetch(cache_expiration, result.continuation());
        const auto outcome = result.wait();
        world.frames(1);  // hands the worker's log lines to the sinks
        return outcome;
    }
    test::TestWorld world;
};

TEST(RemoteConfigTest, FetchedStringsReplaceDefaultsOnlyOnceActivatedAndKeepEveryByte) {
    const char raw[] = "nul \0 byte, \xc3\xa9, quote \" and newline \n";
    // The explicit length keeps the embedded zero byte; building from the pointer alone would stop
    // after "nul ". The 1 subtracted is the terminator the compiler adds to the literal.
    const std::string bytes(raw, sizeof raw - 1);
    // Exactly 65536 bytes, the largest value accepted. The refusal test below uses one byte more.
    const std::string at_cap(64 * 1024, 'v');
    test::LocalServer server;
    server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(nlohmann::json{{"MainMenu", "false"}, {"zarvo", bytes}, {"big", at_cap}}.dump(), "application/json");
    });
    server.start();
    ConfigWorld config(server.url("/config"));
    // "MainMenu" has both a default and a fetched value, "native" only a default, so the checks
    // below can tell replacing from falling back.
    config.client().set_defaults({{"MainMenu", "true"}, {"native", "native-default"}});
    bool available = false;
    config.client().check_dependencies([&](sdk::DependencyStatus s) { available = s == sdk::DependencyStatus::Available; });
    // Read straight after the call without waiting, so the callback has to run inside
    // check_dependencies.
    EXPECT_TRUE(available);

    EXPECT_EQ(config.fetch(), TaskOutcome::Completed);
    EXPECT_EQ(config.client().info().last_fetch_status, LastFetchStatus::Success);
    // The fetch has succeeded, yet the default still applies: fetched values wait until activate()
    // is called.
    EXPECT_EQ(config.client().get_string("MainMenu"), "true");
    EXPECT_TRUE(config.client().activate());
    // Nothing new was fetched since the first activation, so the second reports no change.
    EXPECT_FALSE(config.client().activate());
    EXPECT_EQ(config.client().get_string("MainMenu"), "false");
    EXPECT_EQ(config.client().get_string("zarvo"), bytes);
    EXPECT_EQ(config.client().get_string("big"), at_cap);
    EXPECT_EQ(config.client().get_string("native"), "native-default");
    // A key with neither a fetched value nor a default reads as an empty string.
    EXPECT_EQ(config.client().get_string("FbBanner"), "");
}

TEST(RemoteConfigTest, RefusedAnswersChangeNothingAndSayWhy) {
    // Each row pairs an answer with the text the log must contain. The first body is 6 + 1048576 +
    // 2 = 1048584 bytes, 8 over the limit. The rows with a bad "zarvo" also carry a valid
    // "MainMenu", which shows that one bad value discards the whole answer.
    const struct {
        const char* name;
        std::function<void(httplib::Response&)> answer;
        const char* logged;
    } cases[] = {
        {"over 1 MiB", [](httplib::Response& r) { r.set_content("{\"a\":\"" + std::string(1024 * 1024, 'x') + "\"}", "application/json"); },
         "answer larger than 1048576 bytes refused; nothing stored"},
        {"a value over 64 KiB", [](httplib::Response& r) { r.set_content(nlohmann::json{{"MainMenu", "x"}, {"zarvo", std::string(64 * 1024 + 1, 'z')}}.dump(), "application/json"); },
         "the value of \"zarvo\" is 65537 bytes, over 65536; nothing stored"},
        {"not JSON", [](httplib::Response& r) { r.set_content("<html>gateway</html>", "text/html"); }, "the answer is not JSON"},
        {"an array", [](httplib::Response& r) { r.set_content("[\"MainMenu\"]", "application/json"); }, "the answer is not a JSON object"},
        {"a number value", [](httplib::Response& r) { r.set_content("{\"MainMenu\":\"x\",\"zarvo\":5}", "application/json"); },
         "the value of \"zarvo\" is not a string"},
        {"a server error", [](httplib::Response& r) { r.status = 500; }, "HTTP 500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Server and client are built anew for each row, so no status, cached value or log line
        // carries over from the row before.
        test::LocalServer server;
        server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) { c.answer(res); });
        server.start();
        ConfigWorld config(server.url("/config"));
        config.client().set_defaults({{"MainMenu", "true"}});
        EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
        EXPECT_EQ(config.client().info().last_fetch_status, LastFetchStatus::Failure);
        EXPECT_EQ(config.client().info().last_fetch_failure_reason, FetchFailureReason::Error);
        // Nothing was stored, so there is nothing to activate and the default below stays in
        // force.
        EXPECT_FALSE(config.client().activate());
        EXPECT_EQ(config.client().get_string("MainMenu"), "true");
        EXPECT_TRUE(config.world.log().contains(c.logged));
    }
}

TEST(RemoteConfigTest, UnreachableOrStalledServiceFailsWithinItsTimeout) {
    {
        ConfigWorld config(test::unreachable_url());
        EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
        EXPECT_EQ(config.client().info().last_fetch_failure_reason, FetchFailureReason::Error);
    }
    test::LocalServer server;
    server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer far longer than the client's limit of 0.3 s, so the client has to give
        // up by itself.
        server.wait_released(3s);
        res.set_content("{}", "application/json");
    });
    server.start();
    ConfigWorld config(server.url("/config"), 0.3);
    EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
    EXPECT_TRUE(config.world.log().contains("timed out after 0.3 s"));
    EXPECT_EQ(config.client().settings().url, server.url("/config"));
    // Pins the default limit, which a caller gets when it sets only the URL.
    EXPECT_EQ(sdk::RemoteConfigSettings{}.timeout_seconds, 5.0);
}

TEST(RemoteConfigTest, ThrottledServiceIsNotAskedAgainUntilThrottlingEnds) {
    // Atomic because the handler runs on a thread of the server while the test reads the count.
    std::atomic<int> requests = 0;
    test::LocalServer server;
    server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        res.status = 429;
        // The header gives seconds from now, while throttled_end_time is an absolute time, so the
        // client has to add its own clock.
        res.set_header("Retry-After", "120");
    });
    server.start();
    ConfigWorld config(server.url("/config"));
    const double before = static_cast<double>(std::time(nullptr));
    EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
    const sdk::ConfigInfo info = config.client().info();
    EXPECT_EQ(info.last_fetch_failure_reason, FetchFailureReason::Throttled);
    // std::time drops fractions and the request itself takes a while, so the end is compared with
    // a tolerance of 5 s.
    EXPECT_NEAR(info.throttled_end_time, before + 120.0, 5.0);
    EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
    EXPECT_EQ(config.client().info().last_fetch_failure_reason, FetchFailureReason::Throttled);
    // The second fetch also had an expiration of zero, yet it was refused without a request:
    // throttling comes before the cache rule.
    EXPECT_EQ(requests, 1);
}

TEST(RemoteConfigTest, FetchWhileOneIsInFlightReportsPendingAndCacheSkipsTheService) {
    std::atomic<int> requests = 0;
    test::LocalServer server;
    server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        // Only the first request is held back; later ones are answered at once. The 5 s limit
        // keeps a failing test from blocking the server for good.
        if (++requests == 1) server.wait_released(5s);
        res.set_content("{\"MainMenu\":\"false\"}", "application/json");
    });
    server.start();
    ConfigWorld config(server.url("/config"));
    FetchResult first;
    config.client().fetch(0.0, first.continuation());
    // This fetch finds the first one still running. Its continuation completes without waiting for
    // the service, and only the status tells that no result is there yet.
    EXPECT_EQ(config.fetch(), TaskOutcome::Completed);
    // Has to be read before the release below, after which the first fetch may finish at any
    // moment and change the status.
    EXPECT_EQ(config.client().info().last_fetch_status, LastFetchStatus::Pending);
    server.released = true;
    EXPECT_EQ(first.wait(), TaskOutcome::Completed);
    EXPECT_EQ(config.client().info().last_fetch_status, LastFetchStatus::Success);

    EXPECT_EQ(config.fetch(3600.0), TaskOutcome::Completed);
    // Still one request: neither the fetch made while another was running nor the one satisfied by
    // the fresh cache reached the service.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(config.fetch(0.0), TaskOutcome::Completed);
    EXPECT_EQ(requests, 2);
}

TEST(RemoteConfigTest, WithoutAUrlTheCoreIsUnavailableAtOnce) {
    ConfigWorld config("");
    // An empty optional would mean that the callback had not run. Asserting it directly after the
    // call demands an answer at once, and guards the dereferences below.
    std::optional<sdk::DependencyStatus> status;
    config.client().check_dependencies([&](sdk::DependencyStatus s) { status = s; });
    ASSERT_TRUE(status);
    EXPECT_NE(*status, sdk::DependencyStatus::Available);
    EXPECT_STREQ(sdk::dependency_status_name(*status), "Missing");
    EXPECT_EQ(config.fetch(), TaskOutcome::Faulted);
    // Invalid sets a client without a URL apart from a failed request, which reports Error.
    EXPECT_EQ(config.client().info().last_fetch_failure_reason, FetchFailureReason::Invalid);
}

TEST(RemoteConfigTest, DroppedContinuationNeverRuns) {
    test::LocalServer server;
    server.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
        server.wait_released(5s);
        res.set_content("{}", "application/json");
    });
    server.start();
    ConfigWorld config(server.url("/config"));
    FetchResult result;
    config.client().fetch(0.0, result.continuation());
    // The server still holds the answer here, so the continuation is dropped before the fetch can
    // succeed. Releasing first would let it run.
    config.client().drop_continuations();
    server.released = true;
    while (config.client().busy()) std::this_thread::sleep_for(1ms);
    // Checked only once the client is no longer busy, so that a continuation run at the end of the
    // fetch would have been noticed.
    EXPECT_EQ(*result.outcome, -1);
}

}  // namespace
