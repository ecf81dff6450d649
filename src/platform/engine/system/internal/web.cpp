#include "platform/engine/system/internal/web.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <signal.h>

#include <httplib.h>
#include <stb_image.h>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/texture.h"
#include "platform/engine/system/internal/url_opener.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "dinohunt";

/// Lets the engine stop a worker that is still fetching when it shuts down.
struct Abort {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    httplib::Client* client = nullptr;  // the worker's, while a request is in flight
};

/// What a worker hands back to the main thread.
struct Fetched {
    int status = 0;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

Fetched failure(std::string error) {
    Fetched f;
    f.error = std::move(error);
    return f;
}

struct ParsedUrl {
    std::string text;
    std::string scheme;  // lower case
    std::string origin;  // scheme://host[:port]
    std::string target;  // path and query, at least "/"
};

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string timed_out(double timeout_seconds) { return "timed out after " + seconds_text(timeout_seconds) + " s"; }

bool valid_port(std::string_view digits) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

bool valid_authority(std::string_view authority) {
    if (authority.empty() || authority.find_first_of("@ \"<>\\^`{|}") != std::string_view::npos) return false;
    std::size_t host_end = authority.size();
    if (authority.front() == '[') {
        host_end = authority.find(']');
        if (host_end == std::string_view::npos) return false;
        ++host_end;
    } else {
        host_end = std::min(authority.find(':'), authority.size());
    }
    if (host_end == 0) return false;
    if (host_end == authority.size()) return true;
    return authority[host_end] == ':' && valid_port(authority.substr(host_end + 1));
}

/// Splits an http(s) URL for the client; returns what is wrong with it, or empty.
std::string parse_url(std::string_view url, ParsedUrl& out) {
    if (!has_web_scheme(url)) return "unsupported URL scheme in " + quoted_url(url) + ": only http and https";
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
    out.target = target.empty() || target.front() != '/' ? "/" + std::string(target) : std::string(target);
    return {};
}

/// Resolves a Location header against the URL that answered with it.
std::string resolve_location(const ParsedUrl& base, const std::string& location) {
    const std::size_t colon = location.find(':');
    const std::size_t first_special = location.find_first_of("/?#");
    const bool absolute = colon != std::string::npos && colon > 0 && colon < first_special &&
                          std::isalpha(static_cast<unsigned char>(location.front()));
    if (absolute) return location;
    if (location.rfind("//", 0) == 0) return base.scheme + ":" + location;
    if (!location.empty() && location.front() == '/') return base.origin + location;
    const std::string path = base.target.substr(0, base.target.find('?'));
    return base.origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// One HTTP exchange, without following redirects.
struct Hop {
    int status = 0;
    std::string error;
    std::string location;  // set for a redirect
    std::string content_type;
    std::string body;
};

enum class StopReason { None, Answered, Deadline, TooLarge, Stopped };

constexpr const char* kStopped = "stopped: the engine shut down";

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

/// Checks the declared length before any body byte arrives, so an oversized answer is
/// refused without reading it.
bool declared_too_large(const httplib::Response& res, std::size_t max_bytes) {
    if (!res.has_header("Content-Length")) return false;
    const std::string value = res.get_header_value("Content-Length");
    unsigned long long length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    return ec == std::errc() && end == value.data() + value.size() && length > max_bytes;
}

Hop fetch_once(const ParsedUrl& url, Clock::time_point deadline, double timeout_seconds, std::size_t max_bytes,
               Abort& abort) {
    Hop hop;
    const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) {
        hop.error = timed_out(timeout_seconds);
        return hop;
    }
    httplib::Client client(url.origin);
    if (!client.is_valid()) {
        hop.error = "invalid URL " + quoted_url(url.text);
        return hop;
    }
    client.set_connection_timeout(remaining);
    client.set_read_timeout(remaining);
    client.set_write_timeout(remaining);
    client.set_follow_location(false);  // followed here, a bounded number of times
    client.set_keep_alive(false);
    {
        std::lock_guard lock(abort.mutex);
        if (abort.stop) {
            hop.error = kStopped;
            return hop;
        }
        abort.client = &client;
    }

    StopReason why = StopReason::None;
    const auto keep_going = [&] {
        if (abort.stop) why = StopReason::Stopped;
        else if (Clock::now() >= deadline) why = StopReason::Deadline;
        return why == StopReason::None;
    };
    const auto on_response = [&](const httplib::Response& res) {
        hop.status = res.status;
        hop.content_type = res.get_header_value("Content-Type");
        if (res.status < 200 || res.status >= 300) {
            if (is_redirect(res.status)) hop.location = res.get_header_value("Location");
            why = StopReason::Answered;  // the body of a refusal or redirect is not needed
            return false;
        }
        if (declared_too_large(res, max_bytes)) {
            why = StopReason::TooLarge;
            return false;
        }
        return keep_going();
    };
    const auto on_data = [&](const char* data, std::size_t size) {
        if (!keep_going()) return false;
        if (hop.body.size() + size > max_bytes) {
            why = StopReason::TooLarge;
            return false;
        }
        hop.body.append(data, size);
        return true;
    };
    const auto on_progress = [&](std::uint64_t, std::uint64_t) { return keep_going(); };
    const httplib::Headers headers{{"Accept", "image/*"}, {"User-Agent", kUserAgent}};
    const httplib::Result result = client.Get(url.target, headers, on_response, on_data, on_progress);
    {
        std::lock_guard lock(abort.mutex);
        abort.client = nullptr;
    }

    switch (why) {
    case StopReason::Answered:
        if (is_redirect(hop.status) && !hop.location.empty()) return hop;
        hop.error = "HTTP " + std::to_string(hop.status) + " from " + quoted_url(url.text);
        if (is_redirect(hop.status)) hop.error += " without a Location header";
        return hop;
    case StopReason::Deadline:
        hop.error = timed_out(timeout_seconds);
        return hop;
    case StopReason::TooLarge:
        hop.error = "larger than " + std::to_string(max_bytes) + " bytes";
        return hop;
    case StopReason::Stopped:
        hop.error = kStopped;
        return hop;
    case StopReason::None:
        break;
    }
    if (!result) {
        // A read or connect timeout of the client fires at the deadline, since both were set to
        // the time left.
        if (abort.stop) hop.error = kStopped;
        else if (Clock::now() + std::chrono::milliseconds(1) >= deadline ||
                 result.error() == httplib::Error::ConnectionTimeout)
            hop.error = timed_out(timeout_seconds);
        else hop.error = transport_error(result.error(), url);
    }
    return hop;
}

void decode_image(const Hop& hop, Fetched& out) {
    const auto fail = [&](const char* why) {
        out.error = std::string("not an image: ") + (why ? why : "cannot decode");
        if (!hop.content_type.empty()) out.error += " (Content-Type " + hop.content_type + ")";
    };
    if (hop.body.empty()) return fail("empty body");
    const auto* bytes = reinterpret_cast<const stbi_uc*>(hop.body.data());
    const int length = static_cast<int>(hop.body.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) return fail(stbi_failure_reason());
    // A small compressed file can claim a huge picture; refuse it before allocating.
    if (static_cast<std::int64_t>(width) * height > Web::kMaxPixels) {
        out.error = "image too large: " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
        return;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!pixels) return fail(stbi_failure_reason());
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    out.width = width;
    out.height = height;
}

/// The worker's whole job: fetch, follow redirects, decode.
Fetched fetch_image(const std::string& url, double timeout_seconds, std::size_t max_bytes, Abort& abort) {
    Fetched out;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_seconds));
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        ParsedUrl parsed;
        if (std::string problem = parse_url(current, parsed); !problem.empty()) {
            out.error = redirects == 0 ? problem : "redirect from " + quoted_url(url) + " leads to " + problem;
            return out;
        }
        Hop hop = fetch_once(parsed, deadline, timeout_seconds, max_bytes, abort);
        out.status = hop.status;
        if (!hop.error.empty()) {
            out.error = std::move(hop.error);
            return out;
        }
        if (hop.location.empty()) {
            decode_image(hop, out);
            return out;
        }
        if (redirects == Web::kMaxRedirects) {
            out.error = "more than " + std::to_string(Web::kMaxRedirects) + " redirects from " + quoted_url(url);
            return out;
        }
        current = resolve_location(parsed, hop.location);
    }
}

/// A peer that closes while we send would raise SIGPIPE, whose default ends the process.
/// Blocked on this thread only, the write fails with EPIPE instead.
void block_broken_pipe_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

// ---- ImageDownload -----------------------------------------------------------------------

const std::string& ImageDownload::error() const {
    assert(done() && "ImageDownload::error() read before done()");
    return error_;
}

int ImageDownload::status() const {
    assert(done() && "ImageDownload::status() read before done()");
    return status_;
}

int ImageDownload::width() const {
    assert(done() && "ImageDownload::width() read before done()");
    return width_;
}

int ImageDownload::height() const {
    assert(done() && "ImageDownload::height() read before done()");
    return height_;
}

std::shared_ptr<Texture> ImageDownload::texture() {
    assert(done() && "ImageDownload::texture() called before done()");
    if (!ok()) return nullptr;
    if (!texture_) {
        texture_ = std::make_shared<Texture>(width_, height_, std::move(rgba_));
        texture_->set_name(url_);
    }
    return texture_;
}

std::shared_ptr<Sprite> ImageDownload::sprite() {
    if (!sprite_) {
        std::shared_ptr<Texture> tex = texture();
        if (!tex) return nullptr;
        sprite_ = std::make_shared<Sprite>();
        sprite_->set_name(url_);
        sprite_->texture = std::move(tex);
        sprite_->rect = vec4(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
    }
    return sprite_;
}

// ---- Web ---------------------------------------------------------------------------------

struct Web::Job {
    std::shared_ptr<ImageDownload> download;
    Abort abort;
    std::thread thread;
};

Web::Web(Engine& engine) : log_(engine.log()) {}

Web::~Web() {
    for (auto& job : jobs_) {
        std::lock_guard lock(job->abort.mutex);
        job->abort.stop = true;
        if (job->abort.client) job->abort.client->stop();
    }
    reap(true);
}

std::shared_ptr<ImageDownload> Web::download_image(std::string_view url, double timeout_seconds,
                                                   std::size_t max_bytes) {
    assert(timeout_seconds > 0.0 && "download_image needs a positive timeout");
    assert(max_bytes > 0 && max_bytes <= static_cast<std::size_t>(INT_MAX) &&
           "download_image size cap must be between 1 byte and 2 GiB");
    auto download = std::make_shared<ImageDownload>(std::string(url));
    // The worker's fields become visible to the main thread through the release of done_.
    const auto complete = [](ImageDownload& d, Fetched&& f) {
        d.status_ = f.status;
        d.error_ = std::move(f.error);
        d.width_ = f.width;
        d.height_ = f.height;
        d.rgba_ = std::move(f.rgba);
        d.done_.store(true, std::memory_order_release);
    };

    ParsedUrl parsed;
    if (std::string problem = parse_url(url, parsed); !problem.empty()) {
        complete(*download, failure(std::move(problem)));
        report(*download);
        return download;
    }
    auto job = std::make_unique<Job>();
    job->download = download;
    Abort& abort = job->abort;
    try {
        job->thread = std::thread([download, &abort, timeout_seconds, max_bytes, complete] {
            block_broken_pipe_signal();
            Fetched fetched;
            try {
                fetched = fetch_image(download->url(), timeout_seconds, max_bytes, abort);
            } catch (const std::exception& e) {
                fetched = failure(std::string("request failed: ") + e.what());
            }
            complete(*download, std::move(fetched));
        });
    } catch (const std::system_error& e) {
        complete(*download, failure(std::string("cannot start a download thread: ") + e.what()));
        report(*download);
        return download;
    }
    jobs_.push_back(std::move(job));
    return download;
}

void Web::end_frame() { reap(false); }

void Web::reap(bool wait_for_all) {
    std::erase_if(jobs_, [&](const std::unique_ptr<Job>& job) {
        if (!wait_for_all && !job->download->done()) return false;
        if (job->thread.joinable()) job->thread.join();
        if (!wait_for_all) report(*job->download);
        return true;
    });
}

void Web::report(const ImageDownload& download) {
    if (!download.ok()) log_.warning("WEB: cannot download image " + quoted_url(download.url()) + ": " + download.error());
}


}  // namespace engine
