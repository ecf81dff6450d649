#pragma once

#include <string>

#include "platform/engine.h"

/// House ads: downloads the pictures of the house banner and the two house rectangles into
/// their image widgets, and shows or hides the widgets. The picture URLs are the stored
/// "BannerURL" (banner) and "RectURL" (rectangles), so the remote configuration governs
/// them; an empty key falls back to `kFallbackImageUrl`. Per scene, not kept across loads.
class Downloader : public engine::Component {
public:
    /// The image used when the stored URL is empty (a setting).
    static constexpr const char* kFallbackImageUrl = "https://ads.dinohunt.invalid/house/ad.png";

    /// The recorded component; cleared when it goes.
    static engine::Ref<Downloader> _instance;

    // Scene data: the house banner and the first and second house rectangles.
    engine::Ref<engine::Image> Banner;
    engine::Ref<engine::Image> RectImage;
    engine::Ref<engine::Image> Rect1Image;

    /// The recorded component, else the first in the loaded scenes (then recorded); null
    /// when there is none.
    static Downloader* Instance(engine::Engine& engine);

    /// Starts the three downloads side by side.
    void DownloadCustomAd();
    /// Downloads one picture into `Image1`; a failed download leaves the widget's picture.
    engine::Routine Download(std::string url, engine::Ref<engine::Image> Image1);

    void SHowCustomBanner();
    void ShowCustomrect();
    void ShowCustomrect1();
    void HideCustombanner();
    void HideCustomRect();
    void HideCustomRect1();

    void awake() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<Downloader>& type);

private:
    [[nodiscard]] std::string image_url(const char* key) const;
    static void set_shown(const engine::Ref<engine::Image>& image, bool shown);
};
