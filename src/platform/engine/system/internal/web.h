#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"

namespace engine {

class Log;
class Sprite;
class Texture;

/// One picture fetched over http or https by `Web::download_image`. A worker thread fills it
/// in and then sets `done()`; everything else is read on the main thread once `done()` holds,
/// so a routine can wait with `auto finished = [d] { return d->done(); };` and
/// `co_await wait_until(finished);` and then take the sprite. (Keep the lambda named: GCC 12
/// destroys a closure temporary written inside a co_await expression twice.)
/// Shared between the caller and the worker; it outlives the engine if the caller keeps it.
class ImageDownload {
public:
    /// Made by `Web::download_image`; not useful on its own.
    explicit ImageDownload(std::string url) : url_(std::move(url)) {}
    ImageDownload(const ImageDownload&) = delete;
    ImageDownload& operator=(const ImageDownload&) = delete;

    /// The link as it was asked for (before any redirect).
    [[nodiscard]] const std::string& url() const { return url_; }
    /// Any thread: true once the request has ended, whatever the outcome.
    [[nodiscard]] bool done() const { return done_.load(std::memory_order_acquire); }
    /// Done, and the body decoded as an image.
    [[nodiscard]] bool ok() const { return done() && error_.empty(); }
    /// After done(): why it failed ("HTTP 404 from <url>", "timed out after 10 s",
    /// "larger than 4194304 bytes", "not an image: ...", "unsupported URL scheme ..."); empty
    /// when ok.
    [[nodiscard]] const std::string& error() const;
    /// After done(): status of the last HTTP answer, 0 when none came.
    [[nodiscard]] int status() const;
    /// After done(): size of the decoded image in pixels, 0 when it failed.
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    /// Main thread, after done(): the picture as an RGBA texture, rows from the top, the same
    /// object on every call; null when the download failed.
    [[nodiscard]] std::shared_ptr<Texture> texture();
    /// Main thread, after done(): a sprite showing the whole texture; null when it failed.
    [[nodiscard]] std::shared_ptr<Sprite> sprite();

private:
    friend class Web;

    const std::string url_;
    std::atomic<bool> done_{false};
    // Written by the worker before done_ is set (release), read after (acquire).
    int status_ = 0;
    std::string error_;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgba_;
    // Main thread only.
    std::shared_ptr<Texture> texture_;
    std::shared_ptr<Sprite> sprite_;
};

/// Fetches pictures from the web without blocking the frame: each request runs on its own
/// worker thread. Finished workers are joined at the end of the frame, where failures are
/// logged ("WEB: ..."); the rest are stopped and joined when the engine goes.
class Web : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Web;
    static constexpr double kDefaultTimeoutSeconds = 10.0;
    static constexpr std::size_t kDefaultMaxBytes = 4u * 1024u * 1024u;
    /// Redirects followed before a request gives up.
    static constexpr int kMaxRedirects = 5;
    /// Larger pictures are refused before decoding (width × height).
    static constexpr std::int64_t kMaxPixels = 4096 * 4096;

    explicit Web(Engine& engine);
    ~Web() override;
    Web(const Web&) = delete;
    Web& operator=(const Web&) = delete;

    /// Starts fetching the picture at an http or https `url` and returns at once. The whole
    /// request, redirects included, ends after `timeout_seconds` (> 0) of wall-clock time;
    /// a body beyond `max_bytes` is refused while it arrives. Other schemes fail at once.
    /// Main thread, any frame phase.
    [[nodiscard]] std::shared_ptr<ImageDownload> download_image(std::string_view url,
                                                                double timeout_seconds = kDefaultTimeoutSeconds,
                                                                std::size_t max_bytes = kDefaultMaxBytes);
    /// Requests whose worker has not been joined yet.
    [[nodiscard]] std::size_t pending() const { return jobs_.size(); }

    /// Joins finished workers and logs their failures.
    void end_frame() override;

private:
    struct Job;
    void reap(bool wait_for_all);
    void report(const ImageDownload& download);

    Log& log_;
    std::vector<std::unique_ptr<Job>> jobs_;
};


}  // namespace engine
