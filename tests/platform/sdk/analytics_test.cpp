// The analytics client: whole lines in the events file (also after a kill), the bounded
// queue, batch upload to the development service, and retries that the collector recognises.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/sdk.h"
#include "services/services_server.h"
#include "support/local_server.h"
#include "support/test_world.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Returns an empty list for a file that can't be opened. std::getline strips the newline and also
// returns an unterminated tail, so this can't tell whether the file ends in a newline.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string contents_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Waits up to 10 s for `done`.
template <class F>
bool eventually(F done) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    // Asks once more after the loop, so a condition that becomes true right at the deadline still
    // counts. `done` therefore runs at least twice and must be repeatable.
    return done();
}

// Tests call this several times for one world and rely on reaching the same client, for example
// configuring through one call and logging through the next.
sdk::Analytics& analytics_of(test::TestWorld& world) { return world.engine().service<sdk::Analytics>(); }

TEST(AnalyticsTest, EveryEventIsOneWholeLineWithItsIdTimeSessionAndUser) {
    test::TestWorld world;
    const std::string file = world.dir().file("events.jsonl");
    sdk::Analytics& analytics = analytics_of(world);
    analytics.configure({.file = file});
    analytics.set_user_id("USER");
    analytics.set_user_property(sdk::kSignUpMethodProperty, "Google");
    // The second name holds a raw newline and quotes, which must be escaped or the event would
    // span two lines. The third holds a byte that is not valid UTF-8, which a strict JSON encoder
    // would refuse.
    const std::vector<std::string> names{"GamePausePanel", "line\nbreak \"quoted\"", std::string("bad \xff byte")};
    for (const std::string& name : names) analytics.log_event(name);

    // No frame runs between logging and reading, so the lines must reach the file without help
    // from the main loop.
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 3u);
    std::set<std::string> ids;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Json event = Json::parse(lines[i]);
        ids.insert(event.at("id").get<std::string>());
        EXPECT_EQ(event.at("user_id"), "USER");
        EXPECT_EQ(event.at("user_properties").at(sdk::kSignUpMethodProperty), "Google");
        EXPECT_EQ(event.at("session"), Json::parse(lines[0]).at("session"));
        // The bound tells Unix time in seconds from a count since program start, which would be
        // far smaller.
        EXPECT_GT(event.at("time").get<double>(), 1.6e9);
    }
    // The set merges equal ids, so three entries mean that no id was used twice.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Json::parse(lines[1]).at("name"), names[1]);
    EXPECT_EQ(analytics.events(), names);
}

TEST(AnalyticsTest, ATornLastLineIsCutOffAtTheNextStartWithAWarning) {
    test::TestWorld world;
    const std::string file = world.dir().file("events.jsonl");
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the client opens the file. The unfinished third line is the 13 bytes the warning must
    // report.
    std::ofstream(file) << "{\"id\":\"a\",\"name\":\"one\"}\n{\"id\":\"b\",\"name\":\"two\"}\n{\"id\":\"c\",\"na";
    analytics_of(world).configure({.file = file});
    // Log lines reach the sinks when a frame runs, so the warning is looked up only after one.
    world.frames(1);
    EXPECT_TRUE(world.log().contains("ANALYTICS: skipped 1 torn line (13 bytes) at the end of " + file));
    analytics_of(world).log_event("three");
    const std::vector<std::string> lines = lines_of(file);
    ASSERT_EQ(lines.size(), 3u);
    // The count alone would not notice a fragment left in place: "three" would be glued to it and
    // the file would still have three lines. Parsing each line does notice.
    for (const std::string& line : lines) EXPECT_TRUE(Json::accept(line)) << line;
    EXPECT_EQ(Json::parse(lines[2]).at("name"), "three");
}

TEST(AnalyticsTest, AKilledWriterLeavesOnlyWholeLines) {
    test::TestWorld world;
    const std::string file = world.dir().file("events.jsonl");
    // The writer has to be a separate process, because SIGKILL can't be caught and gives it no
    // chance to flush or tidy up.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test::TestWorld writer;
        sdk::Analytics& analytics = analytics_of(writer);
        analytics.configure({.file = file});
        // Long lines of over 3000 bytes make it likelier that the kill lands in the middle of a
        // write.
        const std::string padding(3000, 'p');
        for (;;) analytics.log_event("event " + padding);
    }
    ASSERT_TRUE(eventually([&] { return lines_of(file).size() > 200; }));
    kill(child, SIGKILL);
    // Once the child is reaped nothing writes to the file any more, so the client below opens it
    // in its final state.
    waitpid(child, nullptr, 0);
    // Opening the file cuts off a torn tail if the kill left one; the checks below describe the
    // file after that step.
    analytics_of(world).configure({.file = file});
    const std::string text = contents_of(file);
    ASSERT_FALSE(text.empty());
    // Checked on the raw bytes because lines_of hides a missing final newline.
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : lines_of(file)) ASSERT_TRUE(Json::accept(line)) << line.substr(0, 80);
}

TEST(AnalyticsTest, AFullQueueDropsTheOldestAndCountsThem) {
    test::TestWorld world;
    sdk::Analytics& analytics = analytics_of(world);
    // The queue holds exactly one batch, the endpoint can't be reached and the interval is an
    // hour, so no upload succeeds and makes room while the loop logs.
    analytics.configure({.endpoint = test::unreachable_url(), .batch_size = 5, .max_queue = 5,
                         .max_attempts = 1, .flush_interval_seconds = 3600});
    for (int i = 0; i < 5 + 10; ++i) analytics.log_event("e" + std::to_string(i));
    world.frames(1);
    // 15 events go into a queue of 5, so e0 to e9 have to give way: 10 drops.
    EXPECT_EQ(analytics.dropped(), 10u);
    EXPECT_LE(analytics.pending_uploads(), 5u);
    EXPECT_TRUE(world.log().contains("dropped the oldest, 1 so far"));
    EXPECT_TRUE(world.log().contains("dropped the oldest, 10 so far"));
    // The first and the tenth drop are logged but the second is not, so a long outage doesn't fill
    // the log with one line per lost event. The words "so far" after the number keep "1" from
    // matching "10".
    EXPECT_FALSE(world.log().contains("dropped the oldest, 2 so far"));
}

/// The development service in this process, on a free port.
struct Collector {
    // The collector writes to received.jsonl, apart from the client's own events.jsonl, so a test
    // can share one directory and compare the two files.
    explicit Collector(const test::TempDir& dir)
        : server({.config_file = dir.file("config.json"), .events_file = dir.file("received.jsonl")}) {
        std::string error;
        // Port 0 lets the system choose a free port. Binding happens before the thread starts, so
        // url() has the real port as soon as the constructor returns.
        EXPECT_TRUE(server.bind(0, error)) << error;
        thread = std::thread([this] { server.run(); });
        while (!eventually([] { return true; })) {}
    }
    // stop() makes run() return, which lets the join finish. Destroying a thread that is still
    // joinable would end the whole test program.
    ~Collector() {
        server.stop();
        thread.join();
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/analytics"; }
    services::ServicesServer server;
    std::thread thread;
};

// Throws on a line that is not JSON or has no string id, which fails the test. Duplicates collapse
// in the set, so a test that cares about them has to count lines as well.
std::set<std::string> ids_in(const std::string& path) {
    std::set<std::string> ids;
    for (const std::string& line : lines_of(path)) ids.insert(Json::parse(line).at("id").get<std::string>());
    return ids;
}

TEST(AnalyticsTest, UploadsInBatchesThatTheCollectorKeeps) {
    test::TestWorld world;
    Collector collector(world.dir());
    sdk::Analytics& analytics = analytics_of(world);
    // 25 is not a multiple of 10, so at least one upload carries a partial batch; the short flush
    // interval keeps the wait for it short.
    analytics.configure({.file = world.dir().file("events.jsonl"), .endpoint = collector.url(), .batch_size = 10,
                         .flush_interval_seconds = 0.05});
    for (int i = 0; i < 25; ++i) analytics.log_event("e" + std::to_string(i));
    ASSERT_TRUE(eventually([&] { return analytics.uploaded() == 25; }));
    EXPECT_EQ(analytics.pending_uploads(), 0u);
    EXPECT_EQ(collector.server.counts().accepted, 25u);
    EXPECT_EQ(collector.server.counts().duplicates, 0u);
    // Equal sets show that each event written locally arrived under the same id.
    EXPECT_EQ(ids_in(world.dir().file("received.jsonl")), ids_in(world.dir().file("events.jsonl")));
}

/// Stands between the client and the collector and kills the first upload halfway: either
/// the request reaches the collector and its answer is lost, or only half the request gets
/// through. Later uploads pass.
class CuttingProxy {
public:
    // With AnswerLost the collector has stored the events but the client can't know it. With
    // HalfRequest the collector never sees a complete request. To the client both look like a
    // failed upload.
    enum class Cut { AnswerLost, HalfRequest };

    CuttingProxy(int upstream_port, Cut cut) : upstream_port_(upstream_port), cut_(cut) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so bind picks a free one and getsockname writes it back into
        // `address`. The socket already listens when the thread starts, so early connections wait
        // in the backlog.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listener down wakes the thread blocked in accept, which then fails and ends
    // serve(). Joining before that would wait forever.
    ~CuttingProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/analytics"; }
    // Atomic because the proxy's thread counts while the test's thread reads.
    std::atomic<int> connections{0};

private:
    // Reads one request and stops at its announced length. Waiting for the end of the stream would
    // hang, since the client keeps the connection open for its answer. If the peer closes early,
    // the bytes received so far are returned.
    static std::string read_request(int fd) {
        std::string data;
        char buffer[4096];
        std::size_t body_at = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return data;
            data.append(buffer, static_cast<std::size_t>(n));
            // Searches everything received so far, so a blank line split between two recv calls is
            // still found. Once it is found, the header is not parsed again.
            if (body_at == std::string::npos && (body_at = data.find("\r\n\r\n")) != std::string::npos) {
                body_at += 4;
                const std::size_t field = data.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", and std::stoul stops at the carriage
                // return after the digits. A request without the field counts as having no body.
                length = field == std::string::npos ? 0 : std::stoul(data.substr(field + 16));
            }
            // With a 180-byte head and a length of 512, the request is complete at 692 bytes.
            if (body_at != std::string::npos && data.size() >= body_at + length) return data;
        }
    }
    static void send_all(int fd, const std::string& data) {
        for (std::size_t done = 0; done < data.size();) {
            // send may accept only part of the data, hence the loop. MSG_NOSIGNAL turns a write to
            // a closed connection into an error return; otherwise SIGPIPE would kill the test
            // program.
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    /// Sends `request` on a connection of its own and, when `await_answer`, returns the answer.
    std::string forward(const std::string& request, bool await_answer = true) const {
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(upstream_port_));
        std::string answer;
        if (::connect(up, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            send_all(up, request);
            char buffer[4096];
            // Closes both directions, so the collector sees the stream end before the announced
            // length has arrived, and the read below returns nothing.
            if (!await_answer) ::shutdown(up, SHUT_RDWR);
            // The answer's length is not parsed; it ends when the collector closes the connection
            // or an error occurs.
            for (ssize_t n; (n = ::recv(up, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(up);
        return answer;
    }
    // Handles one connection at a time. For AnswerLost it waits for the collector's answer before
    // closing the client, so the batch is already stored when the retry is forwarded.
    void serve() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            // The increment returns the old count, so only the very first connection is cut.
            const bool first = connections++ == 0;
            const std::string request = read_request(client);
            if (!first) send_all(client, forward(request));
            else if (cut_ == Cut::AnswerLost) (void)forward(request);
            else (void)forward(request.substr(0, request.size() / 2), false);
            ::close(client);
        }
    }

    int upstream_port_;
    Cut cut_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(AnalyticsTest, AnUploadKilledHalfwayIsSentAgainWithTheSameIdsAndCountedOnce) {
    for (const auto cut : {CuttingProxy::Cut::AnswerLost, CuttingProxy::Cut::HalfRequest}) {
        SCOPED_TRACE(cut == CuttingProxy::Cut::AnswerLost ? "answer lost" : "half the request");
        test::TestWorld world;
        Collector collector(world.dir());
        // Declared after the collector and so destroyed before it: the proxy's thread has ended
        // before the collector stops.
        CuttingProxy proxy(collector.server.port(), cut);
        sdk::Analytics& analytics = analytics_of(world);
        analytics.configure({.file = world.dir().file("events.jsonl"), .endpoint = proxy.url(), .batch_size = 20,
                             .first_backoff_seconds = 0.01, .flush_interval_seconds = 0.05});
        for (int i = 0; i < 20; ++i) analytics.log_event("e" + std::to_string(i));
        ASSERT_TRUE(eventually([&] { return analytics.uploaded() == 20; }));
        // One connection for the cut upload and at least one for the retry.
        EXPECT_GE(proxy.connections, 2);
        const services::EventCounts counts = collector.server.counts();
        EXPECT_EQ(counts.accepted, 20u);
        // After a lost answer all 20 ids are already known, so the retry adds 20 duplicates. After
        // half a request nothing was stored, so the retry is the first delivery and adds none.
        EXPECT_EQ(counts.duplicates, cut == CuttingProxy::Cut::AnswerLost ? 20u : 0u);
        // Counts lines because ids_in would hide an event stored twice.
        EXPECT_EQ(lines_of(world.dir().file("received.jsonl")).size(), 20u);
        EXPECT_EQ(ids_in(world.dir().file("received.jsonl")), ids_in(world.dir().file("events.jsonl")));
    }
}

}  // namespace
