/*
 * Downloads pictures on worker threads and turns the result into a Texture or Sprite on the main
 * thread. Web::download_image checks the URL, then starts a Job whose thread runs fetch_image: one
 * exchange per hop, redirects followed, the body decoded to RGBA. The worker fills the
 * ImageDownload it shares with the caller and sets done_ last, so a reader that has seen done()
 * may read the other fields without a lock. At the end of a frame reap joins the finished threads
 * and logs failures; the destructor stops the remaining ones first and then joins them.
 */
#include "platform/engine/system/internal/web.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <chrono>
#include <climits>
#include <exception>
#include <system_error>
#include <thread>

#include <stb_image.h>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/texture.h"
#include "platform/engine/system/internal/http_exchange.h"
#include "platform/engine/system/internal/url_opener.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

/// What a worker hands back to the main thread.
struct Fetched {
    int status = 0;
    std::string error;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Leaves status and size at 0, for requests that end without any HTTP answer to report.
Fetched failure(std::string error) {
    Fetched f;
    f.error = std::move(error);
    return f;
}

/// Resolves a Location header against the URL that answered with it.
std::string resolve_location(const ParsedUrl& base, const std::string& location) {
    const std::size_t colon = location.find(':');
    const std::size_t first_special = location.find_first_of("/?#");
    const bool absolute = colon != std::string::npos && colon > 0 && colon < first_special &&
                          std::isalpha(static_cast<unsigned char>(location.front()));
    if (absolute) return location;
    // "//host/x.png" names a new host but keeps the scheme of the URL that answered.
    if (location.rfind("//", 0) == 0) return base.scheme + ":" + location;
    if (!location.empty() && location.front() == '/') return base.origin + location;
    // The query goes before the last slash is looked for, since it may hold slashes itself. With
    // target "/img/a.png?u=/z", location "b.png" resolves to "/img/b.png" on the same origin.
    const std::string path = base.target.substr(0, base.target.find('?'));
    return base.origin + path.substr(0, path.rfind('/') + 1) + location;
}

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

/// One exchange, redirects not followed; an answer other than an image or a redirect to
/// follow is an error naming the status.
HttpAnswer fetch_once(const ParsedUrl& url, Clock::time_point deadline, double timeout_seconds, std::size_t max_bytes,
                      HttpStop& stop) {
    HttpAnswer answer = http_exchange({.url = url,
                                       .accept = "image/*",
                                       .deadline = deadline,
                                       .timeout_seconds = timeout_seconds,
                                       .max_bytes = max_bytes},
                                      stop);
    if (!answer.arrived() || answer.success()) return answer;
    // A returned answer with its location still set tells fetch_image to make another hop.
    if (is_redirect(answer.status) && !answer.location.empty()) return answer;
    answer.error = "HTTP " + std::to_string(answer.status) + " from " + quoted_url(url.text);
    if (is_redirect(answer.status)) answer.error += " without a Location header";
    // A 404 may carry a Location header too; clearing it keeps a failed answer from looking like
    // one to follow.
    answer.location.clear();
    return answer;
}

void decode_image(const HttpAnswer& answer, Fetched& out) {
    // Returns nothing, so the checks below can record the reason and leave in one statement. The
    // content type is added because a server often answers with an HTML page where a picture was
    // expected.
    const auto fail = [&](const char* why) {
        out.error = std::string("not an image: ") + (why ? why : "cannot decode");
        if (!answer.content_type.empty()) out.error += " (Content-Type " + answer.content_type + ")";
    };
    if (answer.body.empty()) return fail("empty body");
    const auto* bytes = reinterpret_cast<const stbi_uc*>(answer.body.data());
    // The narrowing to int relies on the INT_MAX limit that download_image asserts for max_bytes.
    const int length = static_cast<int>(answer.body.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Reads just the header, so the size is known before any pixel memory is taken.
    if (!stbi_info_from_memory(bytes, length, &width, &height, &channels)) return fail(stbi_failure_reason());
    // A small compressed file can claim a huge picture; refuse it before allocating.
    if (static_cast<std::int64_t>(width) * height > Web::kMaxPixels) {
        // The product is taken in 64 bits so it cannot overflow int. 4096x4096 is 16777216 and
        // still passes; 5000x4000 is 20000000 and is refused.
        out.error = "image too large: " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
        return;
    }
    // The final 4 asks for RGBA whatever the file holds, which is what the width * height * 4 copy
    // below depends on; channels still receives the file's own count.
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &width, &height, &channels, 4);
    if (!pixels) return fail(stbi_failure_reason());
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    out.width = width;
    out.height = height;
}

/// The worker's whole job: fetch, follow redirects, decode.
Fetched fetch_image(const std::string& url, double timeout_seconds, std::size_t max_bytes, HttpStop& stop) {
    Fetched out;
    // Computed once for the whole chain, so redirects share the time budget instead of each
    // starting a new one.
    const Clock::time_point deadline = deadline_after(timeout_seconds);
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        ParsedUrl parsed;
        if (std::string problem = parse_url(current, parsed); !problem.empty()) {
            out.error = redirects == 0 ? problem : "redirect from " + quoted_url(url) + " leads to " + problem;
            return out;
        }
        HttpAnswer answer = fetch_once(parsed, deadline, timeout_seconds, max_bytes, stop);
        // Stored before the error check so that a failed download still reports its status, such
        // as 404.
        out.status = answer.status;
        if (!answer.error.empty()) {
            out.error = std::move(answer.error);
            return out;
        }
        if (answer.location.empty()) {
            decode_image(answer, out);
            return out;
        }
        // Tested after the exchange: with a limit of 5, up to six requests are made, and it is the
        // sixth answer asking for yet another hop that fails.
        if (redirects == Web::kMaxRedirects) {
            out.error = "more than " + std::to_string(Web::kMaxRedirects) + " redirects from " + quoted_url(url);
            return out;
        }
        // Resolved against the hop that just answered, not the first URL, so relative redirects
        // work after a change of host.
        current = resolve_location(parsed, answer.location);
    }
}

}  // namespace

// ---- ImageDownload -----------------------------------------------------------------------

const std::string& ImageDownload::error() const {
    // done() loads with acquire, which pairs with the worker's release store; reading error_
    // earlier would be a data race.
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
        // The pixels are moved out, leaving rgba_ empty, so the texture can be built once; later
        // calls return the cached object.
        texture_ = std::make_shared<Texture>(width_, height_, std::move(rgba_));
        texture_->set_name(url_);
    }
    return texture_;
}

std::shared_ptr<Sprite> ImageDownload::sprite() {
    if (!sprite_) {
        // Goes through texture(), which brings its done() check and its null on failure. The
        // sprite and direct callers share one texture.
        std::shared_ptr<Texture> tex = texture();
        if (!tex) return nullptr;
        sprite_ = std::make_shared<Sprite>();
        sprite_->set_name(url_);
        sprite_->texture = std::move(tex);
        // In pixels: a 640x480 picture gives the rect (0, 0, 640, 480).
        sprite_->rect = vec4(0.0f, 0.0f, static_cast<float>(width_), static_cast<float>(height_));
    }
    return sprite_;
}

// ---- Web ---------------------------------------------------------------------------------

struct Web::Job {
    std::shared_ptr<ImageDownload> download;
    HttpStop stop;
    std::thread thread;
};

Web::Web(Engine& engine) : log_(engine.log()) {}

Web::~Web() {
    // Every worker is told to stop before the first join, so they wind down together rather than
    // one after another.
    for (auto& job : jobs_) job->stop.stop();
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
        // Has to stay the last statement: once it is visible the main thread may read, and even
        // move from, the fields above.
        d.done_.store(true, std::memory_order_release);
    };

    // Parsed on the calling thread, so a bad link comes back already done and failed, with no
    // thread started.
    ParsedUrl parsed;
    if (std::string problem = parse_url(url, parsed); !problem.empty()) {
        complete(*download, failure(std::move(problem)));
        report(*download);
        return download;
    }
    auto job = std::make_unique<Job>();
    job->download = download;
    HttpStop& stop = job->stop;
    try {
        // The thread holds its own shared_ptr to the download, so the caller may drop theirs at
        // any time. stop is captured by reference and lives in the Job, which reap destroys after
        // the join.
        job->thread = std::thread([download, &stop, timeout_seconds, max_bytes, complete] {
            block_broken_pipe_on_this_thread();
            Fetched fetched;
            try {
                fetched = fetch_image(download->url(), timeout_seconds, max_bytes, stop);
            } catch (const std::exception& e) {
                // An exception leaving a thread function would terminate the program; here it
                // becomes a failed download, and done_ still gets set.
                fetched = failure(std::string("request failed: ") + e.what());
            }
            complete(*download, std::move(fetched));
        });
    } catch (const std::system_error& e) {
        // No thread exists at this point, so the Job is simply dropped and the download completes
        // on the calling thread.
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
        // When not waiting for all, done_ is already set and the worker has next to nothing left
        // to run, so the join hardly delays the frame.
        if (job->thread.joinable()) job->thread.join();
        // Downloads cut short by shutdown are not logged as failures.
        if (!wait_for_all) report(*job->download);
        return true;
    });
}

void Web::report(const ImageDownload& download) {
    if (!download.ok()) log_.warning("WEB: cannot download image " + quoted_url(download.url()) + ": " + download.error());
}


}  // namespace engine
