/*
 * Fetches house ad pictures into three image widgets and switches those widgets on and off.
 * DownloadCustomAd reads the stored URLs and starts three coroutines that finish independently, in
 * no fixed order. Showing is separate from downloading, so a widget shown early displays the
 * scene's picture until its download succeeds.
 */
#include "ads/Downloader.h"

engine::Ref<Downloader> Downloader::_instance;

Downloader* Downloader::Instance(engine::Engine& engine) {
    if (!_instance) _instance = engine.find_object_of_type<Downloader>(true);
    return _instance;
}

// The first component to wake keeps the record; a later one leaves it alone, and on_destroy clears
// it only for the recorded component.
void Downloader::awake() {
    if (!_instance) _instance = this;
}

void Downloader::on_destroy() {
    if (_instance == this) _instance = nullptr;
}

std::string Downloader::image_url(const char* key) const {
    std::string url = engine().prefs().get_string(key);
    return url.empty() ? kFallbackImageUrl : url;
}

void Downloader::DownloadCustomAd() {
    start_routine(Download(image_url("BannerURL"), Banner), "Download");
    start_routine(Download(image_url("RectURL"), RectImage), "Download");
    // Both rectangles read the same key, so one stored URL feeds two requests and two widgets.
    start_routine(Download(image_url("RectURL"), Rect1Image), "Download");
}

// Both parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle after the wait. Image1 is tested after the wait, since the widget may go
// while the download runs.
engine::Routine Downloader::Download(std::string url, engine::Ref<engine::Image> Image1) {
    std::shared_ptr<engine::ImageDownload> download = engine().service<engine::Web>().download_image(url);
    auto finished = [download] { return download->done(); };
    co_await engine::wait_until(finished);
    // The platform has logged why a download failed; the widget keeps the scene's picture.
    if (!download->ok() || !Image1) co_return;
    Image1->sprite = download->sprite();
}

void Downloader::set_shown(const engine::Ref<engine::Image>& image, bool shown) {
    if (image) image->game_object().set_active(shown);
}

void Downloader::SHowCustomBanner() { set_shown(Banner, true); }
void Downloader::ShowCustomrect() { set_shown(RectImage, true); }
void Downloader::ShowCustomrect1() { set_shown(Rect1Image, true); }
void Downloader::HideCustombanner() { set_shown(Banner, false); }
void Downloader::HideCustomRect() { set_shown(RectImage, false); }
void Downloader::HideCustomRect1() { set_shown(Rect1Image, false); }

void Downloader::describe(engine::TypeBuilder<Downloader>& type) {
    type.static_field("_instance", &Downloader::_instance);
    type.field("Banner", &Downloader::Banner)
        .field("RectImage", &Downloader::RectImage)
        .field("Rect1Image", &Downloader::Rect1Image);
    type.op("DownloadCustomAd", &Downloader::DownloadCustomAd)
        .op("SHowCustomBanner", &Downloader::SHowCustomBanner)
        .op("ShowCustomrect", &Downloader::ShowCustomrect)
        .op("ShowCustomrect1", &Downloader::ShowCustomrect1)
        .op("HideCustombanner", &Downloader::HideCustombanner)
        .op("HideCustomRect", &Downloader::HideCustomRect)
        .op("HideCustomRect1", &Downloader::HideCustomRect1);
}
