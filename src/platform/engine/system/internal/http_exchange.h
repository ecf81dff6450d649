#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace httplib {
class Client;
}

namespace engine {

/// An http(s) URL split for the client.
struct ParsedUrl {
    std::string text;
    std::string scheme;  // lower case
    std::string origin;  // scheme://host[:port]
    std::string target;  // path and query, at least "/"
};

/// Splits an http(s) URL; returns what is wrong with it (naming it), or empty.
[[nodiscard]] std::string parse_url(std::string_view url, ParsedUrl& out);

/// Lets another thread stop an exchange in flight (its owner going away).
class HttpStop {
public:
    /// Stops the exchange in flight, if any, and every later one.
    void stop();
    [[nodiscard]] bool stopped() const { return stopped_.load(); }

private:
    friend class HttpExchange;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    httplib::Client* client_ = nullptr;  // the exchange's, while one is in flight
};

/// One request. Redirects are not followed: a 3xx answer carries its Location.
struct HttpRequest {
    ParsedUrl url{};
    /// Sent as a POST when set, else the request is a GET.
    const std::string* post_body = nullptr;
    std::string_view content_type{};
    std::string_view accept{};
    /// The exchange ends by then, connection included.
    std::chrono::steady_clock::time_point deadline{};
    /// The whole request's allowance, for the message when the deadline passes.
    double timeout_seconds = 0.0;
    /// A larger body is refused, by its declared length before it is read, else as it arrives.
    std::size_t max_bytes = 0;
};

/// How one exchange ended. `error` is empty exactly when an answer arrived (any status);
/// only a 2xx answer's body is read.
struct HttpAnswer {
    int status = 0;
    std::string body;
    std::string content_type;
    /// The Location of a redirect.
    std::string location;
    /// Seconds from a Retry-After header, 0 when there was none.
    double retry_after = 0.0;
    std::string error;
    /// The answer was refused for its size.
    bool too_large = false;
    [[nodiscard]] bool arrived() const { return error.empty(); }
    [[nodiscard]] bool success() const { return arrived() && status >= 200 && status < 300; }
};

/// Blocks for at most the time to the deadline: call it on a worker thread.
[[nodiscard]] HttpAnswer http_exchange(const HttpRequest& request, HttpStop& stop);

/// Limits of one exchange by URL.
struct HttpLimits {
    /// Wall-clock seconds the whole exchange may take, connection included.
    double timeout_seconds = 5.0;
    /// Larger answers are refused while they arrive.
    std::size_t max_bytes = 1024 * 1024;
};

/// A GET of an http(s) URL asking for `accept`; a URL that is not one is an error answer.
[[nodiscard]] HttpAnswer http_get(std::string_view url, std::string_view accept, const HttpLimits& limits, HttpStop& stop);
/// A POST of `body` as `content_type`; same rules as http_get.
[[nodiscard]] HttpAnswer http_post(std::string_view url, const std::string& body, std::string_view content_type,
                                   const HttpLimits& limits, HttpStop& stop);

/// A deadline `seconds` of wall-clock time from now.
[[nodiscard]] std::chrono::steady_clock::time_point deadline_after(double seconds);

/// Blocks SIGPIPE on the calling thread, so a peer that hangs up mid-send fails the write
/// instead of ending the process. Call first thing on every worker thread that talks HTTP.
void block_broken_pipe_on_this_thread();

}  // namespace engine
