/*
 * Performs single HTTP GET and POST exchanges with a time limit, a size limit and a way to cancel
 * from another thread. Both entry points go through HttpExchange::run, which splits the URL,
 * registers its client in the caller's HttpStop, sends the request and reduces the outcome to one
 * HttpAnswer. HttpStop's mutex guards the registered client pointer, so stop() can reach the
 * client only while it exists. Failures are reported as text in the answer's error field.
 */
#include "platform/sdk/http_client.h"

#include <charconv>
#include <chrono>
#include <signal.h>

#include <httplib.h>

namespace sdk {

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string origin;  // scheme://host[:port]
    std::string path;    // at least "/"
};

/// Splits an http(s) URL; empty origin when it is not one.
Target split_url(std::string_view url) {
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) return {};
    // Control characters are refused because a line break in the path would end the request line
    // early.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    const std::size_t host = url.find("://") + 3;
    const std::size_t path = url.find('/', host);
    // A slash directly after the scheme means there is no host.
    if (path == host) return {};
    Target t;
    t.origin = std::string(url.substr(0, path));
    // Without a slash after the host, the origin takes the whole URL and the path becomes "/".
    t.path = path == std::string_view::npos ? "/" : std::string(url.substr(path));
    return t;
}

// Only a plain whole number counts: "120" gives 120, while a missing header, an HTTP date or
// trailing characters give 0.
double retry_after_seconds(const httplib::Response& res) {
    const std::string value = res.get_header_value("Retry-After");
    unsigned seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    return ec == std::errc() && end == value.data() + value.size() ? seconds : 0.0;
}

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

}  // namespace

void HttpStop::stop() {
    // run() clears client_ under this same lock before its client is destroyed, so the pointer
    // used here is still valid. Later exchanges with this handle see stopped_ and end before
    // connecting.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (client_) static_cast<httplib::Client*>(client_)->stop();
}

/// One exchange with its client registered in the stop handle while it runs.
class HttpExchange {
public:
    // A null body selects GET, any other POST; an empty string still posts.
    static HttpAnswer run(std::string_view url, const std::string* body, std::string_view content_type,
                          const HttpLimits& limits, HttpStop& stop) {
        HttpAnswer answer;
        const Target target = split_url(url);
        if (target.origin.empty()) {
            answer.error = "not an http or https URL";
            return answer;
        }
        // Fixed before connecting, because the client's timeouts bound single steps: a server
        // sending a little at a time could satisfy each read and still take far longer overall.
        const Clock::time_point deadline =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.timeout_seconds));
        httplib::Client client(target.origin);
        if (!client.is_valid()) {
            answer.error = "invalid URL";
            return answer;
        }
        const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::duration<double>(limits.timeout_seconds));
        client.set_connection_timeout(timeout);
        client.set_read_timeout(timeout);
        client.set_write_timeout(timeout);
        client.set_keep_alive(false);
        client.set_follow_location(false);
        {
            std::lock_guard lock(stop.mutex_);
            // Test and registration share one lock, so a stop() either came earlier and is seen
            // here, or comes later and finds the client to cancel.
            if (stop.stopped_) {
                answer.error = "stopped";
                return answer;
            }
            stop.client_ = &client;
        }
        bool late = false;
        // Returning false from a callback makes httplib abandon the request, which is how the
        // overall deadline and a stop end a GET midway.
        const auto in_time = [&] {
            late = Clock::now() >= deadline;
            return !late && !stop.stopped();
        };
        const auto on_response = [&](const httplib::Response& res) {
            answer.status = res.status;
            answer.retry_after = retry_after_seconds(res);
            return in_time();
        };
        const auto on_data = [&](const char* data, std::size_t size) {
            // Checked before appending, so the body never passes the limit: with max_bytes 100 and
            // 90 held, a chunk of 20 is refused and the 90 stay.
            if (answer.body.size() + size > limits.max_bytes) {
                answer.too_large = true;
                return false;
            }
            answer.body.append(data, size);
            return in_time();
        };
        const auto on_progress = [&](std::uint64_t, std::uint64_t) { return in_time(); };
        httplib::Result result{nullptr, httplib::Error::Unknown};
        if (body) {
            // A POST answer is small; it is read whole and checked after.
            result = client.Post(target.path, *body, std::string(content_type));
            // The result holds a response only if the exchange succeeded, so it must be tested
            // before being read.
            if (result) {
                answer.status = result->status;
                answer.retry_after = retry_after_seconds(*result);
                // A longer POST answer is cut to the limit without setting too_large, unlike a
                // GET.
                answer.body = result->body.substr(0, limits.max_bytes);
            }
        } else {
            result = client.Get(target.path, httplib::Headers{{"Accept", "application/json"}}, on_response, on_data,
                                on_progress);
        }
        {
            // Must happen before client goes out of scope, or stop() could call into a destroyed
            // object.
            std::lock_guard lock(stop.mutex_);
            stop.client_ = nullptr;
        }
        // The specific causes come first, because cancelling from a callback also leaves an error
        // in result that would hide the real reason. An answer completed after the deadline counts
        // as timed out too.
        if (answer.too_large) answer.error = "larger than " + std::to_string(limits.max_bytes) + " bytes";
        else if (stop.stopped()) answer.error = "stopped";
        else if (late || Clock::now() >= deadline) answer.error = "timed out after " + seconds_text(limits.timeout_seconds) + " s";
        else if (!result) answer.error = httplib::to_string(result.error());
        return answer;
    }
};

HttpAnswer http_get(std::string_view url, const HttpLimits& limits, HttpStop& stop) {
    return HttpExchange::run(url, nullptr, {}, limits, stop);
}

HttpAnswer http_post(std::string_view url, const std::string& body, std::string_view content_type,
                     const HttpLimits& limits, HttpStop& stop) {
    return HttpExchange::run(url, &body, content_type, limits, stop);
}

// Writing to a connection the peer has closed raises SIGPIPE, which by default ends the process;
// blocked, the write fails with an error instead. The mask belongs to the calling thread, so call
// this on the thread that runs the exchanges.
void block_broken_pipe_on_this_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace sdk
