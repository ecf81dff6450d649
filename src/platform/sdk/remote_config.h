#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "platform/engine/core/core.h"
#include "platform/engine/system/internal/http_exchange.h"

namespace sdk {

/// Whether the configuration core can be used: 0 available, anything else a failure.
enum class DependencyStatus : int {
    Available = 0,
    Disabled = 1,
    Invalid = 2,
    Missing = 3,
    PermissionDenied = 4,
    UpdateRequired = 5,
    Updating = 6,
    Unavailable = 7,
};
[[nodiscard]] const char* dependency_status_name(DependencyStatus status);

enum class LastFetchStatus : int { Success = 0, Failure = 1, Pending = 2 };
enum class FetchFailureReason : int { Invalid = 0, Throttled = 1, Error = 2 };

/// How a fetch task ended, as its continuation sees it.
enum class TaskOutcome { Completed, Faulted, Cancelled };

/// The client's record of its last fetch.
struct ConfigInfo {
    LastFetchStatus last_fetch_status = LastFetchStatus::Failure;
    FetchFailureReason last_fetch_failure_reason = FetchFailureReason::Invalid;
    /// Wall-clock seconds since the epoch until which fetches are refused; 0 when none.
    double throttled_end_time = 0.0;
};

/// Where the configuration comes from and what an answer may hold.
struct RemoteConfigSettings {
    /// http(s) URL of a JSON object of strings; empty: the core is unavailable.
    std::string url{};
    double timeout_seconds = 5.0;
    std::size_t max_response_bytes = 1024 * 1024;
    std::size_t max_value_bytes = 64 * 1024;
    /// A fetch waits a random time up to this long before it goes out, so that a million
    /// games started together do not reach the service in the same second.
    double max_jitter_seconds = 0.0;
};

/// The remote configuration client of one engine (`engine.service<sdk::RemoteConfig>()`).
/// Defaults, a fetch over HTTP on a worker thread, activation and string reads. Every
/// operation is safe from any thread. Fetch continuations run on the worker thread; they must
/// touch only thread-safe state (this client, the log, atomics).
class RemoteConfig final : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = engine::ServiceOrder::RemoteConfig;
    using FetchContinuation = std::function<void(TaskOutcome)>;

    explicit RemoteConfig(engine::Engine& engine);
    ~RemoteConfig() override;
    RemoteConfig(const RemoteConfig&) = delete;
    RemoteConfig& operator=(const RemoteConfig&) = delete;

    /// Sets where fetches go. Main thread, before the first fetch.
    void configure(RemoteConfigSettings settings);
    [[nodiscard]] const RemoteConfigSettings& settings() const { return settings_; }

    /// The core's dependency check: Available when a URL is configured, Missing otherwise.
    /// `done` runs at once, on the calling thread.
    void check_dependencies(const std::function<void(DependencyStatus)>& done) const;

    /// Values read for keys that nothing fetched holds.
    void set_defaults(std::map<std::string, std::string> defaults);
    /// Starts a fetch and returns at once. With a fetched answer younger than
    /// `cache_expiration_seconds` nothing goes out; while throttled or while another fetch is
    /// in flight it fails or reports pending at once. `done` runs on the worker thread (or
    /// at once on the caller's thread when nothing goes out), and never after
    /// `drop_continuations` has returned.
    void fetch(double cache_expiration_seconds, FetchContinuation done);
    /// Makes the last fetched values the active ones; false when there is nothing new.
    bool activate();
    /// The active value of `key`, else its default, else "" (the unknown-key value).
    [[nodiscard]] std::string get_string(std::string_view key) const;
    [[nodiscard]] ConfigInfo info() const;
    /// Waits for a continuation that is running and forgets those not yet run. Main thread,
    /// before what the continuations capture goes.
    void drop_continuations();
    /// A fetch's worker is still running.
    [[nodiscard]] bool busy() const;

private:
    struct Parsed;
    void run_fetch(std::string url);
    void finish(const Parsed& parsed, TaskOutcome outcome);
    void complete_now(LastFetchStatus status, FetchFailureReason reason, FetchContinuation& done);
    void join_worker();
    /// Waits the fetch jitter on the worker; false when the engine stopped meanwhile.
    bool wait_jitter(double seconds);

    engine::Log& log_;
    RemoteConfigSettings settings_;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> defaults_;
    std::map<std::string, std::string> fetched_;
    std::map<std::string, std::string> active_;
    bool has_unactivated_ = false;
    ConfigInfo info_;
    std::optional<double> last_success_time_;  // steady seconds
    bool in_flight_ = false;

    // Held while a continuation runs; drop_continuations takes it to wait for one.
    std::mutex continuation_mutex_;
    FetchContinuation continuation_;

    engine::HttpStop stop_;
    std::thread worker_;
    std::mt19937_64 jitter_random_{std::random_device{}()};
};

}  // namespace sdk
