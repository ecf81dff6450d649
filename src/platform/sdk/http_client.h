#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace sdk {

/// Limits of one HTTP exchange of the SDK clients.
struct HttpLimits {
    /// Wall-clock seconds the whole exchange may take, connection included.
    double timeout_seconds = 5.0;
    /// Larger answers are refused while they arrive.
    std::size_t max_bytes = 1024 * 1024;
};

/// How one exchange ended. `error` is empty exactly when an answer arrived whole (any status).
struct HttpAnswer {
    int status = 0;
    std::string body;
    /// Seconds from a Retry-After header, 0 when there was none.
    double retry_after = 0.0;
    std::string error;
    /// The answer was refused for its size.
    bool too_large = false;
    [[nodiscard]] bool arrived() const { return error.empty(); }
};

/// Lets another thread stop an exchange in flight (the engine going away).
class HttpStop {
public:
    /// Stops the exchange in flight, if any, and every later one.
    void stop();
    [[nodiscard]] bool stopped() const { return stopped_.load(); }

private:
    friend class HttpExchange;
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    void* client_ = nullptr;  // the exchange's client while one is in flight
};

/// A GET of an http URL. Blocks for at most the timeout: call it on a worker thread.
[[nodiscard]] HttpAnswer http_get(std::string_view url, const HttpLimits& limits, HttpStop& stop);
/// A POST of `body` as `content_type`; same rules as http_get.
[[nodiscard]] HttpAnswer http_post(std::string_view url, const std::string& body, std::string_view content_type,
                                   const HttpLimits& limits, HttpStop& stop);

/// Blocks SIGPIPE on the calling thread, so a peer that hangs up mid-send fails the write
/// instead of ending the process. Call first thing on every worker thread that talks HTTP.
void block_broken_pipe_on_this_thread();

}  // namespace sdk
