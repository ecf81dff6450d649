/*
 * Checks link opening, picture downloads, sharing, quitting and game sign-in through a real engine
 * held in a test world. Link tests either hand in a launcher that records its arguments or start
 * real scripts found through a temporary PATH. Download tests run an HTTP server on the loopback
 * address in its own threads and step engine frames until the results arrive. Many of the checks
 * read the world's log, so the wording of those messages is part of what is tested. World, server
 * and PATH are set up anew for each test that uses them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The server below must see httplib.h with the flags the library was built with.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#error "web_test.cpp needs the cpp-httplib compile flags: link the tests with PkgConfig::HTTPLIB"
#endif
#include <httplib.h>
#include <stb_image_write.h>

#include "platform/engine/system/system.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using namespace std::chrono_literals;
using engine::ImageDownload;
using engine::LaunchResult;

// ---- opening links ----------------------------------------------------------------------

struct RecordingLauncher {
    // One entry per launch, each holding the full argument list with the program name first.
    std::vector<std::vector<std::string>> calls;
    LaunchResult answer = LaunchResult::Started;
    // The returned function captures this, so the recorder must outlive every use of it. Since
    // answer is read at call time, a test may still change it after handing the launcher over.
    engine::ProcessLauncher launcher() {
        return [this](const std::vector<std::string>& argv) {
            calls.push_back(argv);
            return answer;
        };
    }
};

// Looks inside single log entries: a newline copied unescaped from a link would let that link
// forge a log line of its own.
bool any_line_has_raw_newline(const engine::CaptureSink& log) {
    for (const auto& line : log.lines())
        if (line.text.find('\n') != std::string::npos) return true;
    return false;
}

// Each link must be turned down before the launcher is reached, so calls stays empty. Control
// characters have to be escaped in the log: a newline appears as a backslash and n, and byte 0x7f
// as \x7F. A leading space or an empty host is enough for refusal.
TEST(OpenUrl, RefusesAnythingButAPlainWebLinkAndNamesIt) {
    const struct {
        std::string url;
        std::string shown;  // as the log line must name it
    } cases[] = {
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"https://example.com/\nX-Injected: 1", "https://example.com/\\nX-Injected: 1"},
        {"https://example.com/\x7f", "https://example.com/\\x7F"},
        {"ftp://example.com/file", "ftp://example.com/file"},
        {" https://example.com/", " https://example.com/"},
        {"https:///path-without-host", "https:///path-without-host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        test::TestWorld world;
        RecordingLauncher rec;
        EXPECT_FALSE(engine::open_url(c.url, world.engine().log(), rec.launcher()));
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_TRUE(world.log().contains("WEB: refused to open \"" + c.shown + "\""));
        EXPECT_FALSE(any_line_has_raw_newline(world.log()));
    }
}

// The first link is full of spaces, quotes and shell syntax, yet must arrive as the single second
// element of a two-element argument list. The second shows that the scheme is matched in any
// letter case and that the link is passed on with its case unchanged.
TEST(OpenUrl, HandsTheUrlIntactAsOneArgument) {
    for (const std::string url : {"https://example.com/a b;rm -rf ~ 'q' \"dq\" $(id)&x=`y`|z",
                                  "HTTP://Example.COM/Store?id=42#reviews"}) {
        SCOPED_TRACE(url);
        test::TestWorld world;
        RecordingLauncher rec;
        EXPECT_TRUE(engine::open_url(url, world.engine().log(), rec.launcher()));
        ASSERT_EQ(rec.calls.size(), 1u);
        EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", url}));
    }
}

// The cap is inclusive: a link of exactly kMaxUrlLength characters opens, and one character more
// is refused.
TEST(OpenUrl, RefusesLinksLongerThanTheCap) {
    const std::string head = "https://example.com/?q=";
    for (const std::size_t length : {engine::kMaxUrlLength, engine::kMaxUrlLength + 1, std::size_t{3'000'000}}) {
        SCOPED_TRACE(length);
        test::TestWorld world;
        RecordingLauncher rec;
        // The padding is shortened by the length of head, so the whole link, not just its tail,
        // has the wanted length.
        const std::string url = head + std::string(length - head.size(), 'a');
        const bool fits = length <= engine::kMaxUrlLength;
        EXPECT_EQ(engine::open_url(url, world.engine().log(), rec.launcher()), fits);
        EXPECT_EQ(rec.calls.size(), fits ? 1u : 0u);
        EXPECT_EQ(world.log().contains("WEB: refused to open \"" + head), !fits);
        // The refusal must state the full length of the link, for example "(3000000 characters)"
        // in the last round.
        if (!fits) {
            EXPECT_TRUE(world.log().contains("(" + std::to_string(length) + " characters)"));
        }
    }
}

// A launcher that answers Failed must turn into a false result and a log line, after a single
// attempt.
TEST(OpenUrl, SystemServicesUsesItsLauncherAndReportsAFailedStart) {
    test::TestWorld world;
    auto& services = world.engine().service<engine::SystemServices>();
    RecordingLauncher rec;
    rec.answer = LaunchResult::Failed;
    services.set_launcher(rec.launcher());
    EXPECT_FALSE(services.open_url("https://example.com/privacy"));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_TRUE(world.log().contains("WEB: cannot open \"https://example.com/privacy\": starting xdg-open failed"));
}

/// Points PATH at a directory of our own for one test.
class SpawnTest : public ::testing::Test {
protected:
    // PATH is replaced, not extended, so the only programs a lookup can find are those a test
    // writes into dir. The old value is copied first, because setenv may invalidate the pointer
    // that getenv returned.
    SpawnTest() {
        if (const char* p = std::getenv("PATH")) saved_path_ = p;
        ::setenv("PATH", dir.path().c_str(), 1);
    }
    ~SpawnTest() override {
        if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    test::TempDir dir;

private:
    // Empty when PATH was not set at all, in which case the destructor removes the variable
    // instead of setting it to an empty string.
    std::optional<std::string> saved_path_;
};

TEST_F(SpawnTest, RunsTheProgramWithoutAShellAndLeavesNoZombie) {
    // A stand-in opener that writes its argument count and first argument to a file.
    const std::string out = dir.file("args.txt");
    const std::string script = dir.file("xdg-open");
    {
        // The inner scope closes the stream before the script is started, so its text is fully
        // written and the file is no longer open for writing, which would make the exec fail.
        std::ofstream s(script);
        // The script sets its own PATH because the inherited one holds only the temporary
        // directory, where mv would not be found. It writes to a .tmp file and renames it, so the
        // polling loop below never sees a half-written args.txt.
        s << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$#\" \"$1\" > '" << out << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
    }
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const std::string url = "https://example.com/a b;touch pwned 'q' \"$(id)\"";

    ASSERT_EQ(engine::spawn_detached({"xdg-open", url}), LaunchResult::Started);

    // The opener runs detached and cannot be waited for, so its output file is the only sign that
    // it has finished.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!std::ifstream(out) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);
    std::stringstream got;
    got << std::ifstream(out).rdbuf();
    // An argument count of 1 followed by the unchanged link shows that nothing split or expanded
    // it on the way.
    EXPECT_EQ(got.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::ifstream(dir.file("pwned")));
    // The intermediate was reaped and the opener is not our child: nothing left to wait for.
    errno = 0;
    // With WNOHANG, waitpid gives 0 while a child still runs and a process id for a zombie. Only
    // -1 with ECHILD means that this process has no children left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(SpawnTest, AnExecThatFailsIsReportedAsAFailedStart) {
    const std::string script = dir.file("xdg-open");
    // The temporary stream is closed at the end of the statement, so the script is complete before
    // it is run.
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // One argument may hold at most 128 KiB: the kernel refuses the exec.
    EXPECT_EQ(engine::spawn_detached({"xdg-open", std::string(200'000, 'a')}), LaunchResult::Failed);
    // A script the kernel cannot run at all.
    const std::string bad = dir.file("broken-opener");
    // The file is executable but has neither a binary header nor a #! line. A launch that fell
    // back to a shell, as execvp does, would report Started here.
    std::ofstream(bad) << "not a program";
    ASSERT_EQ(::chmod(bad.c_str(), 0755), 0);
    EXPECT_EQ(engine::spawn_detached({"broken-opener"}), LaunchResult::Failed);
    // The same script with a short argument does start, which pins the first failure on the
    // argument's length and not on the script.
    EXPECT_EQ(engine::spawn_detached({"xdg-open", "https://example.com/"}), LaunchResult::Started);
}

// Nothing is written into dir, so the lookup finds no xdg-open. NotFound is kept apart from Failed
// and has a log message of its own. Here open_url is called without a launcher, so its default one
// is exercised.
TEST_F(SpawnTest, AMissingOpenerIsAWarningAndFalse) {
    EXPECT_EQ(engine::spawn_detached({"xdg-open", "https://example.com/"}), LaunchResult::NotFound);
    test::TestWorld world;
    EXPECT_FALSE(engine::open_url("https://example.com/", world.engine().log()));
    EXPECT_TRUE(world.log().contains("WEB: cannot open \"https://example.com/\": xdg-open is not installed"));
}

// ---- downloading pictures ---------------------------------------------------------------

std::string encode_png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string png;
    // The encoder hands over its output through the callback, which appends it to the string
    // passed as context. Pixels are four bytes each and rows are tightly packed, so the stride is
    // width * 4, or 8 bytes for a picture two pixels wide.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

/// An HTTP server on 127.0.0.1 with the answers the downloads below need.
class LocalServer {
public:
    LocalServer() {
        // One opaque red pixel and one blue pixel with alpha 128. As they differ, swapped pixels,
        // swapped channels or a lost alpha would show up in the download test.
        png_ = encode_png(2, 1, {255, 0, 0, 255, 0, 0, 255, 128});
        server_.Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(png_, "image/png");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pic.png"); });
        // Redirects to itself, so only the client's limit on redirects can end the request.
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        server_.Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>no picture here</html>", "text/html");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4096, 'x'), "image/png");
        });
        // No declared length and no end: only a cap applied while receiving can stop it.
        server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again and again for more data. Returning false ends the
            // response, which happens when the server is stopping or when the client has hung up
            // and the write fails.
            res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
                const std::string chunk(16 * 1024, 'x');
                return !stopping_ && sink.write(chunk.data(), chunk.size());
            });
        });
        // Answers only after a long while, or when the server stops.
        server_.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a test can tell that a request has arrived and is still
            // unanswered.
            ++silent_requests;
            // Waits up to 500 times 10 ms, about 5 s, which is far beyond the 0.3 s timeout used
            // below. Checking stopping_ in each round lets shutdown cut the wait short.
            for (int i = 0; i < 500 && !stopping_; ++i) std::this_thread::sleep_for(10ms);
            res.set_content(png_, "image/png");
        });
        // The system picks a free port. Binding here and not in the thread means that port_ is
        // known before url() can be called.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] {
            // The server writes to clients that hang up on purpose; without this the process
            // would get SIGPIPE. The pool threads inherit the mask.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            server_.listen_after_bind();
        });
        // A stop before the server runs is lost, and its thread would then wait for clients
        // forever: a test that ends at once must find it running.
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!server_.is_running() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    }
    // The flag is set first so that handlers still busy with /silent or /endless return soon. The
    // join must come before the members are destroyed, since the handlers use them and a
    // std::thread destroyed while joinable terminates the process.
    ~LocalServer() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Atomic because handlers raise it on server threads while the test thread reads it.
    std::atomic<int> silent_requests{0};

private:
    httplib::Server server_;
    std::string png_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// Steps frames until `ready` holds; the wall-clock bound only keeps a broken build from
/// hanging the suite.
template <class F>
bool step_until(test::TestWorld& world, F ready) {
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!ready() && std::chrono::steady_clock::now() < give_up) {
        // Results are taken up as frames run, so waiting without stepping would not be enough. The
        // short sleep gives the download threads time to work.
        world.frames(1);
        std::this_thread::sleep_for(1ms);
    }
    world.frames(1);  // lets the service join the worker and log
    // Asked afresh after the last frame, so running out of time gives false.
    return ready();
}

/// A menu's house ad: downloads its picture in a routine and shows it.
class HouseAd : public engine::Behaviour {
public:
    std::shared_ptr<engine::Sprite> shown;
    std::shared_ptr<ImageDownload> download;

    // The link is taken by value because a coroutine keeps its parameters across suspension. The
    // callers pass a temporary string, and a reference to it would dangle once the routine resumed
    // on a later frame.
    engine::Routine Show(std::string url) {
        download = engine().service<engine::Web>().download_image(url);
        // Named, not a temporary: GCC 12 destroys a closure temporary inside co_await twice.
        auto finished = [d = download] { return d->done(); };
        co_await engine::wait_until(finished);
        shown = download->sprite();
    }
};

class DownloadTest : public ::testing::Test {
protected:
    // The order of these members matters: web is taken from world, so world must exist first, and
    // since destruction runs in reverse, the engine is gone before the server shuts down.
    LocalServer server;
    test::TestWorld world;
    engine::Web& web = world.engine().service<engine::Web>();
};

TEST_F(DownloadTest, RoutinesWaitForThePicturesAndShowThem) {
    auto& direct = world.engine().create_object("AdA").add_component<HouseAd>();
    auto& redirected = world.engine().create_object("AdB").add_component<HouseAd>();
    direct.start_routine(direct.Show(server.url("/pic.png")));
    redirected.start_routine(redirected.Show(server.url("/redirect")));
    EXPECT_FALSE(direct.shown) << "the download must not finish inside the call";

    ASSERT_TRUE(step_until(world, [&] { return direct.shown && redirected.shown; }));
    for (HouseAd* ad : {&direct, &redirected}) {
        SCOPED_TRACE(ad->download->url());
        EXPECT_TRUE(ad->download->ok()) << ad->download->error();
        // The redirected download also reports 200: the status is that of the final answer, not of
        // the redirect.
        EXPECT_EQ(ad->download->status(), 200);
        const auto texture = ad->download->texture();
        ASSERT_TRUE(texture);
        EXPECT_EQ(ad->shown->texture, texture);
        EXPECT_EQ(ad->shown->rect, engine::vec4(0.0f, 0.0f, 2.0f, 1.0f));
        ASSERT_EQ(texture->width(), 2);
        ASSERT_EQ(texture->height(), 1);
        EXPECT_EQ(texture->pixel(0, 0), (engine::Color{1.0f, 0.0f, 0.0f, 1.0f}));
        // Alpha 128 becomes 128 / 255, about 0.502, while blue stays at 1.0, so colours are not
        // multiplied by alpha.
        EXPECT_EQ(texture->pixel(1, 0), (engine::Color{0.0f, 0.0f, 1.0f, 128 / 255.0f}));
    }
    EXPECT_EQ(web.pending(), 0u);
    // A successful download leaves no line with the WEB: prefix in the log.
    EXPECT_FALSE(world.log().contains("WEB:"));
}

// The status tells how far a request got: 0 when no answer came in time, 200 when the answer began
// but its body was too large or not a picture, and 302 when the redirects ran out.
TEST_F(DownloadTest, FailuresSayWhy) {
    const struct {
        std::string path;
        double timeout;
        std::size_t max_bytes;
        int status;
        std::string error;
    } cases[] = {
        {"/missing", 10.0, engine::Web::kDefaultMaxBytes, 404, "HTTP 404 from \"" + server.url("/missing") + "\""},
        {"/big", 10.0, 1000, 200, "larger than 1000 bytes"},
        {"/endless", 10.0, 65536, 200, "larger than 65536 bytes"},
        {"/garbage", 10.0, engine::Web::kDefaultMaxBytes, 200, "not an image: "},
        {"/loop", 10.0, engine::Web::kDefaultMaxBytes, 302, "more than 5 redirects"},
        {"/silent", 0.3, engine::Web::kDefaultMaxBytes, 0, "timed out after 0.3 s"},
    };
    std::vector<std::shared_ptr<ImageDownload>> downloads;
    // All requests are started before any is waited for, so they are pending together. Downloads
    // are stored in the order of the table, which lets the loop below pair them by index.
    for (const auto& c : cases) downloads.push_back(web.download_image(server.url(c.path), c.timeout, c.max_bytes));
    ASSERT_TRUE(step_until(world, [&] {
        for (const auto& d : downloads)
            if (!d->done()) return false;
        return true;
    }));
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        const auto& c = cases[i];
        const auto& d = downloads[i];
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(d->ok());
        EXPECT_EQ(d->status(), c.status);
        // Searched for as a part, because some messages go on after the expected text, such as the
        // one for /garbage.
        EXPECT_NE(d->error().find(c.error), std::string::npos) << d->error();
        EXPECT_FALSE(d->texture());
        EXPECT_FALSE(d->sprite());
        EXPECT_TRUE(world.log().contains("WEB: cannot download image \"" + server.url(c.path) + "\": " + d->error()));
    }
    // Index 3 is the /garbage row, so this number must follow any change to the order of the
    // table.
    EXPECT_NE(downloads[3]->error().find("text/html"), std::string::npos) << "names what came instead";
}

TEST_F(DownloadTest, UnreachableAndUnsupportedLinksFail) {
    // A bound socket that never listens: connecting to it is refused, and no one else can
    // take the port meanwhile.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The port was left at zero for the bind, so the system chose one, and it has to be read back
    // before the link can be built.
    ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    const auto unreachable = web.download_image(closed + "/pic.png");
    const auto unsupported = web.download_image("ftp://127.0.0.1/pic.png");
    // Checked before any frame is stepped: a scheme that is not supported is settled within the
    // call itself.
    EXPECT_TRUE(unsupported->done()) << "refused without a request";
    EXPECT_NE(unsupported->error().find("unsupported URL scheme"), std::string::npos) << unsupported->error();
    EXPECT_EQ(unsupported->status(), 0);

    // The socket may be closed only after this wait, as it is what keeps the port reserved.
    ASSERT_TRUE(step_until(world, [&] { return unreachable->done(); }));
    ::close(sock);
    EXPECT_FALSE(unreachable->ok());
    EXPECT_EQ(unreachable->status(), 0);
    EXPECT_EQ(unreachable->error(), "cannot connect to " + closed);
    EXPECT_TRUE(world.log().contains("WEB: cannot download image \"ftp://127.0.0.1/pic.png\""));
}

// Does not use the fixture, because the world has to be destroyed in the middle of the test while
// the server and the download handle live on.
TEST(DownloadShutdown, TheEngineStopsAndJoinsARequestInFlight) {
    LocalServer server;
    auto world = std::make_unique<test::TestWorld>();
    const auto d = world->engine().service<engine::Web>().download_image(server.url("/silent"));
    // Waits until the server has the request, so that the engine is shut down during a transfer
    // and not before it began.
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (server.silent_requests == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(server.silent_requests, 1);
    // Destroys the engine while /silent is still holding back its answer. The handle d is shared,
    // so the outcome can be read afterwards.
    world.reset();
    ASSERT_TRUE(d->done()) << "the worker was joined";
    EXPECT_NE(d->error().find("stopped"), std::string::npos) << d->error();
}

// ---- quit, share, game services -----------------------------------------------------------

TEST(SystemServices, QuitAndShare) {
    test::TestWorld world;
    auto& services = world.engine().service<engine::SystemServices>();
    services.share("Dino Hunt", "https://example.com/store");
    EXPECT_EQ(services.last_shared(), "Dino Hunt https://example.com/store");
    EXPECT_TRUE(world.log().contains("SHARE: Dino Hunt https://example.com/store"));

    std::string clipboard;
    // The hook receives the same text that last_shared() and the log show: title and link joined
    // by one space.
    services.set_clipboard_hook([&](const std::string& text) { clipboard = text; });
    services.share("Again", "https://example.com/");
    EXPECT_EQ(clipboard, "Again https://example.com/");

    EXPECT_FALSE(world.engine().quit_requested());
    // Quitting only raises a request that can be read from the engine, so the test carries on
    // after the call.
    services.quit();
    EXPECT_TRUE(world.engine().quit_requested());
}

/// The loading scene's sign-in at start.
class SignsIn : public engine::Behaviour {
public:
    std::vector<engine::SignInResult> results;
    void start() override {
        engine().service<engine::SystemServices>().sign_in_game_services(
            [this](const engine::SignInResult& r) { results.push_back(r); });
    }
};

// The object's start() asks during the first frame and the answer arrives in the second. Without
// configure_game_services(true) the callback still runs, with ok false and the error "not
// available".
TEST(SystemServices, SignInCompletesOnALaterFrame) {
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available);
        test::TestWorld world;
        auto& services = world.engine().service<engine::SystemServices>();
        if (available) services.configure_game_services(true);
        auto& loader = world.engine().create_object("Loading").add_component<SignsIn>();
        world.frames(1);
        EXPECT_TRUE(loader.results.empty()) << "not in the frame that asked";
        EXPECT_FALSE(services.is_signed_in());
        world.frames(1);
        ASSERT_EQ(loader.results.size(), 1u);
        EXPECT_EQ(loader.results[0].ok, available);
        EXPECT_EQ(loader.results[0].error, available ? "" : "not available");
        EXPECT_EQ(services.is_signed_in(), available);
        // Three further frames would expose a callback that is kept and called again.
        world.frames(3);
        EXPECT_EQ(loader.results.size(), 1u) << "called once";
    }
}

TEST(SystemServices, ASignInCallbackThatThrowsIsLoggedNotPropagated) {
    test::TestWorld world;
    auto& services = world.engine().service<engine::SystemServices>();
    // Asked for between frames and not from within one, so the very next frame delivers the answer
    // and runs the throwing callback.
    services.sign_in_game_services([](const engine::SignInResult&) { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(world.frames(1));
    EXPECT_TRUE(world.log().contains("boom"));
}

}  // namespace
