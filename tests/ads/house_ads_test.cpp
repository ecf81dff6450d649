// House ads: pictures downloaded into their widgets from the stored URLs, shown and hidden,
// and the stored links opened safely.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stb_image_write.h>

#include "ads/Downloader.h"
#include "ads_fixture.h"
#include "support/local_server.h"

namespace {

using adstest::AdsConfig;
using adstest::AdsWorld;

// Downloads house-ad pictures into image widgets from the URLs in the store, and follows taps on
// the ads to the program launcher. The pictures are plain PNGs encoded in memory, and their
// differing widths show which one reached which widget. The picture tests write the URLs first,
// then build the widgets with HouseAds, call DownloadCustomAd() and step frames until the results
// arrive. The tap test gets its links from a remote configuration fetch instead and records
// launches without opening anything.
std::string png_of_size(int width, int height) {
    const std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height * 4), 200);
    std::string png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

/// The house-ad widgets, each with the picture scene data gave it, and the Downloader.
struct HouseAds {
    // The widgets are assigned before commit(), so the Downloader is fully wired when the build
    // completes. The engine owns the objects and this struct keeps plain pointers, so it must not
    // be used after the engine is gone.
    explicit HouseAds(engine::Engine& engine) {
        engine::ObjectBuild build(engine);
        banner = &add_widget(build, "HouseBanner");
        rect = &add_widget(build, "HouseRect");
        rect1 = &add_widget(build, "HouseRect1");
        downloader = &build.create("HouseAds").add_component<Downloader>();
        downloader->Banner = banner;
        downloader->RectImage = rect;
        downloader->Rect1Image = rect1;
        build.commit();
    }
    engine::Image& add_widget(engine::ObjectBuild& build, const char* name) {
        engine::GameObject& object = build.create(name);
        // Widgets start hidden, so active_self() later tells whether a Show call was made for
        // them.
        object.set_active(false);
        auto& image = object.add_component<engine::Image>();
        image.sprite = scene_picture;
        return image;
    }
    // All three widgets share this one sprite, so comparing pointers is enough to see whether a
    // download replaced it. Its initializer runs before the constructor body, so it exists by the
    // time add_widget() hands it out.
    std::shared_ptr<engine::Sprite> scene_picture = std::make_shared<engine::Sprite>();
    engine::Image* banner = nullptr;
    engine::Image* rect = nullptr;
    engine::Image* rect1 = nullptr;
    Downloader* downloader = nullptr;
};

TEST(HouseAdsTest, PicturesComeFromTheStoredUrlsAndARectShownEarlyShowsTheScenePicture) {
    test::LocalServer server;
    server.server.Get("/banner.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(png_of_size(32, 5), "image/png");
    });
    server.server.Get("/rect.png", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the answer back until the test sets released, which keeps the rect download
        // pending while the early display is checked. The time limit lets the handler finish even
        // if the test stops before that.
        server.wait_released(std::chrono::seconds(5));
        res.set_content(png_of_size(30, 25), "image/png");
    });
    server.start();
    AdsWorld world;
    // Both assignments replace the "BannerURL-id" and "RectURL-id" texts stored by the first
    // start, and must come before DownloadCustomAd().
    world.prefs().set_string("BannerURL", server.url("/banner.png"));
    world.prefs().set_string("RectURL", server.url("/rect.png"));
    HouseAds ads(world.engine());
    ads.downloader->DownloadCustomAd();
    ads.downloader->ShowCustomrect();
    ads.downloader->ShowCustomrect1();
    world.frames(2);
    EXPECT_TRUE(ads.rect->game_object().active_self());
    EXPECT_EQ(ads.rect->sprite, ads.scene_picture);
    server.released = true;
    // The second rect has no URL of its own: its picture also comes from "RectURL". Each widget is
    // waited for because the order of arrival is not fixed.
    ASSERT_TRUE(world.frames_until([&] { return ads.rect1->sprite != ads.scene_picture; }));
    ASSERT_TRUE(world.frames_until([&] { return ads.rect->sprite != ads.scene_picture && ads.banner->sprite != ads.scene_picture; }));
    EXPECT_EQ(ads.rect->sprite->texture->width(), 30);
    EXPECT_EQ(ads.banner->sprite->texture->width(), 32);
    // A finished download changes the sprite but does not show the widget; that takes the separate
    // call below.
    EXPECT_FALSE(ads.banner->game_object().active_self());
    ads.downloader->SHowCustomBanner();
    ads.downloader->HideCustomRect();
    EXPECT_TRUE(ads.banner->game_object().active_self());
    EXPECT_FALSE(ads.rect->game_object().active_self());
    EXPECT_TRUE(ads.rect1->game_object().active_self());
}

TEST(HouseAdsTest, AnEmptyKeyFallsBackToTheFixedImageAndAFailedDownloadKeepsThePicture) {
    AdsWorld world;
    world.prefs().set_string("BannerURL", "");
    world.prefs().set_string("RectURL", "file:///etc/passwd");
    HouseAds ads(world.engine());
    ads.downloader->DownloadCustomAd();
    // Waits for both requests to end, then allows one more frame for anything still to be handled
    // on the main thread before the log is read.
    ASSERT_TRUE(world.frames_until([&] { return world.engine().service<engine::Web>().pending() == 0; }));
    world.frames(1);
    EXPECT_TRUE(world.log().contains(std::string("cannot download image \"") + Downloader::kFallbackImageUrl));
    // The scheme is refused, so a stored file path never becomes a picture.
    EXPECT_TRUE(world.log().contains("cannot download image \"file:///etc/passwd\": unsupported URL scheme"));
    EXPECT_EQ(ads.banner->sprite, ads.scene_picture);
    EXPECT_EQ(ads.rect->sprite, ads.scene_picture);
}

TEST(HouseAdsTest, TappingAHouseAdOpensTheStoredLinkThroughTheSafeOpening) {
    test::LocalServer server;
    server.server.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"json({"BannerclickURL": "https://ads.example/landing", "RectclickURL": "javascript:alert(1)"})json",
                        "application/json");
    });
    server.start();
    AdsWorld world(AdsConfig{.remote_config_url = server.url("/config")});
    std::vector<std::vector<std::string>> launched;
    // Replaces the real launcher, so the test opens no browser. Reporting Started makes the
    // opening count as successful.
    world.engine().service<engine::SystemServices>().set_launcher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return engine::LaunchResult::Started;
    });
    // Compares the value instead of asking for the key, because the first start already stored
    // "BannerClickURL-id" there.
    ASSERT_TRUE(world.frames_until([&] { return world.prefs().get_string("BannerclickURL") == "https://ads.example/landing"; }));
    world.ads().OpenCustomBannerURL();
    world.ads().OpenCustomRectURL();
    // Two taps give one launch: the "javascript:" link is turned down before the launcher is
    // reached, leaving just a log line.
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://ads.example/landing");
    EXPECT_TRUE(world.log().contains("WEB: refused to open \"javascript:alert(1)\""));
}

}  // namespace
