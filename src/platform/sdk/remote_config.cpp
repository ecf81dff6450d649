/*
 * Fetches a JSON object of strings over HTTP and keeps it in two stages: a fetch fills one map,
 * and activation copies that map over the one string reads look in first, with the defaults behind
 * it. A fetch either ends at once on the calling thread or starts a worker that waits, downloads,
 * checks the whole answer and passes its result to one finishing step, which records it and runs
 * the continuation. One mutex guards the values and the fetch record, a second the continuation;
 * the first is released before a continuation runs, so that continuation may read or activate
 * values.
 */
#include "platform/sdk/remote_config.h"

#include <cassert>
#include <chrono>
#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/system/system.h"

namespace sdk {

namespace {

/// Throttling asked for without a Retry-After lasts this long.
constexpr double kDefaultThrottleSeconds = 60.0;

// Ages of fetched answers are measured on this clock, so a change of the system time neither
// expires nor prolongs them.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The end of throttling is kept on this clock because ConfigInfo hands it out as seconds since the
// epoch.
double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

const char* dependency_status_name(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::Disabled: return "Disabled";
        case DependencyStatus::Invalid: return "Invalid";
        case DependencyStatus::Missing: return "Missing";
        case DependencyStatus::PermissionDenied: return "PermissionDenied";
        case DependencyStatus::UpdateRequired: return "UpdateRequired";
        case DependencyStatus::Updating: return "Updating";
        case DependencyStatus::Unavailable: return "Unavailable";
    }
    // Reached only by a value outside the enum, such as a cast from 9.
    return "Unavailable";
}

/// What a worker made of one answer.
struct RemoteConfig::Parsed {
    // The initial values describe a failed fetch, so an early return in run_fetch can hand the
    // struct on without filling it.
    LastFetchStatus status = LastFetchStatus::Failure;
    FetchFailureReason reason = FetchFailureReason::Error;
    double throttle_seconds = 0.0;
    std::map<std::string, std::string> values;
};

RemoteConfig::RemoteConfig(engine::Engine& engine) : log_(engine.log()) {}

RemoteConfig::~RemoteConfig() {
    // Stop comes before the join: the worker uses this object's members, so it must end first, and
    // without the stop the join could last the whole jitter and timeout.
    stop_.stop();
    join_worker();
}

void RemoteConfig::configure(RemoteConfigSettings settings) { settings_ = std::move(settings); }

void RemoteConfig::check_dependencies(const std::function<void(DependencyStatus)>& done) const {
    done(settings_.url.empty() ? DependencyStatus::Missing : DependencyStatus::Available);
}

void RemoteConfig::set_defaults(std::map<std::string, std::string> defaults) {
    std::lock_guard lock(mutex_);
    defaults_ = std::move(defaults);
}

bool RemoteConfig::busy() const {
    std::lock_guard lock(mutex_);
    return in_flight_;
}

// Ends a fetch that needs no worker. It locks mutex_ itself, so callers must have released it.
// Only Failure counts as Faulted: a call that finds another fetch in flight ends as Completed with
// status Pending.
void RemoteConfig::complete_now(LastFetchStatus status, FetchFailureReason reason, FetchContinuation& done) {
    {
        std::lock_guard lock(mutex_);
        info_.last_fetch_status = status;
        info_.last_fetch_failure_reason = reason;
    }
    if (done) done(status == LastFetchStatus::Failure ? TaskOutcome::Faulted : TaskOutcome::Completed);
}

void RemoteConfig::fetch(double cache_expiration_seconds, FetchContinuation done) {
    {
        std::unique_lock lock(mutex_);
        if (in_flight_) {
            lock.unlock();
            return complete_now(LastFetchStatus::Pending, FetchFailureReason::Invalid, done);
        }
        if (settings_.url.empty()) {
            lock.unlock();
            return complete_now(LastFetchStatus::Failure, FetchFailureReason::Invalid, done);
        }
        if (info_.throttled_end_time > wall_seconds()) {
            lock.unlock();
            return complete_now(LastFetchStatus::Failure, FetchFailureReason::Throttled, done);
        }
        // An answer 100 s old satisfies a call with 300 but not one with 60. The stored values are
        // left as they are, so activate() finds nothing new unless an earlier fetch is still
        // waiting for it.
        if (last_success_time_ && steady_seconds() - *last_success_time_ < cache_expiration_seconds) {
            lock.unlock();
            return complete_now(LastFetchStatus::Success, FetchFailureReason::Invalid, done);
        }
        // Claims the fetch before the lock goes, so a second caller gets Pending and cannot touch
        // worker_ or jitter_random_ below.
        in_flight_ = true;
    }
    // The previous worker clears in_flight_ before it runs its continuation, so it may still be
    // busy here. It must be joined, since assigning to a joinable std::thread terminates the
    // process, and joined without mutex_, which its continuation may need.
    join_worker();
    {
        std::lock_guard lock(continuation_mutex_);
        continuation_ = std::move(done);
    }
    const double jitter = std::uniform_real_distribution<double>(0.0, settings_.max_jitter_seconds)(jitter_random_);
    try {
        worker_ = std::thread([this, url = settings_.url, jitter] {
            if (wait_jitter(jitter)) run_fetch(url);
            else finish(Parsed{}, TaskOutcome::Cancelled);
        });
    } catch (const std::system_error& e) {
        log_.error(std::string("REMOTE CONFIG: cannot start a fetch thread: ") + e.what());
        {
            std::lock_guard lock(mutex_);
            in_flight_ = false;
        }
        // With no worker to do it, the continuation runs here, on the caller's thread.
        finish(Parsed{}, TaskOutcome::Faulted);
    }
}

// Sleeps in 20 ms slices so that a stop is noticed within about one slice instead of after the
// whole wait. With 0 seconds the loop is skipped and only the stop flag decides.
bool RemoteConfig::wait_jitter(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (stop_.stopped()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !stop_.stopped();
}

void RemoteConfig::run_fetch(std::string url) {
    engine::block_broken_pipe_on_this_thread();
    const engine::HttpLimits limits{.timeout_seconds = settings_.timeout_seconds, .max_bytes = settings_.max_response_bytes};
    const engine::HttpAnswer answer = engine::http_get(url, "application/json", limits, stop_);
    const std::string where = "REMOTE CONFIG: " + engine::quoted_url(url) + ": ";
    Parsed parsed;
    // Tested before the answer is looked at, so a shutdown ends as Cancelled and is not logged as
    // a network failure.
    if (stop_.stopped()) return finish(parsed, TaskOutcome::Cancelled);
    if (answer.too_large) {
        log_.error(where + "answer larger than " + std::to_string(settings_.max_response_bytes) +
                   " bytes refused; nothing stored");
        return finish(parsed, TaskOutcome::Faulted);
    }
    if (!answer.arrived()) {
        log_.warning(where + answer.error);
        return finish(parsed, TaskOutcome::Faulted);
    }
    // A 429 without Retry-After throttles for 60 s and a 503 with Retry-After 120 for 120 s; a 503
    // without one is an ordinary HTTP failure below.
    if (answer.status == 429 || (answer.status == 503 && answer.retry_after > 0.0)) {
        parsed.reason = FetchFailureReason::Throttled;
        parsed.throttle_seconds = answer.retry_after > 0.0 ? answer.retry_after : kDefaultThrottleSeconds;
        log_.warning(where + "throttled for " + std::to_string(static_cast<long>(parsed.throttle_seconds)) + " s");
        return finish(parsed, TaskOutcome::Faulted);
    }
    if (answer.status < 200 || answer.status >= 300) {
        log_.warning(where + "HTTP " + std::to_string(answer.status));
        return finish(parsed, TaskOutcome::Faulted);
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(answer.body);
    } catch (const std::exception& e) {
        log_.error(where + "the answer is not JSON (" + e.what() + "); nothing stored");
        return finish(parsed, TaskOutcome::Faulted);
    }
    if (!document.is_object()) {
        log_.error(where + "the answer is not a JSON object; nothing stored");
        return finish(parsed, TaskOutcome::Faulted);
    }
    // One bad entry rejects the whole answer: the values gathered so far are dropped, because
    // finish stores them only on Success.
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            log_.error(where + "the value of \"" + key + "\" is not a string; nothing stored");
            return finish(parsed, TaskOutcome::Faulted);
        }
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() > settings_.max_value_bytes) {
            log_.error(where + "the value of \"" + key + "\" is " + std::to_string(text.size()) + " bytes, over " +
                       std::to_string(settings_.max_value_bytes) + "; nothing stored");
            return finish(parsed, TaskOutcome::Faulted);
        }
        parsed.values.emplace(key, text);
    }
    parsed.status = LastFetchStatus::Success;
    finish(parsed, TaskOutcome::Completed);
}

// Ends a fetch that got past the early checks in fetch(). The record is updated before the
// continuation runs, so the continuation sees the new status and can activate the values at once.
void RemoteConfig::finish(const Parsed& parsed, TaskOutcome outcome) {
    {
        std::lock_guard lock(mutex_);
        in_flight_ = false;
        info_.last_fetch_status = parsed.status;
        info_.last_fetch_failure_reason = parsed.reason;
        if (parsed.reason == FetchFailureReason::Throttled)
            info_.throttled_end_time = wall_seconds() + parsed.throttle_seconds;
        if (parsed.status == LastFetchStatus::Success) {
            // Replaces the whole map, so a key absent from the new answer falls back to its
            // default after activation.
            fetched_ = parsed.values;
            has_unactivated_ = true;
            last_success_time_ = steady_seconds();
        }
    }
    std::lock_guard lock(continuation_mutex_);
    // The slot is emptied before the call, so a continuation runs at most once. It runs with
    // continuation_mutex_ held and therefore must not call drop_continuations().
    if (FetchContinuation done = std::exchange(continuation_, nullptr)) done(outcome);
}

bool RemoteConfig::activate() {
    std::lock_guard lock(mutex_);
    if (!has_unactivated_) return false;
    active_ = fetched_;
    has_unactivated_ = false;
    return true;
}

std::string RemoteConfig::get_string(std::string_view key) const {
    std::lock_guard lock(mutex_);
    // The maps compare std::string keys only, so the view is copied for the lookup. A key fetched
    // with an empty value returns that, not its default.
    const std::string k(key);
    if (auto it = active_.find(k); it != active_.end()) return it->second;
    if (auto it = defaults_.find(k); it != defaults_.end()) return it->second;
    return {};
}

ConfigInfo RemoteConfig::info() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void RemoteConfig::drop_continuations() {
    std::lock_guard lock(continuation_mutex_);
    continuation_ = nullptr;
}

void RemoteConfig::join_worker() {
    assert(worker_.get_id() != std::this_thread::get_id() && "RemoteConfig::fetch called from a fetch continuation");
    if (worker_.joinable()) worker_.join();
}

}  // namespace sdk
