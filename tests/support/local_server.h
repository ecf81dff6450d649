#pragma once

// An HTTP server of the test's own on 127.0.0.1 and a free port, serving on a thread of its
// own until the object goes. Include only where the cpp-httplib compile flags are set.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

namespace test {

class LocalServer {
public:
    LocalServer() { port_ = server.bind_to_any_port("127.0.0.1"); }
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// Starts serving the routes set on `server` so far; returns once it accepts.
    void start() {
        thread_ = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void stop() {
        released = true;
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    /// Handlers that stall wait until this is set (or the server stops).
    void wait_released(std::chrono::milliseconds at_most) const {
        const auto end = std::chrono::steady_clock::now() + at_most;
        while (!released && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    httplib::Server server;
    std::atomic<bool> released{false};

private:
    int port_ = 0;
    std::thread thread_;
};

/// A URL on which nothing listens: a port bound and closed again.
inline std::string unreachable_url() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/config";
}

}  // namespace test
