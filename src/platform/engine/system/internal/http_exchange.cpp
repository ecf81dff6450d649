/*
 * Runs one blocking HTTP exchange under a deadline, a size cap and a stop flag. http_get and
 * http_post parse the URL, fix the deadline and hand the request to HttpExchange, whose callbacks
 * fill one answer as headers and body arrive. A callback that ends the transfer records a reason
 * and returns false; finish looks at that reason first, since the client's own error would not
 * tell why.
 */
#include "platform/engine/system/internal/http_exchange.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>

#include <signal.h>

#include <httplib.h>

#include "platform/engine/system/internal/url_opener.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "dinohunt";
constexpr const char* kStopped = "stopped: shutting down";

// %g drops trailing zeros, so 5.0 reads "5" and 2.5 reads "2.5".
std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string timed_out(double timeout_seconds) { return "timed out after " + seconds_text(timeout_seconds) + " s"; }

// The number must use up the whole text, so an empty port or "80x" is refused; 0 and 65536 fail
// the range test.
bool valid_port(std::string_view digits) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

bool valid_authority(std::string_view authority) {
    if (authority.empty() || authority.find_first_of("@ \"<>\\^`{|}") != std::string_view::npos) return false;
    std::size_t host_end = authority.size();
    // An IPv6 literal has colons of its own, so the host ends after the bracket: "[::1]:8080"
    // gives host_end 5 and the port text "8080".
    if (authority.front() == '[') {
        host_end = authority.find(']');
        if (host_end == std::string_view::npos) return false;
        ++host_end;
    } else {
        // Without a colon find returns npos, which min turns into the full length, meaning no
        // port.
        host_end = std::min(authority.find(':'), authority.size());
    }
    if (host_end == 0) return false;
    if (host_end == authority.size()) return true;
    return authority[host_end] == ':' && valid_port(authority.substr(host_end + 1));
}

std::string transport_error(httplib::Error error, const ParsedUrl& url) {
    switch (error) {
    case httplib::Error::Connection:
        return "cannot connect to " + url.origin;
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
        return "secure connection to " + url.origin + " failed (" + httplib::to_string(error) + ")";
    default:
        return "request to " + quoted_url(url.text) + " failed (" + httplib::to_string(error) + ")";
    }
}

bool is_success(int status) { return status >= 200 && status < 300; }

/// The declared length is checked before any body byte arrives, so an oversized answer is
/// refused without reading it.
bool declared_too_large(const httplib::Response& res, std::size_t max_bytes) {
    // A missing or unreadable length counts as not too large; on_data then applies the cap to the
    // bytes that really arrive.
    if (!res.has_header("Content-Length")) return false;
    const std::string value = res.get_header_value("Content-Length");
    unsigned long long length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    return ec == std::errc() && end == value.data() + value.size() && length > max_bytes;
}

// Reads only the whole-seconds form: "120" gives 120, while a date or a missing header gives 0.
double retry_after_seconds(const httplib::Response& res) {
    const std::string value = res.get_header_value("Retry-After");
    unsigned seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    return ec == std::errc() && end == value.data() + value.size() ? seconds : 0.0;
}

// Why a callback cut the transfer short; None leaves the outcome to the client's own result.
enum class StopReason { None, Answered, Deadline, TooLarge, Stopped };

}  // namespace

// On an error out may be partly filled (text and scheme are set before the authority is checked),
// so use it only after an empty result.
std::string parse_url(std::string_view url, ParsedUrl& out) {
    if (!has_web_scheme(url)) return "unsupported URL scheme in " + quoted_url(url) + ": only http and https";
    // The target ends up in the request line, which a CR or LF would break in two.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "invalid URL " + quoted_url(url) + ": control characters";
    const std::size_t sep = url.find("://");
    out.text = std::string(url);
    out.scheme.clear();
    for (char c : url.substr(0, sep)) out.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view rest = url.substr(sep + 3);
    const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authority_end);
    if (!valid_authority(authority)) return "invalid URL " + quoted_url(url) + ": bad host or port";
    out.origin = out.scheme + "://" + std::string(authority);
    std::string_view target = rest.substr(authority_end);
    target = target.substr(0, std::min(target.find('#'), target.size()));
    // A query may follow the host directly: "host?q=1#top" after the scheme gives "/?q=1". The
    // fragment was cut above because it is not part of an HTTP request.
    out.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
    return {};
}

void HttpStop::stop() {
    // The lock orders this against register_client: either the client is already registered and
    // gets the call below, or it registers later and finds the flag set.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (client_) client_->stop();
}

Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

/// One exchange with its client registered in the stop handle while it runs.
class HttpExchange {
public:
    // Keeps references, so both arguments must outlive the exchange. An object serves one run,
    // because the answer is moved out at the end.
    HttpExchange(const HttpRequest& request, HttpStop& stop) : request_(request), stop_(stop) {}

    HttpAnswer run() {
        const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(request_.deadline - Clock::now());
        // Less than a microsecond left rounds to 0 and also counts as timed out, before any client
        // is made.
        if (remaining.count() <= 0) return failed(timed_out(request_.timeout_seconds));
        httplib::Client client(request_.url.origin);
        if (!client.is_valid()) return failed("invalid URL " + quoted_url(request_.url.text));
        // Each of these limits covers a single wait, not the whole exchange, so keep_going also
        // checks the clock while data moves.
        client.set_connection_timeout(remaining);
        client.set_read_timeout(remaining);
        client.set_write_timeout(remaining);
        client.set_follow_location(false);  // a caller that follows redirects bounds them
        client.set_keep_alive(false);
        if (!register_client(&client)) return failed(kStopped);
        httplib::Response response;
        httplib::Error error = httplib::Error::Success;
        httplib::Request req = build_request();
        const bool sent = client.send(req, response, error);
        // Must come before client is destroyed on return; the lock inside waits for a stop() that
        // is still using the pointer.
        register_client(nullptr);
        return finish(sent, error);
    }

private:
    const HttpRequest& request_;
    HttpStop& stop_;
    HttpAnswer answer_;
    StopReason why_ = StopReason::None;

    // Status, headers and any partial body gathered so far stay in the answer; the filled error
    // alone marks it as not arrived.
    HttpAnswer failed(std::string error) {
        answer_.error = std::move(error);
        return std::move(answer_);
    }

    bool register_client(httplib::Client* client) {
        std::lock_guard lock(stop_.mutex_);
        stop_.client_ = client;
        return client == nullptr || !stop_.stopped_;
    }

    // The stop flag is tested before the clock, so a shutdown is reported as one even when time
    // has run out too.
    bool keep_going() {
        if (stop_.stopped()) why_ = StopReason::Stopped;
        else if (Clock::now() >= request_.deadline) why_ = StopReason::Deadline;
        return why_ == StopReason::None;
    }

    bool on_response(const httplib::Response& res) {
        answer_.status = res.status;
        answer_.content_type = res.get_header_value("Content-Type");
        answer_.retry_after = retry_after_seconds(res);
        // Tested before the size, so a 404 that declares a huge body is still an answer and not a
        // TooLarge error.
        if (!is_success(res.status)) {
            answer_.location = res.get_header_value("Location");
            why_ = StopReason::Answered;  // the body of a refusal or redirect is not needed
            return false;
        }
        if (declared_too_large(res, request_.max_bytes)) {
            why_ = StopReason::TooLarge;
            return false;
        }
        return keep_going();
    }

    bool on_data(const char* data, std::size_t size) {
        if (!keep_going()) return false;
        // Checked before appending, so the body never exceeds the cap: with a cap of 1000 and 900
        // held, a chunk of 100 fits and one of 101 is refused.
        if (answer_.body.size() + size > request_.max_bytes) {
            why_ = StopReason::TooLarge;
            return false;
        }
        answer_.body.append(data, size);
        return true;
    }

    httplib::Request build_request() {
        httplib::Request req;
        // The pointer decides, not the content: an empty body string still makes a POST.
        req.method = request_.post_body ? "POST" : "GET";
        req.path = request_.url.target;
        req.headers = {{"User-Agent", kUserAgent}};
        if (!request_.accept.empty()) req.headers.emplace("Accept", std::string(request_.accept));
        if (request_.post_body) {
            req.body = *request_.post_body;
            req.headers.emplace("Content-Type", std::string(request_.content_type));
        }
        // The callbacks capture this, so the request must not outlive the exchange; run keeps it
        // as a local.
        req.response_handler = [this](const httplib::Response& res) { return on_response(res); };
        req.content_receiver = [this](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
            return on_data(data, size);
        };
        req.progress = [this](std::uint64_t, std::uint64_t) { return keep_going(); };
        return req;
    }

    HttpAnswer finish(bool sent, httplib::Error error) {
        switch (why_) {
        // Cutting the transfer after the headers was deliberate, so whatever send returned, error
        // stays empty and the status stands.
        case StopReason::Answered:
            return std::move(answer_);
        case StopReason::Deadline:
            return failed(timed_out(request_.timeout_seconds));
        case StopReason::TooLarge:
            answer_.too_large = true;
            return failed("larger than " + std::to_string(request_.max_bytes) + " bytes");
        case StopReason::Stopped:
            return failed(kStopped);
        case StopReason::None:
            break;
        }
        // From here on the send failed without a callback asking for it. A stop can break the
        // connection while no callback runs, hence the second look at the flag.
        if (sent) return std::move(answer_);
        // A read or connect timeout of the client fires at the deadline, since both were set
        // to the time left.
        if (stop_.stopped()) return failed(kStopped);
        // A failure in the last millisecond before the deadline counts as a timeout, and a
        // connection timeout does at any moment.
        if (Clock::now() + std::chrono::milliseconds(1) >= request_.deadline || error == httplib::Error::ConnectionTimeout)
            return failed(timed_out(request_.timeout_seconds));
        return failed(transport_error(error, request_.url));
    }
};

HttpAnswer http_exchange(const HttpRequest& request, HttpStop& stop) { return HttpExchange(request, stop).run(); }

namespace {

/// Fills in the request's URL and limits, or answers what is wrong with the URL.
HttpAnswer exchange_by_url(std::string_view url, HttpRequest request, const HttpLimits& limits, HttpStop& stop) {
    if (std::string problem = parse_url(url, request.url); !problem.empty()) {
        HttpAnswer answer;
        answer.error = std::move(problem);
        return answer;
    }
    // The allowance starts here and becomes a fixed point in time, so later steps share it instead
    // of each getting a new one.
    request.deadline = deadline_after(limits.timeout_seconds);
    request.timeout_seconds = limits.timeout_seconds;
    request.max_bytes = limits.max_bytes;
    return http_exchange(request, stop);
}

}  // namespace

HttpAnswer http_get(std::string_view url, std::string_view accept, const HttpLimits& limits, HttpStop& stop) {
    return exchange_by_url(url, {.accept = accept}, limits, stop);
}

HttpAnswer http_post(std::string_view url, const std::string& body, std::string_view content_type,
                     const HttpLimits& limits, HttpStop& stop) {
    // The body goes by address and the content type as a view; the call blocks until the exchange
    // ends, so the caller's storage lasts long enough.
    return exchange_by_url(url, {.post_body = &body, .content_type = content_type}, limits, stop);
}

// SIGPIPE from a write goes to the writing thread, so a per-thread mask is enough. Threads started
// later from this one inherit it.
void block_broken_pipe_on_this_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace engine
