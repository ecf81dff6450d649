/*
 * Handles the caller's side of an ad: loads, shows and moves are noted with AdNetworks, then
 * either change the unit's own flags or hand the unit over for the real work. Outcomes come back
 * through load_finished, opened and ended, which pass them to whichever handlers the owner has
 * set. Banners only toggle a visibility flag, while interstitial and rewarded ads go through
 * open_fullscreen.
 */
#include "platform/sdk/ad_units.h"

#include "platform/sdk/ad_networks.h"

namespace sdk {

namespace {

// Handlers are optional, and calling an empty std::function would throw, so an unset one is
// skipped.
template <class F, class... Args>
void tell(const F& handler, Args&&... args) {
    if (handler) handler(std::forward<Args>(args)...);
}

constexpr const char* kNoFill = "No fill";
constexpr const char* kNotReady = "Ad not ready";

}  // namespace

AdUnit::AdUnit(AdNetworks& networks, Network network, AdKind kind, std::string id)
    : networks_(networks), network_(network), kind_(kind), id_(std::move(id)) {}

void AdUnit::load(const AdRequest& request) {
    if (destroyed_) return;
    // Noted before the in-flight check, so a repeated load still leaves a note, with in_flight
    // true, although it starts nothing.
    networks_.note(network_, "load", this,
                   {{"keywords", request.keywords}, {"test_devices", request.test_devices}, {"in_flight", loading_}});
    if (loading_) return;
    // Set before the hand-over, so a further load() during this one stops at the check above.
    loading_ = true;
    networks_.start_load(*this);
}

void AdUnit::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // Clearing the fill makes is_loaded() false at once, which also takes a banner off screen.
    loaded_ = false;
    networks_.note(network_, "destroy", this);
}

bool AdUnit::open_fullscreen() { return networks_.open_fullscreen(*this); }

BannerView::BannerView(AdNetworks& networks, Network network, std::string id, AdSize size, Anchor anchor)
    : AdUnit(networks, network, size == AdSize::Banner ? AdKind::Banner : AdKind::Rectangle, std::move(id)),
      size_(size),
      anchor_(anchor) {}

void BannerView::show() {
    networks_.note(network(), "show", this);
    visible_ = true;
}

void BannerView::hide() {
    networks_.note(network(), "hide", this);
    visible_ = false;
}

void BannerView::set_position(Anchor anchor) {
    anchor_ = anchor;
    networks_.note(network(), "set_position", this, {{"anchor", anchor_name(anchor)}});
}

void BannerView::load_finished(LoadResult result) {
    if (result == LoadResult::Loaded) tell(on_loaded);
    else tell(on_failed_to_load, kNoFill);
}

InterstitialAd::InterstitialAd(AdNetworks& networks, Network network, std::string id)
    : AdUnit(networks, network, AdKind::Interstitial, std::move(id)) {}

bool InterstitialAd::show() {
    // The note comes first because a successful show uses up the fill, and loaded should tell the
    // state at the call.
    networks_.note(network(), "show", this, {{"loaded", is_loaded()}});
    return open_fullscreen();
}

void InterstitialAd::load_finished(LoadResult result) {
    if (result == LoadResult::Loaded) tell(on_loaded);
    else tell(on_failed_to_load, kNoFill);
}

void InterstitialAd::opened() { tell(on_opened); }

void InterstitialAd::ended(Ending ending) {
    // An ad that never went up has nothing to close, so ShowFailed reaches no handler here.
    if (ending != Ending::ShowFailed) tell(on_closed);
}

RewardedAd::RewardedAd(AdNetworks& networks, std::string id)
    : AdUnit(networks, Network::Main, AdKind::Rewarded, std::move(id)) {}

void RewardedAd::show() {
    networks_.note(network(), "show", this, {{"loaded", is_loaded()}});
    if (open_fullscreen()) return;
    // Delivered through the networks even with no delay, so that the handler never runs inside
    // show(). The cast holds because the unit passed is this RewardedAd.
    networks_.deliver_later(*this, 0.0, [](AdUnit& unit) {
        auto& self = static_cast<RewardedAd&>(unit);
        self.networks_.note(self.network(), "event", &self, {{"event", "failed_to_show"}});
        tell(self.on_failed_to_show, kNotReady);
    });
}

void RewardedAd::load_finished(LoadResult result) {
    if (result == LoadResult::Loaded) tell(on_loaded);
    else tell(on_failed_to_load, kNoFill);
}

void RewardedAd::opened() { tell(on_opening); }

void RewardedAd::ended(Ending ending) {
    // The reward comes before the close, so an on_closed handler can already rely on it. A skipped
    // ad gets on_closed alone.
    if (ending == Ending::Completed) tell(on_user_earned_reward, Reward{"reward", 1.0});
    tell(on_closed);
}

}  // namespace sdk
