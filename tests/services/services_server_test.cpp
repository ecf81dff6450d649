// The development service: the configuration document, the analytics collector with its
// duplicate check (also across restarts), pictures by safe names only, and the executable.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "services/services_server.h"
#include "support/test_world.h"

namespace {

using Json = nlohmann::json;

/// The service in this process on a free port of 127.0.0.1.
struct Running {
    // Binding comes before the thread starts, so port() is valid for the first request.
    explicit Running(services::ServerConfig config) : server(std::move(config)) {
        std::string error;
        EXPECT_TRUE(server.bind(0, error)) << error;
        thread = std::thread([this] { server.run(); });
    }
    // The thread uses `server`, so it must have ended before the members are destroyed.
    ~Running() {
        server.stop();
        thread.join();
    }
    services::ServicesServer server;
    std::thread thread;
    httplib::Result get(const std::string& path) { return connect().Get(path); }
    httplib::Result post(const std::string& body) { return connect().Post("/analytics", body, "application/x-ndjson"); }
    // Each request gets a client of its own, so no connection is shared between requests. A Result
    // is false only when no answer came; an HTTP error such as 404 is still a Result, which is why
    // tests assert it before reading the status.
    httplib::Client connect() {
        httplib::Client c("127.0.0.1", server.port());
        c.set_connection_timeout(2);
        return c;
    }
};

// Gives the same paths for the same directory, which lets a restarted service find the events its
// predecessor stored.
services::ServerConfig config_in(const test::TempDir& dir) {
    return {.config_file = dir.file("config.json"), .images_dir = dir.file("images"), .events_file = dir.file("events.jsonl")};
}

TEST(ServicesServerTest, ServesTheConfigurationAsTheFileHoldsItNow) {
    test::TempDir dir;
    std::ofstream(dir.file("config.json")) << R"({"zarvo": "one"})";
    Running running(config_in(dir));
    auto first = running.get("/config");
    ASSERT_TRUE(first);
    EXPECT_EQ(Json::parse(first->body).at("zarvo"), "one");
    // Rewritten while the service runs: the next request has to show the new text, so a copy read
    // at start would not do.
    std::ofstream(dir.file("config.json")) << R"({"zarvo": "two"})";
    EXPECT_EQ(Json::parse(running.get("/config")->body).at("zarvo"), "two");
    std::remove(dir.file("config.json").c_str());
    // With the file gone the service reports an error and does not fall back on the last text it
    // served.
    EXPECT_EQ(running.get("/config")->status, 500);
}

TEST(ServicesServerTest, DropsEventsItHasSeenAlsoAfterARestartAndRejectsLinesWithoutAnId) {
    test::TempDir dir;
    // Two valid events, one line that is not JSON and one without an id: 2 accepted and 2
    // rejected. The bad lines don't spoil the good ones.
    const std::string batch = "{\"id\":\"a\",\"name\":\"x\"}\n{\"id\":\"b\",\"name\":\"y\"}\nnot json\n{\"name\":\"no id\"}\n";
    {
        // The inner scope stops this service before the next one opens the same events file.
        Running running(config_in(dir));
        auto answer = running.post(batch);
        ASSERT_TRUE(answer);
        EXPECT_EQ(Json::parse(answer->body), (Json{{"accepted", 2}, {"duplicates", 0}, {"rejected", 2}}));
        EXPECT_EQ(Json::parse(running.post(batch)->body).at("duplicates"), 2);
    }
    Running restarted(config_in(dir));
    // "b" can be known only from the file, because the process state of the first service is gone;
    // "c" is new.
    EXPECT_EQ(Json::parse(restarted.post("{\"id\":\"b\"}\n{\"id\":\"c\"}\n")->body),
              (Json{{"accepted", 1}, {"duplicates", 1}, {"rejected", 0}}));
    const Json stats = Json::parse(restarted.get("/analytics/stats")->body);
    EXPECT_EQ(stats.at("stored"), 3);
    // stored covers a, b and c from both runs, but duplicates starts again with the service: the 2
    // from the first run are not included.
    EXPECT_EQ(stats.at("duplicates"), 1);
}

TEST(ServicesServerTest, ServesPicturesByPlainNamesOnly) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("images"));
    std::ofstream(dir.file("images/banner.png")) << "PNG";
    std::ofstream(dir.file("secret.txt")) << "secret";
    Running running(config_in(dir));
    auto picture = running.get("/images/banner.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
    // An encoded slash, a hidden name, a missing picture and a plain parent path all get the same
    // 404.
    for (const char* path : {"/images/..%2Fsecret.txt", "/images/.hidden", "/images/missing.png", "/images/../secret.txt"}) {
        SCOPED_TRACE(path);
        auto refused = running.get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404);
        EXPECT_EQ(refused->body.find("secret"), std::string::npos);
    }
}

TEST(ServicesServerTest, TheExecutableListensOnLoopbackAndStopsOnSigterm) {
    test::TempDir dir;
    std::ofstream(dir.file("config.json")) << R"({"MainMenu": "false"})";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        execl(DINOHUNT_SERVICES_BINARY, DINOHUNT_SERVICES_BINARY, "--config", dir.file("config.json").c_str(), "--port",
              "0", "--events", dir.file("events.jsonl").c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers copied from the test program;
        // the pipe then closes and the banner check fails on an empty string.
        _exit(127);
    }
    // While the parent kept its write end open, the read loop would never see the end of the pipe
    // if the child died early.
    close(out[1]);
    std::string banner;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') banner += c;
    close(out[0]);
    const std::string prefix = "dinohunt-services: listening on http://127.0.0.1:";
    // rfind from position 0 can match only at the very start, so this tests for a prefix. What
    // follows it is the port the system chose for "0".
    ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
    httplib::Client client("127.0.0.1", std::stoi(banner.substr(prefix.size())));
    auto answer = client.Get("/config");
    ASSERT_TRUE(answer);
    EXPECT_EQ(Json::parse(answer->body).at("MainMenu"), "false");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // A process ended by the default action of SIGTERM would count as signalled, not exited, so
    // this shows that the service handles the signal and returns by itself.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
