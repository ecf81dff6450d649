// dinohunt-services: the game's remote configuration, analytics collector and house-ad
// pictures on 127.0.0.1, for development and tests.
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

#include "services/services_server.h"

namespace {

const char* kUsage =
    "usage: dinohunt-services --config FILE --port N [--images DIR] [--events FILE]\n"
    "  --config FILE  the remote configuration JSON served at /config\n"
    "  --port N       port on 127.0.0.1 (0 picks a free one, printed at start)\n"
    "  --images DIR   pictures served at /images/NAME\n"
    "  --events FILE  where analytics events are appended (default analytics-received.jsonl)\n";

}  // namespace

// Reads the options, binds the port, then serves until a signal stops it. Returns 2 for bad usage,
// 1 when the port cannot be bound and 0 after a normal stop or --help.
int main(int argc, char** argv) {
    services::ServerConfig config;
    // -1 means no --port was given; 0 is a valid request for a free port.
    long port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "dinohunt-services: %s needs a value\n%s", a.c_str(), kUsage);
            return 2;
        }
        // Options come in pairs, so the value is consumed here whatever it looks like; a repeated
        // option overrides the earlier one.
        const std::string v = argv[++i];
        if (a == "--config") config.config_file = v;
        else if (a == "--images") config.images_dir = v;
        else if (a == "--events") config.events_file = v;
        else if (a == "--port") {
            char* end = nullptr;
            port = std::strtol(v.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so "80x" leaves end at 'x' and is
            // refused. An empty value would pass that test as 0, hence its own check.
            if (v.empty() || *end != '\0' || port < 0 || port > 65535) {
                std::fprintf(stderr, "dinohunt-services: --port takes 0 to 65535, got \"%s\"\n", v.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "dinohunt-services: unknown argument \"%s\"\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (config.config_file.empty() || port < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // SIGINT and SIGTERM are taken by one thread that stops the server; blocked here before
    // any thread exists, so no other thread gets them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A client that hangs up mid-answer then makes the write fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    services::ServicesServer server(config);
    std::string error;
    if (!server.bind(static_cast<int>(port), error)) {
        std::fprintf(stderr, "dinohunt-services: %s\n", error.c_str());
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop_signals, &signal);
        server.stop();
    });
    // Detached because the thread may wait in sigwait forever, and a join would then keep main
    // from returning.
    stopper.detach();
    // The port is asked of the server because with --port 0 it is known only after bind.
    std::printf("dinohunt-services: listening on http://127.0.0.1:%d\n", server.port());
    // Output to a pipe is buffered, so without the flush a program waiting to read the port would
    // not see it while the server runs.
    std::fflush(stdout);
    server.run();
    return 0;
}
