/*
 * Prepares the ad identifiers and sets up the ads when its component wakes. On a first run awake
 * seeds the preference store from the fields, in test mode it writes test values, and
 * InitializeIDs then hands stored identifiers to AdsManager and enables the remote fetcher last.
 * Later the fetcher's worker thread raises Status, and update answers on the main thread by having
 * StoreRefresh copy the remote values into the store. Fetched identifiers therefore serve a later
 * set-up, not the one that started the fetch.
 */
#include "ads/adInitialize.h"

#include <array>

#include "ads/AdsManager.h"
#include "platform/sdk.h"

engine::Ref<adInitialize> adInitialize::Instance;

namespace {

/// The ad switches, in the order they are written. Stored and refreshed; nothing reads them.
constexpr std::array<const char*, 20> kSwitches{
    "MainMenu",        "SettingPanel",   "Store",           "MapSelection", "levelPanel",
    "Loading",         "GameWin",        "GameFail",        "Admobbanner",  "Native_Exit",
    "Native_GameWin",  "Native_GameFail", "Native_Pause",   "Native_MainPanel", "Native_splash",
    "Native_MapPanel", "Native_Setting", "Native_LevelPanel", "GamePause",  "ExitPanel"};

/// Every key the store refresh copies from the remote configuration, in order.
constexpr std::array<const char*, 43> kRefreshedKeys{
    "MainMenu", "SettingPanel", "Store", "MapSelection", "levelPanel", "Loading", "GameWin", "GameFail",
    "Admobbanner", "Native_Exit", "Native_GameWin", "Native_GameFail", "Native_Pause", "Native_MainPanel",
    "Native_splash", "Native_MapPanel", "Native_Setting", "Native_LevelPanel", "GamePause", "ExitPanel",
    "AdmobBanner", "FacebookBanner", "APPID", "Admobebanner", "Interstitial", "SplashInterstitial",
    "LoadingInterstitial", "CompleteInterstitial", "PauseInterstitial", "AdmobRewarded", "AdmobRect", "AdmobRect1",
    "zarvo", "FbBanner", "FbRect", "FbInterstitial", "BannerclickURL", "RectclickURL", "BannerURL", "RectURL",
    "native", "native1", "native2"};

/// The house-ad image shown in test mode (a setting).
constexpr const char* kPlaceholderImageUrl = "https://placehold.invalid/house-ad.png";

}  // namespace

void adInitialize::awake() {
    Instance = this;
    Status = false;
    engine().time().set_scale(1.0);
    engine::Prefs& prefs = engine().prefs();
    if (Test_ads) {
        write_switches();
        // Downloader reads BannerURL and RectURL from the store, so it will fetch the placeholder.
        for (const char* key : {"ClickURL", "BannerURL", "RectURL"}) prefs.set_string(key, kPlaceholderImageUrl);
        use_test_identifiers();
        set_up_from_fields();
    } else if (prefs.get_int("firsttime") == 0) {
        // While firsttime is 0 the scene fields seed the store; once it is 1, later starts skip
        // this, so changing a field no longer alters the stored identifiers. Test mode leaves
        // firsttime alone.
        write_switches();
        prefs.set_int("firsttime", 1);
        write_first_run_keys();
        prefs.save();
    }
    InitializeIDs();
}

void adInitialize::write_switches() {
    for (const char* key : kSwitches) engine().prefs().set_string(key, "true");
}

// Overwrites the fields themselves, so FireBaseConfig::remote_defaults sees the test identifiers
// too. zarvoid and the native fields are left as they were.
void adInitialize::use_test_identifiers() {
    AppID = sdk::kTestAppId;
    BannerId = AdmobRect = AdmobRect1 = sdk::kTestBannerUnit;
    InterstitialId = SplashInterstitial = LoadinInterstitial = CompleteInterstitial = PauseInterstitial =
        sdk::kTestInterstitialUnit;
    admobRewardedVideo = sdk::kTestRewardedUnit;
    FbBanner = FbRect = FbInterstitial = sdk::kTestSocialPlacement;
}

void adInitialize::set_up_from_fields() {
    AdsManager* ads = AdsManager::Instance(engine());
    if (!ads) {
        log().error("ADS: no AdsManager in the scene; the test ads are not set up");
        return;
    }
    // The network gets the app identifier before the ad units are set up, and the splash
    // interstitial goes ahead of the other formats.
    engine().service<sdk::AdNetworks>().main().initialize(AppID);
    ads->SP_initAdmobInterstitial(SplashInterstitial);
    ads->SP_ShowInterstitail();
    ads->initAdmobBanner(BannerId);
    ads->initAdmobInterstitial(InterstitialId);
    ads->InitAdmobRect(AdmobRect);
    ads->InitAdmobRect1(AdmobRect1);
    ads->InitZarvoadd(zarvoid, true);
    ads->CreateAndLoadRewardedAd(admobRewardedVideo);
    ads->FbBannerID = FbBanner;
    ads->FbRectID = FbRect;
    ads->FbInterstitialID = FbInterstitial;
}

// The key strings have to match those read by InitializeIDs and Downloader and listed in
// kRefreshedKeys, spelling included: "Admobebanner" holds the banner unit, while "Admobbanner" is
// a switch. An empty field is written as it is, and an empty BannerURL or RectURL makes Downloader
// use its fallback image.
void adInitialize::write_first_run_keys() {
    const std::pair<const char*, const std::string*> keys[] = {
        {"APPID", &AppID},
        {"Admobebanner", &BannerId},
        {"Interstitial", &InterstitialId},
        {"SplashInterstitial", &SplashInterstitial},
        {"LoadingInterstitial", &LoadinInterstitial},
        {"CompleteInterstitial", &CompleteInterstitial},
        {"PauseInterstitial", &PauseInterstitial},
        {"AdmobRewarded", &admobRewardedVideo},
        {"AdmobRect", &AdmobRect},
        {"AdmobRect1", &AdmobRect1},
        {"zarvo", &zarvoid},
        {"BannerclickURL", &BannerClickURL},
        {"RectclickURL", &RectClickURL},
        {"BannerURL", &BannerURL},
        {"RectURL", &RectURL},
        {"native", &NativeID},
        {"native1", &NativeID1},
        {"native2", &NativeID2},
    };
    for (const auto& [key, value] : keys) engine().prefs().set_string(key, *value);
}

// Reads the store and not the fields, as the store may hold identifiers refreshed earlier. Outside
// test mode, if the store has A and the remote value is B, this pass sets up A, StoreRefresh
// writes B, and the next pass uses B. Without an AdsManager the fetcher is not enabled either.
void adInitialize::InitializeIDs() {
    const engine::Prefs& prefs = engine().prefs();
    log().info("Interstitial ID" + prefs.get_string("Interstitial"));
    AdsManager* ads = AdsManager::Instance(engine());
    if (!ads) {
        log().error("ADS: no AdsManager in the scene; no ads are set up");
        return;
    }
    engine().service<sdk::AdNetworks>().main().initialize(prefs.get_string("APPID"));
    ads->SP_initAdmobInterstitial(prefs.get_string("SplashInterstitial"));
    ads->SP_ShowInterstitail();
    ads->initAdmobBanner(prefs.get_string("Admobebanner"));
    ads->initAdmobInterstitial(prefs.get_string("Interstitial"));
    ads->CreateAndLoadRewardedAd(prefs.get_string("AdmobRewarded"));
    ads->InitAdmobRect(prefs.get_string("AdmobRect"));
    ads->InitAdmobRect1(prefs.get_string("AdmobRect1"));
    ads->InitZarvoadd(prefs.get_string("zarvo"), Test_ads);
    // These go back into the fields before the fetcher is enabled, because remote_defaults takes
    // its native defaults from there.
    NativeID = prefs.get_string("native");
    NativeID1 = prefs.get_string("native1");
    NativeID2 = prefs.get_string("native2");
    enable_remote_fetcher();
}

void adInitialize::enable_remote_fetcher() {
    // The fetcher sits disabled on the ad manager's object; enabling it starts the fetch.
    AdsManager* ads = AdsManager::Instance(engine());
    // The manager is used without a null test, which relies on InitializeIDs having made one. If
    // the component is missing, the cast gives null and nothing is enabled. The fetcher's start
    // runs once, so enabling the same fetcher again does not fetch again.
    auto* fetcher = dynamic_cast<engine::Behaviour*>(ads->game_object().get_component("FireBaseConfig"));
    if (fetcher) fetcher->set_enabled(true);
}

// Polling keeps store writes on the main thread: the worker only sets the flag. In test mode
// Status stays raised and the test values in the store are not overwritten.
void adInitialize::update() {
    if (Status && !Test_ads) StoreRefresh();
}

void adInitialize::StoreRefresh() {
    if (!remote_value) {
        log().warning("ADS: a fetch was reported without remote values; nothing to copy");
        // Lowering the flag keeps update from repeating the warning on the next frame.
        Status = false;
        return;
    }
    engine::Prefs& prefs = engine().prefs();
    for (const char* key : kRefreshedKeys) prefs.set_string(key, remote_value(key));
    log().info(remote_value("APPID"));
    prefs.save();
    // Lowered so that update does not rewrite all 43 keys and save again on the next frame.
    Status = false;
}

void adInitialize::on_destroy() {
    // awake replaces Instance unconditionally, so an older component may go after a newer one took
    // over; it must then leave the record and the pending fetch alone.
    if (Instance != this) return;
    // The fetch continuation sets Status on the recorded component from the worker thread.
    engine().service<sdk::RemoteConfig>().drop_continuations();
    Instance = nullptr;
}

// Status and remote_value are not registered, as awake and the fetcher set them at run time.
void adInitialize::describe(engine::TypeBuilder<adInitialize>& type) {
    type.static_field("Instance", &adInitialize::Instance);
    type.field("AppID", &adInitialize::AppID)
        .field("BannerId", &adInitialize::BannerId)
        .field("AdmobRect", &adInitialize::AdmobRect)
        .field("AdmobRect1", &adInitialize::AdmobRect1)
        .field("NativeID", &adInitialize::NativeID)
        .field("NativeID1", &adInitialize::NativeID1)
        .field("NativeID2", &adInitialize::NativeID2)
        .field("InterstitialId", &adInitialize::InterstitialId)
        .field("SplashInterstitial", &adInitialize::SplashInterstitial)
        .field("LoadinInterstitial", &adInitialize::LoadinInterstitial)
        .field("CompleteInterstitial", &adInitialize::CompleteInterstitial)
        .field("PauseInterstitial", &adInitialize::PauseInterstitial)
        .field("zarvoid", &adInitialize::zarvoid)
        .field("admobRewardedVideo", &adInitialize::admobRewardedVideo)
        .field("FbBanner", &adInitialize::FbBanner)
        .field("FbRect", &adInitialize::FbRect)
        .field("FbInterstitial", &adInitialize::FbInterstitial)
        .field("BannerURL", &adInitialize::BannerURL)
        .field("RectURL", &adInitialize::RectURL)
        .field("BannerClickURL", &adInitialize::BannerClickURL)
        .field("RectClickURL", &adInitialize::RectClickURL)
        .field("Test_ads", &adInitialize::Test_ads);
}
