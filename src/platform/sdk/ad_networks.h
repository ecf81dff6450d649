#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/core/core.h"
#include "platform/sdk/ad_units.h"

namespace sdk {

/// How the simulated networks behave; the command line sets fill and latency.
struct AdConfig {
    /// Chance that a load fills, 0..1; a draw from the networks' own seeded generator.
    double fill = 1.0;
    /// Unscaled seconds from a load to its outcome.
    double latency = 0.5;
    /// Unscaled seconds a video or rewarded ad plays.
    double video_seconds = 5.0;
    /// Unscaled seconds before an interstitial may be closed.
    double close_delay = 2.0;
    /// Unscaled seconds before the video network tries again after a failed load.
    double retry_delay = 5.0;
    /// A person closes full-screen ads (the window). Otherwise an ad whose ending nobody has
    /// queued ends in the drain it opened in: closed, or skipped for videos.
    bool interactive = false;
    std::uint64_t seed = 1;
};

/// A banner-type view as the window draws it.
struct ViewOnScreen {
    Network network;
    AdKind kind;
    std::string id;
    AdRect rect;
};

/// The full-screen ad that is up, as the window draws it.
struct OpenAd {
    Network network;
    AdKind kind;
    std::string id;
    /// Unscaled seconds since it went up.
    double elapsed = 0.0;
    /// Seconds it plays (videos) or must stay up before it may close (interstitials).
    double length = 0.0;
    /// A close now ends a video early (skipped: no reward).
    [[nodiscard]] bool would_skip() const {
        return (kind == AdKind::Video || kind == AdKind::Rewarded) && elapsed < length;
    }
    [[nodiscard]] bool closable() const { return kind != AdKind::Interstitial || elapsed >= length; }
};

/// The video network: a cached video per placement, loaded when it is initialised and
/// again after every show. The empty placement is the default one; named placements are
/// rewarded videos.
class VideoNetwork {
public:
    explicit VideoNetwork(AdNetworks& networks) : networks_(networks) {}
    [[nodiscard]] bool is_initialized() const { return initialized_; }
    void initialize(const std::string& game_id, bool test_mode);
    /// A video of `placement` has loaded.
    [[nodiscard]] bool is_ready(const std::string& placement = {}) const;
    /// Shows the default placement; no result is reported.
    void show();
    /// Shows `placement`; `on_result` gets its result in a later drain (Failed at once, in
    /// that drain, when nothing is ready). `on_result` must not outlive what it captures
    /// unless it checks.
    void show(const std::string& placement, std::function<void(ShowResult)> on_result);
    [[nodiscard]] const std::string& game_id() const { return game_id_; }

private:
    class Video;
    std::shared_ptr<Video>& placement_video(const std::string& placement);

    AdNetworks& networks_;
    bool initialized_ = false;
    bool test_mode_ = false;
    std::string game_id_;
    std::map<std::string, std::shared_ptr<Video>, std::less<>> videos_;
};

/// The social network's three components, each with a single instance: a banner that
/// shows when it loads (and can be disposed), a rectangle, and an interstitial that shows
/// when it loads after a show request.
class SocialNetwork {
public:
    explicit SocialNetwork(AdNetworks& networks) : networks_(networks) {}
    /// Loads a banner for `placement`; it shows once loaded, replacing any current one.
    void load_banner(const std::string& placement);
    /// The banner view the banner component holds, null when none.
    [[nodiscard]] const std::shared_ptr<BannerView>& banner_view() const { return banner_; }
    void dispose_banner();
    void load_rectangle(const std::string& placement);
    void hide_rectangle();
    void load_interstitial(const std::string& placement);
    /// Shows the interstitial now if it has loaded, otherwise as soon as it does.
    void show_interstitial();

private:
    AdNetworks& networks_;
    std::shared_ptr<BannerView> banner_;
    std::shared_ptr<BannerView> rectangle_;
    std::shared_ptr<InterstitialAd> interstitial_;
    bool show_interstitial_on_load_ = false;
};

/// The main network: banners, medium rectangles, interstitials and rewarded ads.
class MainNetwork {
public:
    explicit MainNetwork(AdNetworks& networks) : networks_(networks) {}
    void initialize(const std::string& app_id);
    [[nodiscard]] const std::string& app_id() const { return app_id_; }
    [[nodiscard]] std::shared_ptr<BannerView> create_banner(const std::string& unit_id, AdSize size, Anchor anchor);
    [[nodiscard]] std::shared_ptr<InterstitialAd> create_interstitial(const std::string& unit_id);
    [[nodiscard]] std::shared_ptr<RewardedAd> create_rewarded(const std::string& unit_id);

private:
    AdNetworks& networks_;
    std::string app_id_;
};

/// The simulated ad networks of one engine (`engine.service<sdk::AdNetworks>()`).
///
/// Loads take `latency` and fill by the seeded `fill` draw unless a script has queued
/// their outcome; full-screen ads pause the game (time scale 0) while they are up and end
/// as the script, the player (interactive) or their length decides. Every call and event
/// goes to the observer. Main thread only.
class AdNetworks final : public engine::EngineService {
public:
    static constexpr engine::ServiceOrder kOrder = engine::ServiceOrder::Ads;
    /// Told of every call (`call` "create", "load", "show", ...) and every event (`call`
    /// "event", with `event` in `details`).
    using Observer = std::function<void(std::string_view network, std::string_view call, const nlohmann::json& details)>;

    explicit AdNetworks(engine::Engine& engine);

    void configure(const AdConfig& config);
    [[nodiscard]] const AdConfig& config() const { return config_; }
    void set_observer(Observer observer) { observer_ = std::move(observer); }

    [[nodiscard]] MainNetwork& main() { return main_; }
    [[nodiscard]] VideoNetwork& video() { return video_; }
    [[nodiscard]] SocialNetwork& social() { return social_; }

    /// The next load of `network`'s `kind` that finishes ends with `result`.
    void queue_load(Network network, AdKind kind, LoadResult result);
    /// The next full-screen ad of `network`'s `kind` that is up (or the one up now) ends so.
    void queue_ending(Network network, AdKind kind, Ending ending);

    /// Banner-type views on screen, in creation order.
    [[nodiscard]] std::vector<ViewOnScreen> views_on_screen() const;
    [[nodiscard]] std::optional<OpenAd> open_ad() const;
    /// The player closes the ad that is up (window): a video closed before its end is
    /// skipped; an interstitial closes only once closable. Takes effect in the next drain.
    void close_open_ad();

    /// Frame phase 6: delivers what is due, then ends the ad that is up if its end has come.
    void animate(double delta) override;

    // For the units and networks.
    void note(Network network, std::string_view call, const AdUnit* unit, nlohmann::json details = nlohmann::json::object());
    void start_load(AdUnit& unit);
    /// Runs `deliver` on `unit` in the drain of a frame at least `delay` unscaled seconds on,
    /// unless the unit has gone by then.
    void deliver_later(AdUnit& unit, double delay, std::function<void(AdUnit&)> deliver);
    bool open_fullscreen(AdUnit& unit);
    [[nodiscard]] double now() const;

private:
    struct Delivery {
        std::weak_ptr<AdUnit> unit;
        double due = 0.0;
        std::function<void(AdUnit&)> deliver;
    };
    struct Up {
        std::weak_ptr<AdUnit> unit;
        double opened_at = 0.0;
        bool opened_told = false;
        bool closing = false;
        /// Time scale before the ad paused the game.
        double saved_scale = 1.0;
    };
    using Key = std::pair<Network, AdKind>;

    [[nodiscard]] LoadResult decide_load(const AdUnit& unit);
    void finish_load(AdUnit& unit);
    void run_due_deliveries();
    void end_open_ad_if_due();
    void end_open_ad(Ending ending);
    [[nodiscard]] double length_of(const AdUnit& unit) const;

    engine::Engine& engine_;
    AdConfig config_;
    std::mt19937_64 random_;
    Observer observer_;
    MainNetwork main_;
    VideoNetwork video_;
    SocialNetwork social_;
    std::vector<Delivery> deliveries_;
    std::map<Key, std::deque<LoadResult>> queued_loads_;
    std::map<Key, std::deque<Ending>> queued_endings_;
    std::vector<std::weak_ptr<AdUnit>> views_;
    std::optional<Up> up_;
};

}  // namespace sdk
