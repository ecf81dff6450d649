/*
 * Simulates ad networks in-process by turning each load, show and callback into an entry on one
 * delivery queue. The three network classes create ad units and pass their requests to AdNetworks,
 * which holds that queue, the scripted outcomes, the random generator and the single full-screen
 * slot. Nothing advances until animate runs: it delivers what is due, then decides whether the ad
 * that is up should end. Units are held there by weak pointers, so whoever created a unit decides
 * how long it lives, and a delivery for one that has gone is dropped.
 */
#include "platform/sdk/ad_networks.h"

#include <algorithm>

namespace sdk {

using Json = nlohmann::json;

namespace {
// Pending deliveries needed before expired ones are swept out. Live entries are kept, so the queue
// may grow past this.
constexpr std::size_t kPruneAt = 64;
}

// ---- the video network ----

/// A cached video of one placement kind: loads again after every show and retries a
/// failed load.
class VideoNetwork::Video final : public AdUnit {
public:
    Video(AdNetworks& networks, AdKind kind, std::string id) : AdUnit(networks, Network::Video, kind, std::move(id)) {}

    bool play(std::function<void(ShowResult)> result) {
        on_result_ = std::move(result);
        return open_fullscreen();
    }

private:
    // The retry goes through the delivery queue, so it lapses by itself if this video has been
    // replaced or released by then.
    void load_finished(LoadResult result) override {
        if (result == LoadResult::Loaded) return;
        networks_.deliver_later(*this, networks_.config().retry_delay, [](AdUnit& unit) { unit.load(); });
    }
    // Only Completed counts as Finished; a plain Closed is reported as Skipped, like an early
    // close.
    void ended(Ending ending) override {
        const ShowResult result = ending == Ending::Completed  ? ShowResult::Finished
                                  : ending == Ending::ShowFailed ? ShowResult::Failed
                                                                 : ShowResult::Skipped;
        // Taken out before it is called, because the callback may start another show, which stores
        // a new callback in the same member.
        auto report = std::exchange(on_result_, nullptr);
        load();
        if (report) report(result);
    }

    std::function<void(ShowResult)> on_result_;
};

// Repeat calls are still noted, but only the first takes effect: a later call with another game id
// keeps the first id and its videos.
void VideoNetwork::initialize(const std::string& game_id, bool test_mode) {
    networks_.note(Network::Video, "initialize", nullptr, {{"game_id", game_id}, {"test_mode", test_mode}});
    if (initialized_) return;
    initialized_ = true;
    game_id_ = game_id;
    test_mode_ = test_mode;
    for (const AdKind kind : {AdKind::Video, AdKind::Rewarded}) {
        auto& video = videos_[kind == AdKind::Video ? std::string() : std::string("rewarded")];
        // The shared pointer must own the video before load runs, since deliveries are tied to a
        // unit through weak_from_this.
        video = std::make_shared<Video>(networks_, kind, game_id);
        video->load();
    }
}

// Returns the map slot itself, inserting a null pointer if there is none yet, so callers must
// check it and may fill it.
std::shared_ptr<VideoNetwork::Video>& VideoNetwork::placement_video(const std::string& placement) {
    // Named placements all play from the rewarded cache; the name is passed through.
    return videos_[placement.empty() ? std::string() : std::string("rewarded")];
}

// Looks up with find rather than placement_video, so asking never adds a slot.
bool VideoNetwork::is_ready(const std::string& placement) const {
    const auto found = videos_.find(placement.empty() ? std::string() : std::string("rewarded"));
    return found != videos_.end() && found->second && found->second->is_loaded();
}

void VideoNetwork::show() {
    networks_.note(Network::Video, "show", nullptr, {{"placement", ""}, {"ready", is_ready()}});
    if (auto& video = placement_video({})) video->play(nullptr);
}

void VideoNetwork::show(const std::string& placement, std::function<void(ShowResult)> on_result) {
    networks_.note(Network::Video, "show", nullptr, {{"placement", placement}, {"ready", is_ready(placement)}});
    std::shared_ptr<Video>& video = placement_video(placement);
    // Before initialize there is no video. This unloaded one cannot play, but the Failed delivery
    // below needs a live unit to be attached to.
    if (!video) video = std::make_shared<Video>(networks_, AdKind::Rewarded, game_id_);
    // play gets a copy of the callback, which leaves the original for the failure path below.
    if (video->play(on_result)) return;
    networks_.deliver_later(*video, 0.0, [on_result = std::move(on_result)](AdUnit&) {
        if (on_result) on_result(ShowResult::Failed);
    });
}

// ---- the social network ----

void SocialNetwork::load_banner(const std::string& placement) {
    // banner_view hands out shared ownership, so dropping the pointer alone could leave the old
    // view alive elsewhere; it is destroyed explicitly.
    if (banner_) banner_->destroy();
    banner_ = std::make_shared<BannerView>(networks_, Network::Social, placement, AdSize::Banner, Anchor::Bottom);
    networks_.note(Network::Social, "create", banner_.get());
    banner_->show();
    banner_->load();
}

void SocialNetwork::dispose_banner() {
    if (!banner_) return;
    banner_->destroy();
    banner_.reset();
}

void SocialNetwork::load_rectangle(const std::string& placement) {
    if (rectangle_) rectangle_->destroy();
    rectangle_ =
        std::make_shared<BannerView>(networks_, Network::Social, placement, AdSize::MediumRectangle, Anchor::BottomRight);
    networks_.note(Network::Social, "create", rectangle_.get());
    rectangle_->show();
    rectangle_->load();
}

// The view is kept, unlike a disposed banner; the next load_rectangle destroys and replaces it.
void SocialNetwork::hide_rectangle() {
    if (rectangle_) rectangle_->hide();
}

void SocialNetwork::load_interstitial(const std::string& placement) {
    if (interstitial_) interstitial_->destroy();
    interstitial_ = std::make_shared<InterstitialAd>(networks_, Network::Social, placement);
    networks_.note(Network::Social, "create", interstitial_.get());
    // The exchange uses up the request, so one early show_interstitial call leads to one show. The
    // flag belongs to the component, not the ad: it outlasts a failed load or a replaced
    // interstitial and applies to the next one that loads.
    interstitial_->on_loaded = [this] {
        if (std::exchange(show_interstitial_on_load_, false)) interstitial_->show();
    };
    interstitial_->load();
}

void SocialNetwork::show_interstitial() {
    if (interstitial_ && interstitial_->is_loaded()) {
        interstitial_->show();
        return;
    }
    networks_.note(Network::Social, "show", interstitial_.get(), {{"loaded", false}});
    show_interstitial_on_load_ = true;
}

// ---- the main network ----

void MainNetwork::initialize(const std::string& app_id) {
    app_id_ = app_id;
    networks_.note(Network::Main, "initialize", nullptr, {{"app_id", app_id}});
}

// The caller holds the only lasting reference and has to load the view itself; releasing it also
// drops its pending deliveries.
std::shared_ptr<BannerView> MainNetwork::create_banner(const std::string& unit_id, AdSize size, Anchor anchor) {
    auto view = std::make_shared<BannerView>(networks_, Network::Main, unit_id, size, anchor);
    networks_.note(Network::Main, "create", view.get(), {{"anchor", anchor_name(anchor)}});
    return view;
}

std::shared_ptr<InterstitialAd> MainNetwork::create_interstitial(const std::string& unit_id) {
    auto ad = std::make_shared<InterstitialAd>(networks_, Network::Main, unit_id);
    networks_.note(Network::Main, "create", ad.get());
    return ad;
}

std::shared_ptr<RewardedAd> MainNetwork::create_rewarded(const std::string& unit_id) {
    auto ad = std::make_shared<RewardedAd>(networks_, unit_id);
    networks_.note(Network::Main, "create", ad.get());
    return ad;
}

// ---- the networks ----

AdNetworks::AdNetworks(engine::Engine& engine)
    : engine_(engine), random_(config_.seed), main_(*this), video_(*this), social_(*this) {}

// Reseeding restarts the sequence of fill draws. Deliveries already queued keep their due times,
// while an ad that is up follows the new lengths and interactive setting from the next drain.
void AdNetworks::configure(const AdConfig& config) {
    config_ = config;
    random_.seed(config.seed);
}

// Unscaled time is essential: an open ad sets the time scale to 0, and on a scaled clock its own
// deliveries and elapsed time would stand still.
double AdNetworks::now() const { return engine_.time().unscaled_time(); }

void AdNetworks::note(Network network, std::string_view call, const AdUnit* unit, Json details) {
    if (!observer_) return;
    if (unit) {
        details["type"] = kind_name(unit->kind());
        details["id"] = unit->id();
    }
    observer_(network_name(network), call, details);
}

// Outcomes are used first in, first out per network and kind, and are taken when a load finishes,
// so one queued during a load still applies to it.
void AdNetworks::queue_load(Network network, AdKind kind, LoadResult result) {
    queued_loads_[{network, kind}].push_back(result);
}

void AdNetworks::queue_ending(Network network, AdKind kind, Ending ending) {
    queued_endings_[{network, kind}].push_back(ending);
}

void AdNetworks::start_load(AdUnit& unit) {
    // Only banner views are tracked for drawing. A view that loads again keeps its place instead
    // of being listed twice.
    if (auto* view = dynamic_cast<BannerView*>(&unit)) {
        std::erase_if(views_, [](const std::weak_ptr<AdUnit>& v) { return v.expired(); });
        const bool listed = std::any_of(views_.begin(), views_.end(),
                                        [view](const std::weak_ptr<AdUnit>& v) { return v.lock().get() == view; });
        if (!listed) views_.push_back(unit.weak_from_this());
    }
    deliver_later(unit, config_.latency, [this](AdUnit& u) { finish_load(u); });
}

LoadResult AdNetworks::decide_load(const AdUnit& unit) {
    auto& queued = queued_loads_[{unit.network(), unit.kind()}];
    if (!queued.empty()) {
        const LoadResult result = queued.front();
        queued.pop_front();
        return result;
    }
    // Draws lie in [0, 1), so a fill of 1 always loads and 0 never does; with 0.25, a draw of 0.2
    // loads and 0.25 fails. Scripted outcomes return earlier and use up no draw.
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < config_.fill ? LoadResult::Loaded
                                                                                    : LoadResult::Failed;
}

void AdNetworks::finish_load(AdUnit& unit) {
    if (unit.destroyed_) return;
    const LoadResult result = decide_load(unit);
    // The state is settled before the observer and the unit hear of it, since their handlers may
    // show the ad or load again.
    unit.loading_ = false;
    unit.loaded_ = result == LoadResult::Loaded;
    note(unit.network(), "event", &unit, {{"event", unit.loaded_ ? "loaded" : "failed_to_load"}});
    unit.load_finished(result);
}

void AdNetworks::deliver_later(AdUnit& unit, double delay, std::function<void(AdUnit&)> deliver) {
    // Units that went before their delivery leave it behind; drop those now and then, so
    // a run whose clock stands still does not collect them.
    if (deliveries_.size() >= kPruneAt)
        std::erase_if(deliveries_, [](const Delivery& d) { return d.unit.expired(); });
    // The delay becomes an absolute time here: 0.5 asked for at 10.0 is due at 10.5. The unit must
    // be owned by a shared pointer, or the weak one is empty and the delivery is dropped.
    deliveries_.push_back({unit.weak_from_this(), now() + delay, std::move(deliver)});
}

// One full-screen ad at a time across all networks. A scripted ShowFailed at the front of the
// queue is used up here and leaves the unit loaded; other endings wait until the ad is up.
bool AdNetworks::open_fullscreen(AdUnit& unit) {
    if (unit.destroyed_ || !unit.loaded_ || up_) return false;
    auto& endings = queued_endings_[{unit.network(), unit.kind()}];
    if (!endings.empty() && endings.front() == Ending::ShowFailed) {
        endings.pop_front();
        note(unit.network(), "event", &unit, {{"event", "failed_to_show"}});
        return false;
    }
    unit.loaded_ = false;  // a fill is good for one show
    // The scale has to be saved before it is zeroed: a game running at 0.5 returns to 0.5
    // afterwards.
    up_ = Up{unit.weak_from_this(), now(), false, false, engine_.time().scale()};
    engine_.time().set_scale(0.0);
    deliver_later(unit, 0.0, [this](AdUnit& u) {
        if (up_) up_->opened_told = true;
        note(u.network(), "event", &u, {{"event", "opened"}});
        u.opened();
    });
    return true;
}

std::vector<ViewOnScreen> AdNetworks::views_on_screen() const {
    std::vector<ViewOnScreen> out;
    for (const auto& weak : views_) {
        const auto unit = weak.lock();
        const auto* view = dynamic_cast<const BannerView*>(unit.get());
        if (view && view->on_screen())
            out.push_back({view->network(), view->kind(), view->id(), anchored_rect(view->size(), view->anchor())});
    }
    return out;
}

double AdNetworks::length_of(const AdUnit& unit) const {
    return unit.kind() == AdKind::Interstitial ? config_.close_delay : config_.video_seconds;
}

// Empty as soon as the unit is released, even though the slot stays taken until the next drain
// clears it.
std::optional<OpenAd> AdNetworks::open_ad() const {
    if (!up_) return std::nullopt;
    const auto unit = up_->unit.lock();
    if (!unit) return std::nullopt;
    return OpenAd{unit->network(), unit->kind(), unit->id(), now() - up_->opened_at, length_of(*unit)};
}

// Only marks the request. An interstitial with a close delay of 2 ignores a close at 1.5 and does
// not remember it.
void AdNetworks::close_open_ad() {
    if (const auto ad = open_ad(); ad && ad->closable()) up_->closing = true;
}

// Deliveries come first so that an ad can be told it opened and then end within the same frame.
void AdNetworks::animate(double /*delta*/) {
    run_due_deliveries();
    end_open_ad_if_due();
}

void AdNetworks::run_due_deliveries() {
    // What a delivery asks for runs in a later drain, so a drain always ends.
    std::vector<Delivery> due;
    const double t = now();
    // Due entries move to the back, with both groups keeping their queue order. They are taken out
    // before any runs because a delivery may append to the queue. The small tolerance absorbs
    // rounding in the due time.
    auto split = std::stable_partition(deliveries_.begin(), deliveries_.end(),
                                       [t](const Delivery& d) { return d.due > t + 1e-9; });
    std::move(split, deliveries_.end(), std::back_inserter(due));
    deliveries_.erase(split, deliveries_.end());
    // Checked just before each call, as an earlier delivery in this batch may have destroyed the
    // unit. The lock keeps it alive during its own.
    for (Delivery& d : due)
        if (const auto unit = d.unit.lock(); unit && !unit->destroyed_) d.deliver(*unit);
}

void AdNetworks::end_open_ad_if_due() {
    if (!up_) return;
    const auto unit = up_->unit.lock();
    if (!unit || unit->destroyed_) {
        // Its owner has gone: take it down, or the game would stay paused.
        end_open_ad(Ending::Closed);
        return;
    }
    // Holds back every ending until the unit has heard that it opened.
    if (!up_->opened_told) return;
    const bool video = unit->kind() != AdKind::Interstitial;
    const double elapsed = now() - up_->opened_at;
    auto& endings = queued_endings_[{unit->network(), unit->kind()}];
    // A scripted ending wins over a close request and ignores how long the ad has been up.
    if (!endings.empty()) {
        const Ending ending = endings.front();
        endings.pop_front();
        end_open_ad(ending);
    } else if (up_->closing) {
        // Judged by the time of this drain: with 5 second videos, 3.2 elapsed gives Skipped and
        // 5.0 gives Completed. An interactive ad without a close request or script simply stays
        // up.
        end_open_ad(!video ? Ending::Closed : elapsed < config_.video_seconds ? Ending::Skipped : Ending::Completed);
    } else if (!config_.interactive) {
        // Nobody decided this ad's fate: it is dismissed at once, and a video without a
        // scripted completion earns nothing.
        end_open_ad(video ? Ending::Skipped : Ending::Closed);
    }
}

void AdNetworks::end_open_ad(Ending ending) {
    // Needs an ad in the slot. The slot is cleared and the time scale restored before the unit is
    // told, so its handler can open another ad without being refused or saving a scale of 0.
    const Up up = *up_;
    up_.reset();
    // The game may have changed the time scale while the ad was up; then it keeps its own.
    if (engine_.time().scale() == 0.0) engine_.time().set_scale(up.saved_scale);
    const auto unit = up.unit.lock();
    if (!unit || unit->destroyed_) return;
    note(unit->network(), "event", unit.get(), {{"event", "ended"}, {"ending", ending_name(ending)}});
    unit->ended(ending);
}

}  // namespace sdk
