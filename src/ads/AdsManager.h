#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"
#include "platform/sdk.h"

/// The game's one ad manager, kept across scene loads: the main network's banner, two
/// medium rectangles, five interstitial slots and the rewarded ad; the video network's
/// videos; the social network's banner, rectangle and interstitial; the two mediations
/// between them; the coin reward; and the analytics event seam. Every network outcome
/// arrives in the networks' drain (frame phase 6) and is handled there.
class AdsManager : public engine::Component {
public:
    enum class BannerPos { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };
    enum class Native1Pose { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };
    enum class Native2Pose { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight };

    /// The live ad manager; cleared when it goes.
    static engine::Ref<AdsManager> _instance;

    // The five interstitial slots: general, splash, loading, completion, pause.
    std::shared_ptr<sdk::InterstitialAd> interstitial;
    std::shared_ptr<sdk::InterstitialAd> sp_interstitial;
    std::shared_ptr<sdk::InterstitialAd> ld_interstitial;
    std::shared_ptr<sdk::InterstitialAd> comp_interstitial;
    std::shared_ptr<sdk::InterstitialAd> pus_interstitial;
    /// The banner (standard size).
    std::shared_ptr<sdk::BannerView> bannerView;
    /// The second rectangle.
    std::shared_ptr<sdk::BannerView> bannerView1;
    /// The first rectangle.
    std::shared_ptr<sdk::BannerView> BannerMedium;
    std::shared_ptr<sdk::RewardedAd> rewardedAd;
    // Show-on-load flags of the five slots.
    bool showAdmobInsterstitial = false;
    bool SplashInter = false;
    bool LoadingInter = false;
    bool CompleteInter = false;
    bool PauseInter = false;
    /// The video network's rewarded placement.
    std::string zoneId = "rewardedVideo";
    /// The social network's placements; set only in test mode.
    std::string FbBannerID;
    std::string FbRectID;
    std::string FbInterstitialID;
    /// The reward the next completed rewarded view pays: 1 coins, 0 none.
    int Option = 0;
    /// The analytics core's dependency status (0 available); 7 until checked. Written by
    /// StartFirebase, which may run on the remote configuration's worker thread.
    std::atomic<int> dependencyStatus = 7;
    // Scene data: where the banner and the two rectangles sit.
    BannerPos Banner = BannerPos::TopLeft;
    Native1Pose Native1 = Native1Pose::TopLeft;
    Native2Pose Native2 = Native2Pose::TopLeft;

    /// The recorded ad manager, else the first in the loaded scenes (then recorded and kept
    /// across scene loads); null when there is none.
    static AdsManager* Instance(engine::Engine& engine);

    // Banner-type views: created, loaded and hidden at start; screens show and hide them.
    void initAdmobBanner(const std::string& admobID);
    void showBanner();
    void hideBanner();
    void InitAdmobRect(const std::string& AdmobRectID);
    void ShowAdmobRect();
    void HideAdmobRect();
    void showBanner_Medium_topleft();
    void InitAdmobRect1(const std::string& AdmobRectID);
    void ShowAdmobRect1();
    void HideAdmobRect1();
    void ShowFbBanner();
    void HideFbBanner();
    void ShowFbRect();
    void HideFbRect();
    void ZarvoBanner();
    void HideZarvoBanner();

    // The interstitial slots. Show shows a loaded ad, else asks for a load and shows it
    // when it arrives; closing loads the next one.
    void initAdmobInterstitial(const std::string& interstitialID);
    void admobClosed();
    void requestInterstitial();
    void ShowInterstitail();
    void HideAdmobInterstitial();
    void SP_initAdmobInterstitial(const std::string& interstitialID);
    void SP_admobClosed();
    void SP_requestInterstitial();
    void SP_ShowInterstitail();
    void SP_HideAdmobInterstitial();
    void LD_initAdmobInterstitial(const std::string& interstitialID);
    void LD_admobClosed();
    void LD_requestInterstitial();
    void LD_ShowInterstitail();
    void LD_HideAdmobInterstitial();
    void CM_initAdmobInterstitial(const std::string& interstitialID);
    void CM_admobClosed();
    void CM_requestInterstitial();
    void CM_ShowInterstitail();
    void CM_HideAdmobInterstitial();
    void PU_initAdmobInterstitial(const std::string& interstitialID);
    void PU_admobClosed();
    void PU_requestInterstitial();
    void PU_ShowInterstitail();
    void PU_HideAdmobInterstitial();

    // Video network.
    void InitZarvoadd(const std::string& zarvoid, bool Test_ads);
    void ShowZarvoAD();
    void showRewardedZarvo();
    void ShowRewardedZarvoADS();
    void ShowFbInterstitial();
    /// General interstitial, else a video, else the social interstitial.
    void Mediation();
    /// A video, else the general interstitial, else the social interstitial.
    void PauseMediation();

    // The rewarded ad.
    void CreateAndLoadRewardedAd(const std::string& adUnitId);
    [[nodiscard]] sdk::AdRequest CreateAdRequest() const;
    /// The main network's rewarded ad if loaded, else the video network's rewarded video.
    void ShowRewardedAd();
    void HandleUserEarnedReward(const sdk::Reward& reward);
    /// Pays the pending reward (Option 1: coins) once, then clears Option.
    void GiveReward();
    /// A rewarded view can start now (the watch-video button shows only then).
    [[nodiscard]] bool reward_ready();

    /// Reports one analytics event by name.
    void LogEvent(const std::string& Message);
    /// The analytics set-up: data collection, the user property and identifier, sessions.
    /// Any thread.
    void InitializeFirebase();
    /// The core's dependency check, then InitializeFirebase when it is available. Any thread.
    void StartFirebase();

    // House ads: the stored links, opened through the platform's safe URL opening.
    void OpenCustomBannerURL();
    void OpenCustomRectURL();

    void awake() override;
    /// Phase 4: asks again for a rewarded ad once a failed load's pause is over.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<AdsManager>& type);

private:
    struct Slot {
        std::shared_ptr<sdk::InterstitialAd> AdsManager::*ad;
        bool AdsManager::*show_on_load;
    };
    static constexpr Slot kGeneral{&AdsManager::interstitial, &AdsManager::showAdmobInsterstitial};
    static constexpr Slot kSplash{&AdsManager::sp_interstitial, &AdsManager::SplashInter};
    static constexpr Slot kLoading{&AdsManager::ld_interstitial, &AdsManager::LoadingInter};
    static constexpr Slot kComplete{&AdsManager::comp_interstitial, &AdsManager::CompleteInter};
    static constexpr Slot kPause{&AdsManager::pus_interstitial, &AdsManager::PauseInter};

    [[nodiscard]] sdk::AdNetworks& networks() const;
    [[nodiscard]] std::shared_ptr<sdk::BannerView> create_view(const std::string& id, sdk::AdSize size, int position);
    void init_slot(const Slot& slot, const std::string& id);
    void slot_closed(const Slot& slot);
    void request_slot(const Slot& slot);
    void show_slot(const Slot& slot);
    void hide_slot(const Slot& slot);
    void request_rewarded_again();
    /// Pays the coin reward into the store. The menu's RewardVideoAdCoins takes this over
    /// once the menu controller exists.
    void RewardVideoAdCoins();
    /// Runs `body`, logging any error as "Exception Generated" and its text.
    template <class F>
    void guarded(F&& body);

    /// Looked up on the main thread when the manager wakes, so that StartFirebase and
    /// InitializeFirebase can run on a worker thread.
    sdk::Analytics* analytics_ = nullptr;
    sdk::RemoteConfig* remote_ = nullptr;

    /// Held by callbacks the video network keeps; they do nothing once this has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    /// Unscaled time at which a rewarded ad is asked for again after a failed load.
    std::optional<double> rewarded_retry_at_;
};

template <>
struct engine::EnumNames<AdsManager::BannerPos> {
    static constexpr std::array<std::string_view, 6> names{"TopLeft",    "TopCenter",    "TopRight",
                                                           "BottomLeft", "BottomCenter", "BottomRight"};
};
template <>
struct engine::EnumNames<AdsManager::Native1Pose> : engine::EnumNames<AdsManager::BannerPos> {};
template <>
struct engine::EnumNames<AdsManager::Native2Pose> : engine::EnumNames<AdsManager::BannerPos> {};
