#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/core/core.h"
#include "platform/engine/system/internal/http_exchange.h"

namespace sdk {

/// The predefined user property naming how the player signed up.
inline constexpr const char* kSignUpMethodProperty = "sign_up_method";

/// Where events go and how they are uploaded.
struct AnalyticsSettings {
    /// JSON Lines file the events are appended to; empty keeps them in memory only.
    std::string file{};
    /// http(s) URL that takes batches of events as JSON Lines; empty uploads nothing.
    std::string endpoint{};
    std::size_t batch_size = 50;
    /// Events waiting for upload beyond this drop the oldest first.
    std::size_t max_queue = 1000;
    /// Tries of one batch before the uploader waits a whole flush interval.
    int max_attempts = 5;
    /// Wait before the first retry; doubled each time up to max_backoff, with jitter.
    double first_backoff_seconds = 1.0;
    double max_backoff_seconds = 60.0;
    /// A batch smaller than batch_size goes out after this long.
    double flush_interval_seconds = 10.0;
    double timeout_seconds = 5.0;
};

/// The analytics client of one engine (`engine.service<sdk::Analytics>()`). Each event gets a
/// unique identifier, the time, the session and user identifiers and the user properties; it
/// is appended as one whole line to the events file and, with an endpoint, uploaded in
/// batches from a worker thread, at least once: a batch that fails is sent again with the
/// same identifiers, so the collector can drop what it has already seen. `log_event` is for
/// the main thread; the set-up operations are safe from any thread.
class Analytics final : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = engine::ServiceOrder::Analytics;
    using Observer = std::function<void(std::string_view event)>;

    explicit Analytics(engine::Engine& engine);
    ~Analytics() override;
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    /// Opens the events file (a torn last line left by a killed run is cut off, with a
    /// warning) and starts the uploader when an endpoint is set. Main thread, once.
    void configure(AnalyticsSettings settings);

    /// Records one event named `name`, with no parameters. Main thread.
    void log_event(std::string_view name);
    /// Every event name logged in this run, oldest first. Main thread.
    [[nodiscard]] const std::vector<std::string>& events() const { return events_; }
    void set_observer(Observer observer) { observer_ = std::move(observer); }

    void set_analytics_collection_enabled(bool enabled);
    void set_user_property(std::string_view name, std::string_view value);
    void set_user_id(std::string_view id);
    void set_minimum_session_duration(double seconds);
    void set_session_timeout_duration(double seconds);
    [[nodiscard]] std::string user_id() const;
    [[nodiscard]] bool collection_enabled() const;

    /// Asks the uploader to send what is queued now instead of at the next interval.
    void flush();
    /// Events queued and not yet acknowledged by the collector.
    [[nodiscard]] std::size_t pending_uploads() const;
    /// Events the collector has acknowledged.
    [[nodiscard]] std::size_t uploaded() const;
    /// Events dropped from a full queue.
    [[nodiscard]] std::size_t dropped() const;

private:
    struct Queued {
        std::uint64_t seq;
        std::string line;
    };
    [[nodiscard]] std::string new_event_id();
    [[nodiscard]] std::string event_line(std::string_view name);
    void open_file();
    void append_line(const std::string& line);
    void enqueue(std::string line);
    void upload_loop();
    /// Sends the oldest batch; true when the collector took it.
    bool send_batch();
    [[nodiscard]] double backoff_seconds(int attempt);
    /// Waits up to `seconds` or until stopped or flushed; false once stopped.
    bool wait(double seconds, bool wake_on_full_batch);

    engine::Log& log_;
    AnalyticsSettings settings_;
    std::vector<std::string> events_;
    Observer observer_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool enabled_ = true;
    bool stopping_ = false;
    bool flush_asked_ = false;
    std::string user_id_;
    std::vector<std::pair<std::string, std::string>> user_properties_;
    double minimum_session_seconds_ = 10.0;
    double session_timeout_seconds_ = 30.0 * 60.0;
    std::string session_id_;
    double last_event_time_ = 0.0;
    std::uint64_t next_seq_ = 1;
    std::deque<Queued> queue_;
    std::size_t uploaded_ = 0;
    std::size_t dropped_ = 0;
    std::mt19937_64 ids_;

    int fd_ = -1;
    engine::HttpStop stop_;
    std::thread uploader_;
};

}  // namespace sdk
