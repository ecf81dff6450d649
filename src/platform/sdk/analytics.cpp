/*
 * Records named events as JSON lines, appends them to a file and uploads them in batches from a
 * worker thread. log_event builds a line, writes it and queues it on the calling thread;
 * upload_loop wakes on a full batch, a flush or the interval and sends until the queue is empty or
 * its tries run out. Queue, counters, identity fields and the random generator are shared under
 * mutex_, while the file descriptor and the list of names belong to the main thread. A batch
 * leaves the queue only after a 2xx answer, so failed ones are sent again unchanged.
 */
#include "platform/sdk/analytics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/engine/core/internal/engine.h"

namespace sdk {

namespace {

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string errno_text() { return std::strerror(errno); }

/// 1, 10, 100, ...: how often a growing count is worth a line.
bool is_power_of_ten(std::size_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    // 100 shrinks to 10 and then 1, so it passes; 20 stops at 2 and 0 stays 0, so both fail.
    return n == 1;
}

}  // namespace

Analytics::Analytics(engine::Engine& engine) : log_(engine.log()) {
    std::random_device entropy;
    // Two 32-bit draws fill the high and low halves of the 64-bit seed. Seeding must come before
    // the session identifier, which is drawn from the same generator.
    ids_.seed((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    session_id_ = new_event_id();
}

Analytics::~Analytics() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // wait condition and going to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Cancels an upload in progress, so the join need not sit out its timeout. Events still queued
    // are not sent.
    stop_.stop();
    if (uploader_.joinable()) uploader_.join();
    if (fd_ >= 0) ::close(fd_);
}

void Analytics::configure(AnalyticsSettings settings) {
    settings_ = std::move(settings);
    settings_.batch_size = std::max<std::size_t>(settings_.batch_size, 1);
    // The queue must be able to hold one full batch, or the full-batch wake-up could never happen:
    // batch_size 50 with max_queue 20 raises max_queue to 50.
    settings_.max_queue = std::max(settings_.max_queue, settings_.batch_size);
    if (!settings_.file.empty()) open_file();
    if (settings_.endpoint.empty() || uploader_.joinable()) return;
    try {
        // Started last because the worker reads settings_ without the lock, so they must be final
        // by now.
        uploader_ = std::thread([this] { upload_loop(); });
    } catch (const std::system_error& e) {
        log_.error(std::string("ANALYTICS: cannot start the uploader: ") + e.what() + "; events stay local");
    }
}

// Two 64-bit draws make 32 hex digits, plus the terminator. Once the worker runs, callers must
// hold mutex_, since backoff_seconds draws from the same generator.
std::string Analytics::new_event_id() {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(ids_()),
                  static_cast<unsigned long long>(ids_()));
    return text;
}

// ---- the events file ----

void Analytics::open_file() {
    const std::string& path = settings_.file;
    // Read access is needed for the check of the last line below; O_APPEND places each write at
    // the current end, also after a cut.
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        log_.error("ANALYTICS: cannot open " + path + ": " + errno_text() + "; events are not kept on disk");
        return;
    }
    // A run killed while writing leaves part of a line at the end; cut it off so that every
    // line of the file stays a whole event.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size == 0) return;
    off_t end = st.st_size;
    char last = '\n';
    if (::pread(fd_, &last, 1, end - 1) != 1 || last == '\n') return;
    // Moves back until the byte before keep is a newline. For "ab\ncd" keep goes from 4 to 3, so 2
    // bytes are cut; with no newline at all it reaches 0 and the file is emptied.
    off_t keep = end - 1;
    char c = 0;
    while (keep > 0 && ::pread(fd_, &c, 1, keep - 1) == 1 && c != '\n') --keep;
    if (::ftruncate(fd_, keep) != 0) {
        log_.error("ANALYTICS: cannot cut the torn last line of " + path + ": " + errno_text());
        return;
    }
    log_.warning("ANALYTICS: skipped 1 torn line (" + std::to_string(end - keep) + " bytes) at the end of " + path);
}

void Analytics::append_line(const std::string& line) {
    if (fd_ < 0) return;
    // One write call per line: a kill can tear only the line being written, never an earlier one.
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        // A signal may interrupt the write before any byte is taken, so it is simply tried again.
        // Other errors give up the rest of this line, but the event can still be queued for
        // upload.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            log_.error("ANALYTICS: cannot write to " + settings_.file + ": " + errno_text());
            return;
        }
        // write may take only part of the text; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
}

// ---- events ----

std::string Analytics::event_line(std::string_view name) {
    const double now = wall_seconds();
    // A gap longer than the timeout starts a new session: with the default 1800 s, events at 1000
    // and 2801 fall in different sessions, those at 1000 and 2800 in the same one. The first event
    // keeps the session identifier made by the constructor.
    if (last_event_time_ > 0.0 && now - last_event_time_ > session_timeout_seconds_) session_id_ = new_event_id();
    last_event_time_ = now;
    nlohmann::json properties = nlohmann::json::object();
    for (const auto& [key, value] : user_properties_) properties[key] = value;
    const nlohmann::json event{{"id", new_event_id()},   {"name", name},        {"time", now},
                               {"session", session_id_}, {"user_id", user_id_}, {"user_properties", properties}};
    // Names and values from outside may hold any bytes; they go out escaped, never raw.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Analytics::log_event(std::string_view name) {
    // Added before the collection check, so events() also lists names logged while collection is
    // off.
    events_.emplace_back(name);
    {
        std::lock_guard lock(mutex_);
        if (!enabled_) return;
        // Building, writing and queueing under one lock keeps the file and the queue in the same
        // order.
        std::string line = event_line(name);
        append_line(line);
        if (!settings_.endpoint.empty()) enqueue(std::move(line));
    }
    wake_.notify_all();
    // Called without the lock, so an observer may use this object again, even to log, without
    // deadlock.
    if (observer_) observer_(name);
}

void Analytics::enqueue(std::string line) {
    if (queue_.size() >= settings_.max_queue) {
        queue_.pop_front();
        ++dropped_;
        if (is_power_of_ten(dropped_))
            log_.warning("ANALYTICS: the upload queue is full (" + std::to_string(settings_.max_queue) +
                         " events); dropped the oldest, " + std::to_string(dropped_) + " so far");
    }
    // Sequence numbers only grow, so the queue stays sorted by them and send_batch can tell which
    // events it sent.
    queue_.push_back({next_seq_++, std::move(line)});
}

void Analytics::set_analytics_collection_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void Analytics::set_user_property(std::string_view name, std::string_view value) {
    std::lock_guard lock(mutex_);
    for (auto& [key, old] : user_properties_)
        if (key == name) {
            old = value;
            return;
        }
    user_properties_.emplace_back(name, value);
}

void Analytics::set_user_id(std::string_view id) {
    std::lock_guard lock(mutex_);
    user_id_ = id;
}

void Analytics::set_minimum_session_duration(double seconds) {
    std::lock_guard lock(mutex_);
    minimum_session_seconds_ = seconds;
}

void Analytics::set_session_timeout_duration(double seconds) {
    std::lock_guard lock(mutex_);
    session_timeout_seconds_ = seconds;
}

std::string Analytics::user_id() const {
    std::lock_guard lock(mutex_);
    return user_id_;
}

bool Analytics::collection_enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

// ---- upload ----

void Analytics::flush() {
    {
        std::lock_guard lock(mutex_);
        // The flag outlasts the notification: if the worker is busy uploading, its next wait
        // returns at once.
        flush_asked_ = true;
    }
    wake_.notify_all();
}

std::size_t Analytics::pending_uploads() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::size_t Analytics::uploaded() const {
    std::lock_guard lock(mutex_);
    return uploaded_;
}

std::size_t Analytics::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool Analytics::wait(double seconds, bool wake_on_full_batch) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        // The predicate also covers spurious wake-ups. Back-off waits pass false for
        // wake_on_full_batch, otherwise a queue already holding a batch would end each back-off
        // immediately.
        return stopping_ || flush_asked_ || (wake_on_full_batch && queue_.size() >= settings_.batch_size);
    });
    // One flush ends one wait; left set, the flag would make the worker spin.
    flush_asked_ = false;
    return !stopping_;
}

double Analytics::backoff_seconds(int attempt) {
    // With the defaults, attempts 0, 1, 2 and 3 give 1, 2, 4 and 8 s, and from attempt 6 on the
    // cap turns 64 into 60. Jitter then scales this by 0.5 to 1, so 4 s becomes 2 to 4 s.
    const double base = std::min(settings_.max_backoff_seconds, settings_.first_backoff_seconds * std::pow(2.0, attempt));
    // Jitter spreads the retries of many players who lost the collector at the same moment.
    std::uniform_real_distribution<double> jitter(0.5, 1.0);
    std::lock_guard lock(mutex_);
    return base * jitter(ids_);
}

void Analytics::upload_loop() {
    engine::block_broken_pipe_on_this_thread();
    while (wait(settings_.flush_interval_seconds, true)) {
        // attempt counts failures in a row and starts again after each batch that gets through.
        for (int attempt = 0; pending_uploads() > 0;) {
            if (send_batch()) {
                attempt = 0;
                continue;
            }
            // With max_attempts 5 there are four back-offs between the five tries. The batch stays
            // queued for the next round.
            if (++attempt >= settings_.max_attempts) {
                log_.warning("ANALYTICS: " + std::to_string(attempt) + " uploads to " + settings_.endpoint +
                             " failed; trying again in " + std::to_string(static_cast<long>(settings_.flush_interval_seconds)) + " s");
                break;
            }
            if (!wait(backoff_seconds(attempt - 1), false)) return;
        }
    }
}

bool Analytics::send_batch() {
    std::string body;
    std::uint64_t last_seq = 0;
    {
        std::lock_guard lock(mutex_);
        // Lines are copied under the lock and posted without it, so log_event is not held up by
        // the network.
        const std::size_t n = std::min(settings_.batch_size, queue_.size());
        for (std::size_t i = 0; i < n; ++i) {
            body += queue_[i].line;
            body += '\n';
            last_seq = queue_[i].seq;
        }
    }
    if (body.empty()) return true;
    const engine::HttpLimits limits{.timeout_seconds = settings_.timeout_seconds, .max_bytes = 64 * 1024};
    const engine::HttpAnswer answer = engine::http_post(settings_.endpoint, body, "application/x-ndjson", limits, stop_);
    // A post cut short by shutdown is no collector failure, so it gives no warning.
    if (stop_.stopped()) return false;
    if (!answer.arrived() || answer.status < 200 || answer.status >= 300) {
        log_.warning("ANALYTICS: upload to " + settings_.endpoint + " failed: " +
                     (answer.arrived() ? "HTTP " + std::to_string(answer.status) : answer.error));
        return false;
    }
    std::lock_guard lock(mutex_);
    // Older events may have been dropped meanwhile; only those sent leave the queue.
    while (!queue_.empty() && queue_.front().seq <= last_seq) {
        // If events 1 to 50 were sent and 1 to 3 were dropped from the full queue meanwhile, 47
        // are removed and counted here.
        queue_.pop_front();
        ++uploaded_;
    }
    return true;
}

}  // namespace sdk
