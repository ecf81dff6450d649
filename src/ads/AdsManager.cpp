/*
 * Drives three ad networks, the coin reward and the analytics calls. The init and create methods
 * make the views and ads, which screens then show or hide; the five interstitial slots share one
 * set of helpers, told apart by a Slot of member pointers. Ad callbacks lead back into the same
 * object: a closed ad loads its successor, and a completed rewarded view ends in GiveReward, which
 * pays according to Option. awake must run first, because it fetches the analytics and
 * configuration services that later calls use. on_destroy detaches the ads and drops pending fetch
 * work before clearing the instance.
 */
#include "ads/AdsManager.h"

#include "level/CashManager.h"
#include "menu/GuiManager.h"

#include <exception>

engine::Ref<AdsManager> AdsManager::_instance;

namespace {

/// Unscaled seconds before a rewarded ad that failed to load is asked for again.
constexpr double kRewardedRetrySeconds = 10.0;
/// The second test device of the targeted request (a setting).
constexpr const char* kTestDevice = "0123456789ABCDEF0123456789ABCDEF";

}  // namespace

// ---- the instance ----

AdsManager* AdsManager::Instance(engine::Engine& engine) {
    // Callers may arrive before the manager has woken. It is then recorded and kept at once, and
    // its own awake later finds _instance equal to itself and skips both branches.
    if (_instance) return _instance;
    _instance = engine.find_object_of_type<AdsManager>(true);
    if (_instance) engine.dont_destroy_on_load(_instance->game_object());
    return _instance;
}

void AdsManager::awake() {
    // Option is a registered field, so a value it was given before waking is cleared here; no view
    // pays until something sets it again.
    Option = 0;
    // Both services are fetched ahead of the instance check, since InitializeFirebase below uses
    // analytics_ on a duplicate as well.
    analytics_ = &engine().service<sdk::Analytics>();
    remote_ = &engine().service<sdk::RemoteConfig>();
    if (!_instance) {
        _instance = this;
        engine().dont_destroy_on_load(game_object());
    } else if (_instance != this) {
        engine().destroy(game_object());
    }
    InitializeFirebase();
}

void AdsManager::on_destroy() {
    // Nothing of this manager hears from the networks any more.
    for (auto* ad : {&interstitial, &sp_interstitial, &ld_interstitial, &comp_interstitial, &pus_interstitial})
        if (*ad) (*ad)->destroy();
    for (auto* view : {&bannerView, &bannerView1, &BannerMedium})
        if (*view) (*view)->destroy();
    if (rewardedAd) rewardedAd->destroy();
    // A duplicate stops here. Dropping the continuations or clearing _instance would cut off the
    // manager that stays.
    if (_instance != this) return;
    // A fetch continuation reaches the recorded manager; it may be about to call StartFirebase.
    remote_->drop_continuations();
    _instance = nullptr;
}

sdk::AdNetworks& AdsManager::networks() const { return engine().service<sdk::AdNetworks>(); }

template <class F>
void AdsManager::guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // An error ends the body at the point where it was thrown and goes no further than this
        // log line. Exceptions not derived from std::exception still pass through.
        log().error(std::string("Exception Generated") + e.what());
    }
}

// ---- banner and rectangles ----

std::shared_ptr<sdk::BannerView> AdsManager::create_view(const std::string& id, sdk::AdSize size, int position) {
    // The six positions are declared in the networks' anchor order.
    auto view = networks().main().create_banner(id, size, static_cast<sdk::Anchor>(position));
    view->load(sdk::AdRequestBuilder().build());
    return view;
}

void AdsManager::initAdmobBanner(const std::string& admobID) {
    // The position is passed as its index, 0 for TopLeft up to 5 for BottomRight, so BottomCenter
    // becomes anchor 4. Reordering the enum would move the ad without a compile error.
    bannerView = create_view(admobID, sdk::AdSize::Banner, static_cast<int>(Banner));
    // Hidden straight after its load is started, so the banner waits for showBanner. The two
    // rectangles are set up the same way.
    hideBanner();
}

void AdsManager::showBanner() {
    log().info("BAnnerCalled");
    if (bannerView) bannerView->show();
}

void AdsManager::hideBanner() {
    if (bannerView) bannerView->hide();
}

void AdsManager::InitAdmobRect(const std::string& AdmobRectID) {
    BannerMedium = create_view(AdmobRectID, sdk::AdSize::MediumRectangle, static_cast<int>(Native1));
    HideAdmobRect();
}

void AdsManager::ShowAdmobRect() {
    if (BannerMedium) BannerMedium->show();
}

void AdsManager::HideAdmobRect() {
    if (BannerMedium) BannerMedium->hide();
}

void AdsManager::showBanner_Medium_topleft() {
    if (!BannerMedium) {
        log().exception(std::logic_error("the first rectangle has not been created"), "AdsManager");
        return;
    }
    // ShowAdmobRect sets no position, so nothing in this class moves the rectangle back to Native1
    // after this call.
    BannerMedium->set_position(sdk::Anchor::TopLeft);
    BannerMedium->show();
}

void AdsManager::InitAdmobRect1(const std::string& AdmobRectID) {
    bannerView1 = create_view(AdmobRectID, sdk::AdSize::MediumRectangle, static_cast<int>(Native2));
    HideAdmobRect1();
}

void AdsManager::ShowAdmobRect1() {
    if (bannerView1) bannerView1->show();
}

void AdsManager::HideAdmobRect1() {
    if (bannerView1) bannerView1->hide();
}

void AdsManager::ShowFbBanner() { networks().social().load_banner(FbBannerID); }

// The banner is disposed of rather than hidden, and ShowFbBanner loads it again each time. The
// check skips the call when there is no banner view.
void AdsManager::HideFbBanner() {
    if (networks().social().banner_view()) networks().social().dispose_banner();
}

void AdsManager::ShowFbRect() { networks().social().load_rectangle(FbRectID); }

void AdsManager::HideFbRect() { networks().social().hide_rectangle(); }

// The video network has no banners; scene data may still bind these.
void AdsManager::ZarvoBanner() {}
void AdsManager::HideZarvoBanner() {}

// ---- interstitial slots ----

void AdsManager::init_slot(const Slot& slot, const std::string& id) {
    // slot.ad and slot.show_on_load are pointers to members, so this->* reaches the fields of the
    // chosen slot; for kSplash they are sp_interstitial and SplashInter.
    auto& ad = this->*slot.ad;
    ad = networks().main().create_interstitial(id);
    ad->load(sdk::AdRequestBuilder().build());
    sdk::InterstitialAd* created = ad.get();
    // The slot is captured by value because the parameter is a reference that need not outlive
    // this call, while the callback does.
    ad->on_closed = [this, slot] { slot_closed(slot); };
    // created is a plain pointer on purpose of ownership: a shared_ptr held by the ad's own
    // callback would keep the ad alive for ever. It stays valid here because the callback belongs
    // to that ad.
    ad->on_loaded = [this, slot, created] {
        if (!(this->*slot.show_on_load)) return;
        // Cleared before showing, so one request gives one display. Traced: a show without a
        // loaded ad sets the flag, the load arrives, the flag drops and the ad shows; closing it
        // loads another, which finds the flag false and waits.
        this->*slot.show_on_load = false;
        created->show();
    };
}

void AdsManager::slot_closed(const Slot& slot) { request_slot(slot); }

// A slot that has not been created is passed over silently, so this can be called before the init
// method.
void AdsManager::request_slot(const Slot& slot) {
    if (auto& ad = this->*slot.ad) ad->load(sdk::AdRequestBuilder().build());
}

void AdsManager::show_slot(const Slot& slot) {
    auto& ad = this->*slot.ad;
    if (ad && ad->is_loaded()) {
        ad->show();
        return;
    }
    // The flag is set before the load is requested, so the arriving ad finds it. Several calls
    // during one load still leave a single flag and thus a single display. On an empty slot the
    // request does nothing but the flag stays, and the ad that init_slot later loads is shown on
    // arrival.
    this->*slot.show_on_load = true;
    request_slot(slot);
}

void AdsManager::hide_slot(const Slot& slot) {
    auto& ad = this->*slot.ad;
    if (!ad) {
        log().exception(std::logic_error("the interstitial has not been created"), "AdsManager");
        return;
    }
    // Only an ad that exists gets this far; the pointer itself is left in the slot.
    ad->destroy();
}

// The five groups from here on differ just in the Slot they pass, so a change of behaviour belongs
// in the helpers. The ads' own on_closed goes to slot_closed directly, not through the Closed
// methods.
void AdsManager::initAdmobInterstitial(const std::string& interstitialID) { init_slot(kGeneral, interstitialID); }
void AdsManager::admobClosed() { slot_closed(kGeneral); }
void AdsManager::requestInterstitial() { request_slot(kGeneral); }
void AdsManager::ShowInterstitail() { show_slot(kGeneral); }
void AdsManager::HideAdmobInterstitial() { hide_slot(kGeneral); }

void AdsManager::SP_initAdmobInterstitial(const std::string& interstitialID) { init_slot(kSplash, interstitialID); }
void AdsManager::SP_admobClosed() { slot_closed(kSplash); }
void AdsManager::SP_requestInterstitial() { request_slot(kSplash); }
void AdsManager::SP_ShowInterstitail() { show_slot(kSplash); }
void AdsManager::SP_HideAdmobInterstitial() { hide_slot(kSplash); }

void AdsManager::LD_initAdmobInterstitial(const std::string& interstitialID) { init_slot(kLoading, interstitialID); }
void AdsManager::LD_admobClosed() { slot_closed(kLoading); }
void AdsManager::LD_requestInterstitial() { request_slot(kLoading); }
void AdsManager::LD_ShowInterstitail() { show_slot(kLoading); }
void AdsManager::LD_HideAdmobInterstitial() { hide_slot(kLoading); }

void AdsManager::CM_initAdmobInterstitial(const std::string& interstitialID) { init_slot(kComplete, interstitialID); }
void AdsManager::CM_admobClosed() { slot_closed(kComplete); }
void AdsManager::CM_requestInterstitial() { request_slot(kComplete); }
void AdsManager::CM_ShowInterstitail() { show_slot(kComplete); }
void AdsManager::CM_HideAdmobInterstitial() { hide_slot(kComplete); }

void AdsManager::PU_initAdmobInterstitial(const std::string& interstitialID) { init_slot(kPause, interstitialID); }
void AdsManager::PU_admobClosed() { slot_closed(kPause); }
void AdsManager::PU_requestInterstitial() { request_slot(kPause); }
void AdsManager::PU_ShowInterstitail() { show_slot(kPause); }
void AdsManager::PU_HideAdmobInterstitial() { hide_slot(kPause); }

// ---- video network and mediation ----

void AdsManager::InitZarvoadd(const std::string& zarvoid, bool Test_ads) {
    sdk::VideoNetwork& video = networks().video();
    // The first initialisation wins: a later call with another identifier or test setting has no
    // effect once the network is initialised.
    if (!video.is_initialized()) video.initialize(zarvoid, Test_ads);
}

// Plays a video without a placement or a result callback, so watching it pays nothing.
void AdsManager::ShowZarvoAD() {
    if (networks().video().is_ready()) networks().video().show();
}

void AdsManager::showRewardedZarvo() {
    if (networks().video().is_ready(zoneId)) ShowRewardedZarvoADS();
}

void AdsManager::ShowRewardedZarvoADS() {
    sdk::VideoNetwork& video = networks().video();
    // Checked again although showRewardedZarvo has just done so, because this method is also
    // registered as an operation and can be called directly. Here the miss is logged; there it is
    // silent.
    if (!video.is_ready(zoneId)) {
        log().info("ZarvoAD Failed to Fetch");
        return;
    }
    // The network keeps the callback; it may outlive this manager.
    video.show(zoneId, [this, alive = std::weak_ptr<bool>(alive_)](sdk::ShowResult result) {
        // The weak pointer expires when the manager's alive_ member is destroyed, so this test
        // must come before anything that touches the captured this.
        if (alive.expired()) return;
        const std::string name = sdk::show_result_name(result);
        log().info(name);
        // A skipped or failed video leaves Option as it was, so the pending reward remains for the
        // next view that finishes.
        if (result == sdk::ShowResult::Finished) GiveReward();
        else log().info("No award given. Result was :: " + name);
    });
}

void AdsManager::ShowFbInterstitial() {
    sdk::SocialNetwork& social = networks().social();
    social.load_interstitial(FbInterstitialID);
    social.show_interstitial();
}

void AdsManager::Mediation() {
    guarded([this] {
        // Readiness is tested first because ShowInterstitail on an unloaded ad would set the
        // show-on-load flag, and an ad could then appear later on top of the fallback.
        if (interstitial && interstitial->is_loaded()) ShowInterstitail();
        else if (networks().video().is_ready()) ShowZarvoAD();
        else ShowFbInterstitial();
    });
}

// Differs from Mediation in the first two choices: with both a video and the general interstitial
// ready, this plays the video and Mediation shows the interstitial.
void AdsManager::PauseMediation() {
    // The readiness test is made on the general interstitial, the ad then shown.
    guarded([this] {
        if (networks().video().is_ready()) ShowZarvoAD();
        else if (interstitial && interstitial->is_loaded()) ShowInterstitail();
        else ShowFbInterstitial();
    });
}

// ---- the rewarded ad ----

void AdsManager::CreateAndLoadRewardedAd(const std::string& adUnitId) {
    rewardedAd = networks().main().create_rewarded(adUnitId);
    rewardedAd->on_loaded = [this] { log().info("HandleRewardedAdLoaded event received"); };
    rewardedAd->on_failed_to_load = [this](const std::string& message) {
        log().info("HandleRewardedAdFailedToLoad event received with message: " + message);
        // A failed load waits instead of retrying at once. With the failure at 42.0 s, update asks
        // again on its first frame at or after 52.0 s. Unscaled time keeps the wait running while
        // the game's time scale is zero.
        rewarded_retry_at_ = engine().time().unscaled_time() + kRewardedRetrySeconds;
    };
    rewardedAd->on_opening = [this] { log().info("HandleRewardedAdOpening event received"); };
    rewardedAd->on_failed_to_show = [this](const std::string& message) {
        log().info("HandleRewardedAdFailedToShow event received with message: " + message);
        request_rewarded_again();
    };
    // The reward hangs on this event and not on closing, so an ad closed before it is earned pays
    // nothing.
    rewardedAd->on_user_earned_reward = [this](const sdk::Reward& reward) { HandleUserEarnedReward(reward); };
    // A shown ad is used up, so the next one is requested here; until it has loaded,
    // ShowRewardedAd falls back to the video network.
    rewardedAd->on_closed = [this] {
        log().info("HandleRewardedAdClosed event received");
        request_rewarded_again();
    };
    // Loading comes last so that the handlers are in place before any outcome is reported.
    rewardedAd->load(CreateAdRequest());
}

void AdsManager::request_rewarded_again() {
    // The deadline is cleared first; otherwise update would send a new request on each frame after
    // it had passed. A further failure sets a fresh one.
    rewarded_retry_at_.reset();
    if (rewardedAd) rewardedAd->load(CreateAdRequest());
}

void AdsManager::update() {
    if (rewarded_retry_at_ && engine().time().unscaled_time() >= *rewarded_retry_at_) request_rewarded_again();
}

// Used for the rewarded ad; banners and interstitials send an empty request. The targeting values
// are constants and do not come from the player.
sdk::AdRequest AdsManager::CreateAdRequest() const {
    return sdk::AdRequestBuilder()
        .add_test_device(sdk::kSimulatorDevice)
        .add_test_device(kTestDevice)
        .add_keyword("game")
        .set_gender(sdk::Gender::Male)
        .set_birthday(1985, 1, 1)
        .tag_for_child_directed_treatment(false)
        .add_extra("color_bg", "9B30FF")
        .build();
}

void AdsManager::ShowRewardedAd() {
    if (rewardedAd && rewardedAd->is_loaded()) rewardedAd->show();
    else showRewardedZarvo();
}

bool AdsManager::reward_ready() {
    // These are the same two sources ShowRewardedAd tries, in the same order. A source added to
    // one has to be added to the other.
    return (rewardedAd && rewardedAd->is_loaded()) || networks().video().is_ready(zoneId);
}

// The network's own reward is ignored; what is paid depends on Option alone.
void AdsManager::HandleUserEarnedReward(const sdk::Reward& /*reward*/) { GiveReward(); }

void AdsManager::GiveReward() {
    if (Option == 1) RewardVideoAdCoins();
    // Cleared whatever its value was, so a second reward event without a new choice pays nothing:
    // Option 1 pays coins on the first call, and the next call finds 0.
    Option = 0;
}

void AdsManager::RewardVideoAdCoins() {
    if (GuiManager* menu = GuiManager::Instance) return menu->RewardVideoAdCoins();
    // Outside the menu (a rewarded video in a level) the coins go straight to the balance.
    engine::Prefs& prefs = engine().prefs();
    // With no balance stored yet, the sum starts from kDefaultCoins instead of zero, so the reward
    // adds to the starting money and does not replace it.
    prefs.set_int("coins", prefs.get_int("coins", CashManager::kDefaultCoins) + GuiManager::kVideoRewardCoins);
}

// ---- analytics ----

void AdsManager::LogEvent(const std::string& Message) {
    // Needs a woken manager, as analytics_ is null until awake. If log_event throws, the line
    // below is skipped and guarded logs the error, so the calling screen carries on.
    guarded([&] {
        analytics_->log_event(Message);
        log().info("Logging an Event: " + Message);
    });
}

// Runs from awake and again from StartFirebase once the dependencies are available. It sets the
// same fixed values both times, so the repeat does no more than restate them.
void AdsManager::InitializeFirebase() {
    log().info("Enabling data collection.");
    // The stored pointer is used instead of a service lookup because this may run on a worker
    // thread.
    analytics_->set_analytics_collection_enabled(true);
    log().info("Set user properties.");
    analytics_->set_user_property(sdk::kSignUpMethodProperty, "Google");
    analytics_->set_user_id("USER");
    analytics_->set_minimum_session_duration(10.0);
    analytics_->set_session_timeout_duration(30.0 * 60.0);
    log().info("Firebase Initialized");
}

void AdsManager::StartFirebase() {
    remote_->check_dependencies([this](sdk::DependencyStatus status) {
        // Stored before the branch, so a failed check can be read from dependencyStatus too. The
        // field is atomic because the writer may be a worker thread.
        dependencyStatus = static_cast<int>(status);
        if (status == sdk::DependencyStatus::Available) InitializeFirebase();
        else log().error(std::string("Could not resolve all Firebase dependencies: ") + sdk::dependency_status_name(status));
    });
}

// ---- house ads ----

void AdsManager::OpenCustomBannerURL() {
    (void)engine().service<engine::SystemServices>().open_url(engine().prefs().get_string("BannerclickURL"));
}

// The link is read from the stored preferences at each call, so a newly stored one takes effect at
// the next click. The result of open_url is discarded, as in OpenCustomBannerURL.
void AdsManager::OpenCustomRectURL() {
    (void)engine().service<engine::SystemServices>().open_url(engine().prefs().get_string("RectclickURL"));
}

// ---- registration ----

void AdsManager::describe(engine::TypeBuilder<AdsManager>& type) {
    type.static_field("_instance", &AdsManager::_instance);
    // Fields are registered under these strings, which need not match the C++ names if a member is
    // renamed. The show-on-load flags are among them, so outside data can reach them as well.
    type.field("showAdmobInsterstitial", &AdsManager::showAdmobInsterstitial)
        .field("SplashInter", &AdsManager::SplashInter)
        .field("LoadingInter", &AdsManager::LoadingInter)
        .field("CompleteInter", &AdsManager::CompleteInter)
        .field("PauseInter", &AdsManager::PauseInter)
        .field("zoneId", &AdsManager::zoneId)
        .field("FbBannerID", &AdsManager::FbBannerID)
        .field("FbRectID", &AdsManager::FbRectID)
        .field("FbInterstitialID", &AdsManager::FbInterstitialID)
        .field("Option", &AdsManager::Option)
        .field("Banner", &AdsManager::Banner)
        .field("Native1", &AdsManager::Native1)
        .field("Native2", &AdsManager::Native2);
    type.op("initAdmobBanner", &AdsManager::initAdmobBanner)
        .op("showBanner", &AdsManager::showBanner)
        .op("hideBanner", &AdsManager::hideBanner)
        .op("InitAdmobRect", &AdsManager::InitAdmobRect)
        .op("ShowAdmobRect", &AdsManager::ShowAdmobRect)
        .op("HideAdmobRect", &AdsManager::HideAdmobRect)
        .op("showBanner_Medium_topleft", &AdsManager::showBanner_Medium_topleft)
        .op("InitAdmobRect1", &AdsManager::InitAdmobRect1)
        .op("ShowAdmobRect1", &AdsManager::ShowAdmobRect1)
        .op("HideAdmobRect1", &AdsManager::HideAdmobRect1)
        .op("ShowFbBanner", &AdsManager::ShowFbBanner)
        .op("HideFbBanner", &AdsManager::HideFbBanner)
        .op("ShowFbRect", &AdsManager::ShowFbRect)
        .op("HideFbRect", &AdsManager::HideFbRect)
        .op("ZarvoBanner", &AdsManager::ZarvoBanner)
        .op("HideZarvoBanner", &AdsManager::HideZarvoBanner);
    // The Closed methods are left out, since closing is reported by the ad's callback.
    type.op("initAdmobInterstitial", &AdsManager::initAdmobInterstitial)
        .op("requestInterstitial", &AdsManager::requestInterstitial)
        .op("ShowInterstitail", &AdsManager::ShowInterstitail)
        .op("HideAdmobInterstitial", &AdsManager::HideAdmobInterstitial)
        .op("SP_initAdmobInterstitial", &AdsManager::SP_initAdmobInterstitial)
        .op("SP_requestInterstitial", &AdsManager::SP_requestInterstitial)
        .op("SP_ShowInterstitail", &AdsManager::SP_ShowInterstitail)
        .op("SP_HideAdmobInterstitial", &AdsManager::SP_HideAdmobInterstitial)
        .op("LD_initAdmobInterstitial", &AdsManager::LD_initAdmobInterstitial)
        .op("LD_requestInterstitial", &AdsManager::LD_requestInterstitial)
        .op("LD_ShowInterstitail", &AdsManager::LD_ShowInterstitail)
        .op("LD_HideAdmobInterstitial", &AdsManager::LD_HideAdmobInterstitial)
        .op("CM_initAdmobInterstitial", &AdsManager::CM_initAdmobInterstitial)
        .op("CM_requestInterstitial", &AdsManager::CM_requestInterstitial)
        .op("CM_ShowInterstitail", &AdsManager::CM_ShowInterstitail)
        .op("CM_HideAdmobInterstitial", &AdsManager::CM_HideAdmobInterstitial)
        .op("PU_initAdmobInterstitial", &AdsManager::PU_initAdmobInterstitial)
        .op("PU_requestInterstitial", &AdsManager::PU_requestInterstitial)
        .op("PU_ShowInterstitail", &AdsManager::PU_ShowInterstitail)
        .op("PU_HideAdmobInterstitial", &AdsManager::PU_HideAdmobInterstitial);
    // InitZarvoadd and reward_ready are not registered, so they can be called from C++ but not by
    // operation name.
    type.op("ShowZarvoAD", &AdsManager::ShowZarvoAD)
        .op("showRewardedZarvo", &AdsManager::showRewardedZarvo)
        .op("ShowRewardedZarvoADS", &AdsManager::ShowRewardedZarvoADS)
        .op("ShowFbInterstitial", &AdsManager::ShowFbInterstitial)
        .op("Mediation", &AdsManager::Mediation)
        .op("PauseMediation", &AdsManager::PauseMediation)
        .op("CreateAndLoadRewardedAd", &AdsManager::CreateAndLoadRewardedAd)
        .op("ShowRewardedAd", &AdsManager::ShowRewardedAd)
        .op("GiveReward", &AdsManager::GiveReward)
        .op("LogEvent", &AdsManager::LogEvent)
        .op("InitializeFirebase", &AdsManager::InitializeFirebase)
        .op("StartFirebase", &AdsManager::StartFirebase)
        .op("OpenCustomBannerURL", &AdsManager::OpenCustomBannerURL)
        .op("OpenCustomRectURL", &AdsManager::OpenCustomRectURL);
}
