#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace services {

/// What the development service serves.
struct ServerConfig {
    /// The remote configuration document, read again on every request so it can be edited
    /// while the game runs.
    std::string config_file{};
    /// Folder whose pictures are served under /images/NAME; empty serves none.
    std::string images_dir{};
    /// JSON Lines file the analytics events are appended to.
    std::string events_file = "analytics-received.jsonl";
};

/// Counts of the analytics endpoint since the server started.
struct EventCounts {
    std::size_t accepted = 0;
    std::size_t duplicates = 0;
    std::size_t rejected = 0;
};

/// The game's services for development and tests, on 127.0.0.1 only:
///   GET  /config          the remote configuration JSON
///   POST /analytics       a batch of events as JSON Lines; each event needs a string "id";
///                         an id seen before (in this run or in the events file) is dropped and
///                         counted as a duplicate; answers {"accepted","duplicates","rejected"}
///   GET  /analytics/stats those counts since start, and "stored" (events in the file)
///   GET  /images/NAME     a picture from the images folder
class ServicesServer {
public:
    explicit ServicesServer(ServerConfig config);
    ~ServicesServer();
    ServicesServer(const ServicesServer&) = delete;
    ServicesServer& operator=(const ServicesServer&) = delete;

    /// Binds 127.0.0.1:`port` (0 picks a free one); false with `error` set when it cannot.
    bool bind(int port, std::string& error);
    /// The bound port.
    [[nodiscard]] int port() const { return port_; }
    /// Serves until stop(); blocks.
    void run();
    /// Any thread.
    void stop();
    [[nodiscard]] EventCounts counts() const;

private:
    struct Http;
    void install_routes();
    void load_seen_ids();
    /// Takes one batch; returns the answer's JSON.
    std::string take_batch(const std::string& body);

    ServerConfig config_;
    std::unique_ptr<Http> http_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::unordered_set<std::string> seen_;
    std::size_t stored_ = 0;
    EventCounts counts_;
};

}  // namespace services
