#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sdk/ad_types.h"

namespace sdk {

class AdNetworks;

/// One ad of one network: its identifier (passed through, never interpreted), its load
/// state and, for full-screen kinds, its showing. Created by a network; the creator owns
/// it through the shared pointer, and an event due for a unit that has gone is dropped.
/// Every call returns at once; every outcome arrives later, on the main thread, in the
/// animation phase of a frame (the networks' drain), never inside a call.
class AdUnit : public std::enable_shared_from_this<AdUnit> {
public:
    AdUnit(AdNetworks& networks, Network network, AdKind kind, std::string id);
    virtual ~AdUnit() = default;
    AdUnit(const AdUnit&) = delete;
    AdUnit& operator=(const AdUnit&) = delete;

    [[nodiscard]] Network network() const { return network_; }
    [[nodiscard]] AdKind kind() const { return kind_; }
    [[nodiscard]] const std::string& id() const { return id_; }
    /// A fill has arrived and not been used up by a show.
    [[nodiscard]] bool is_loaded() const { return loaded_; }
    [[nodiscard]] bool is_loading() const { return loading_; }
    [[nodiscard]] bool is_destroyed() const { return destroyed_; }
    /// Starts a load; a load already under way is not started twice.
    void load(const AdRequest& request = {});
    /// Drops the ad: nothing is shown or delivered for it any more.
    void destroy();

protected:
    friend class AdNetworks;
    /// The drain tells of the end of a load (state already updated).
    virtual void load_finished(LoadResult result) = 0;
    /// Full-screen kinds: the ad went up (opened) and came down (ending).
    virtual void opened() {}
    virtual void ended(Ending /*ending*/) {}
    /// Full-screen: asks the networks to put this loaded ad up; false when it cannot be shown.
    bool open_fullscreen();

    AdNetworks& networks_;

private:
    Network network_;
    AdKind kind_;
    std::string id_;
    bool loaded_ = false;
    bool loading_ = false;
    bool destroyed_ = false;
};

/// A banner or medium rectangle at an anchor. Hidden views stay loaded; shown views are
/// drawn once they have loaded.
class BannerView final : public AdUnit {
public:
    BannerView(AdNetworks& networks, Network network, std::string id, AdSize size, Anchor anchor);

    void show();
    void hide();
    void set_position(Anchor anchor);
    [[nodiscard]] bool visible() const { return visible_; }
    [[nodiscard]] AdSize size() const { return size_; }
    [[nodiscard]] Anchor anchor() const { return anchor_; }
    /// On screen: shown and loaded.
    [[nodiscard]] bool on_screen() const { return visible_ && is_loaded() && !is_destroyed(); }

    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;

private:
    void load_finished(LoadResult result) override;

    AdSize size_;
    Anchor anchor_;
    bool visible_ = false;
};

/// A full-screen interstitial: loaded, failed to load, opened, closed.
class InterstitialAd final : public AdUnit {
public:
    InterstitialAd(AdNetworks& networks, Network network, std::string id);

    /// Puts the loaded ad up; does nothing (returns false) when it has not loaded.
    bool show();

    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;
    std::function<void()> on_opened;
    std::function<void()> on_closed;

private:
    void load_finished(LoadResult result) override;
    void opened() override;
    void ended(Ending ending) override;
};

/// What a completed rewarded ad grants, as the network reports it.
struct Reward {
    std::string type;
    double amount = 0.0;
};

/// The main network's rewarded ad: loaded, failed to load, opening, failed to show, user
/// earned reward (a completed view only), closed.
class RewardedAd final : public AdUnit {
public:
    RewardedAd(AdNetworks& networks, std::string id);

    /// Puts the loaded ad up; a show without a fill reports failed to show.
    void show();

    std::function<void()> on_loaded;
    std::function<void(const std::string& message)> on_failed_to_load;
    std::function<void()> on_opening;
    std::function<void(const std::string& message)> on_failed_to_show;
    std::function<void(const Reward& reward)> on_user_earned_reward;
    std::function<void()> on_closed;

private:
    void load_finished(LoadResult result) override;
    void opened() override;
    void ended(Ending ending) override;
};

}  // namespace sdk
