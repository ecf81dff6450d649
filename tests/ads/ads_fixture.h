#pragma once

// The ad objects as the loading scene places them (AdsManager, ADCalling and adInitialize on
// one object), on an engine whose store file survives restarts, with every ad call and
// event recorded.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/ADCalling.h"
#include "ads/AdsManager.h"
#include "ads/FireBaseConfig.h"
#include "ads/adInitialize.h"
#include "app/data/game_types.h"
#include "platform/engine.h"
#include "platform/sdk.h"
#include "support/test_world.h"

namespace adstest {

/// One recorded call or event of the networks.
struct AdCall {
    std::string network;
    std::string call;
    nlohmann::json details;
};

struct AdsConfig {
    bool test_mode = false;
    AdsManager::BannerPos banner = AdsManager::BannerPos::TopLeft;
    AdsManager::Native1Pose native1 = AdsManager::Native1Pose::TopLeft;
    AdsManager::Native2Pose native2 = AdsManager::Native2Pose::TopLeft;
    sdk::AdConfig networks{.fill = 1.0, .latency = 0.5};
    /// The store in a file that survives restarts; otherwise in memory, emptied by them.
    bool persistent = true;
    /// Places the remote configuration fetcher, disabled, on the ad object, with this URL
    /// ("" for none) for the client.
    std::optional<std::string> remote_config_url{};
};

/// Fills the identifier fields with names that tell them apart: "<field>-id".
inline void set_identifiers(adInitialize& init) {
    for (auto [field, name] : std::initializer_list<std::pair<std::string adInitialize::*, const char*>>{
             {&adInitialize::AppID, "AppID"},
             {&adInitialize::BannerId, "BannerId"},
             {&adInitialize::AdmobRect, "AdmobRect"},
             {&adInitialize::AdmobRect1, "AdmobRect1"},
             {&adInitialize::NativeID, "NativeID"},
             {&adInitialize::NativeID1, "NativeID1"},
             {&adInitialize::NativeID2, "NativeID2"},
             {&adInitialize::InterstitialId, "InterstitialId"},
             {&adInitialize::SplashInterstitial, "SplashInterstitial"},
             {&adInitialize::LoadinInterstitial, "LoadinInterstitial"},
             {&adInitialize::CompleteInterstitial, "CompleteInterstitial"},
             {&adInitialize::PauseInterstitial, "PauseInterstitial"},
             {&adInitialize::zarvoid, "zarvoid"},
             {&adInitialize::admobRewardedVideo, "admobRewardedVideo"},
             {&adInitialize::FbBanner, "FbBanner"},
             {&adInitialize::FbRect, "FbRect"},
             {&adInitialize::FbInterstitial, "FbInterstitial"},
             {&adInitialize::BannerURL, "BannerURL"},
             {&adInitialize::RectURL, "RectURL"},
             {&adInitialize::BannerClickURL, "BannerClickURL"},
             {&adInitialize::RectClickURL, "RectClickURL"}})
        init.*field = std::string(name) + "-id";
}

/// Places the ad objects in `engine` and configures its networks.
inline void build_ads_objects(engine::Engine& engine, const AdsConfig& config) {
    engine.service<sdk::AdNetworks>().configure(config.networks);
    engine::ObjectBuild build(engine);
    engine::GameObject& object = build.create("Ads");
    auto& manager = object.add_component<AdsManager>();
    manager.Banner = config.banner;
    manager.Native1 = config.native1;
    manager.Native2 = config.native2;
    object.add_component<ADCalling>();
    if (config.remote_config_url) {
        engine.service<sdk::RemoteConfig>().configure({.url = *config.remote_config_url});
        auto& fetcher = object.add_component<FireBaseConfig>();
        fetcher.isDebugLog = true;
        fetcher.set_enabled(false);
    }
    auto& init = object.add_component<adInitialize>();
    set_identifiers(init);
    init.Test_ads = config.test_mode;
    build.commit();
}

/// Ids of the banner-type views on screen, in creation order.
inline std::vector<std::string> views_on_screen(engine::Engine& engine) {
    std::vector<std::string> ids;
    for (const sdk::ViewOnScreen& v : engine.service<sdk::AdNetworks>().views_on_screen()) ids.push_back(v.id);
    return ids;
}

/// An engine with the ad objects, restartable on the same store file.
class AdsWorld {
public:
    explicit AdsWorld(AdsConfig config = {}) : config_(std::move(config)) {
        app::register_all_types();
        start();
    }
    ~AdsWorld() { stop(); }

    /// Quits and starts again on the same store (when persistent), as a second start.
    void restart() {
        stop();
        start();
    }

    [[nodiscard]] engine::Engine& engine() { return *engine_; }
    [[nodiscard]] engine::Prefs& prefs() { return engine_->prefs(); }
    [[nodiscard]] engine::CaptureSink& log() { return *capture_; }
    [[nodiscard]] sdk::AdNetworks& networks() { return engine_->service<sdk::AdNetworks>(); }
    [[nodiscard]] AdsManager& ads() { return *AdsManager::Instance(*engine_); }
    [[nodiscard]] ADCalling& placement() { return *ADCalling::Instance(*engine_); }
    [[nodiscard]] const std::vector<AdCall>& calls() const { return *calls_; }
    /// Recorded calls named `call` of `network` (and `type`, when given).
    [[nodiscard]] int count(const std::string& network, const std::string& call, const std::string& type = {}) const {
        int n = 0;
        for (const AdCall& c : *calls_)
            if (c.network == network && c.call == call && (type.empty() || c.details.value("type", "") == type)) ++n;
        return n;
    }
    /// Recorded events named `event` of `network`.
    [[nodiscard]] int events(const std::string& network, const std::string& event) const {
        int n = 0;
        for (const AdCall& c : *calls_)
            if (c.network == network && c.call == "event" && c.details.value("event", "") == event) ++n;
        return n;
    }
    /// Ids of the views on screen, in creation order.
    [[nodiscard]] std::vector<std::string> on_screen() { return views_on_screen(*engine_); }
    [[nodiscard]] const std::vector<std::string>& analytics() {
        return engine_->service<sdk::Analytics>().events();
    }

    /// Steps frames until `done` holds, for at most 10 s of real time (the fetch runs on a
    /// worker thread); false when it never did.
    template <class F>
    bool frames_until(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            engine_->step(test::TestWorld::kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    /// A line exactly `text` was logged.
    [[nodiscard]] bool logged(const std::string& text) const {
        for (const engine::LogLine& line : capture_->lines())
            if (line.text == text) return true;
        return false;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->step(test::TestWorld::kFrame);
    }
    void seconds(double s) {
        const double end = engine_->time().unscaled_time() + s - 1e-9;
        while (engine_->time().unscaled_time() < end) engine_->step(test::TestWorld::kFrame);
    }
    /// Lets every load of start-up arrive, and the splash interstitial come, go and load again.
    void settle() { seconds(1.5); }

private:
    void start() {
        engine::EngineConfig config;
        if (config_.persistent) config.prefs_path = dir_.file("prefs.db");
        engine_ = std::make_unique<engine::Engine>(config);
        capture_ = std::make_shared<engine::CaptureSink>();
        engine_->log().add_sink(capture_);
        calls_ = std::make_shared<std::vector<AdCall>>();
        networks().set_observer([calls = calls_](std::string_view network, std::string_view call,
                                                 const nlohmann::json& details) {
            calls->push_back({std::string(network), std::string(call), details});
        });
        build_ads_objects(*engine_, config_);
    }
    void stop() {
        if (engine_) engine_->quit();
        engine_.reset();
    }

    test::TempDir dir_;
    AdsConfig config_;
    std::unique_ptr<engine::Engine> engine_;
    std::shared_ptr<engine::CaptureSink> capture_;
    std::shared_ptr<std::vector<AdCall>> calls_;
};

}  // namespace adstest
