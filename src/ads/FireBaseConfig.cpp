/*
 * Brings remote configuration into the game: checks the Firebase dependencies, installs defaults,
 * fetches, and signals the ad settings when new values are active. Control runs from start through
 * FireBaseInitilization to dependencies_checked, which starts both the fetch and the analytics
 * set-up without waiting for the fetch result. FetchComplete then works on the client's worker
 * thread, so it leaves the preference store alone and raises adInitialize::Status, which the main
 * thread polls. The defaults and the remote_value callback have to be in place before the fetch
 * starts.
 */
#include "ads/FireBaseConfig.h"

#include <ctime>
#include <exception>

#include "ads/AdsManager.h"
#include "ads/adInitialize.h"

engine::Ref<FireBaseConfig> FireBaseConfig::_instance;

namespace {

/// The ad switches that have a remote default of "true", in the defaults' order.
constexpr const char* kSwitchDefaults[] = {
    "MainMenu",         "SettingPanel",    "Store",          "MapSelection",  "levelPanel",     "Loading",
    "GameWin",          "GameFail",        "Admobbanner",    "Native_Exit",   "Native_GameWin", "Native_GameFail",
    "Native_Pause",     "Native_MainPanel", "Native_splash", "Native_MapPanel", "Native_LevelPanel",
    "Native_Setting",   "GamePause",       "ExitPanel",      "AdmobBanner"};

}  // namespace

/// Wall-clock seconds as an ISO 8601 time in UTC, as the throttling line shows it.
std::string utc_time_text(double seconds) {
    // The cast drops the fraction, so 86400.9 becomes 86400 and yields 1970-01-02T00:00:00Z.
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // FetchComplete calls this on the worker thread, so the result goes into a local tm rather
    // than the shared buffer that gmtime uses.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

FireBaseConfig* FireBaseConfig::Instance(engine::Engine& engine) {
    if (_instance) return _instance;
    _instance = engine.find_object_of_type<FireBaseConfig>(true);
    if (_instance) engine.dont_destroy_on_load(_instance->game_object());
    return _instance;
}

// A fetcher that Instance recorded before it woke matches neither branch, as Instance has already
// kept it across loads. A duplicate loses its whole game object, including the other components on
// it.
void FireBaseConfig::awake() {
    remote_ = &engine().service<sdk::RemoteConfig>();
    if (!_instance) {
        _instance = this;
        engine().dont_destroy_on_load(game_object());
    } else if (_instance != this) {
        engine().destroy(game_object());
    }
}

void FireBaseConfig::start() {
    try {
        FireBaseInitilization();
    } catch (const std::exception& e) {
        if (isDebugLog) log().error(std::string("Exception Generated") + e.what());
    }
}

void FireBaseConfig::on_destroy() {
    // Only the recorded fetcher fetches; the worker must not run its continuation once it has gone.
    if (_instance != this) return;
    client().drop_continuations();
    _instance = nullptr;
}

sdk::RemoteConfig& FireBaseConfig::client() const { return *remote_; }

void FireBaseConfig::FireBaseInitilization() {
    client().check_dependencies([this](sdk::DependencyStatus status) { dependencies_checked(status); });
}

// A status other than Available ends the sequence: no defaults, no remote_value, no fetch and no
// analytics. The status is stored first, so dependencyStatus shows the cause even when isDebugLog
// is off and nothing is logged.
void FireBaseConfig::dependencies_checked(sdk::DependencyStatus status) {
    dependencyStatus = static_cast<int>(status);
    if (status != sdk::DependencyStatus::Available) {
        if (isDebugLog)
            log().error(std::string("Could not resolve all Firebase dependencies: ") + sdk::dependency_status_name(status));
        return;
    }
    client().set_defaults(remote_defaults());
    if (adInitialize* init = adInitialize::Instance) {
        // The callback captures the client pointer and not this, so it does not depend on the
        // fetcher staying alive. It is set before the fetch because StoreRefresh discards a raised
        // Status when remote_value is empty.
        sdk::RemoteConfig* remote = &client();
        init->remote_value = [remote](std::string_view key) { return remote->get_string(key); };
    }
    log().info("Remote config ready!");
    FetchDataAsync();
    set_up_analytics();
}

// With the ad settings present the map has 39 entries: 21 switches, and 18 identifiers and URLs
// taken from the fields. Without them just the 21 switches remain. Keys are case-sensitive, so
// Admobbanner and AdmobBanner are two entries.
std::map<std::string, std::string> FireBaseConfig::remote_defaults() const {
    std::map<std::string, std::string> defaults;
    for (const char* key : kSwitchDefaults) defaults[key] = "true";
    const adInitialize* init = adInitialize::Instance;
    if (!init) {
        log().warning("ADS: no adInitialize; the remote identifiers have no defaults");
        return defaults;
    }
    const std::pair<const char*, const std::string*> fields[] = {
        {"APPID", &init->AppID},
        {"Admobebanner", &init->BannerId},
        {"Interstitial", &init->InterstitialId},
        {"SplashInterstitial", &init->SplashInterstitial},
        {"LoadingInterstitial", &init->LoadinInterstitial},
        {"CompleteInterstitial", &init->CompleteInterstitial},
        {"PauseInterstitial", &init->PauseInterstitial},
        {"AdmobRewarded", &init->admobRewardedVideo},
        {"AdmobRect", &init->AdmobRect},
        {"AdmobRect1", &init->AdmobRect1},
        {"zarvo", &init->zarvoid},
        {"BannerclickURL", &init->BannerClickURL},
        {"RectclickURL", &init->RectClickURL},
        {"BannerURL", &init->BannerURL},
        {"RectURL", &init->RectURL},
        {"native", &init->NativeID},
        {"native1", &init->NativeID1},
        {"native2", &init->NativeID2},
    };
    for (const auto& [key, value] : fields) defaults[key] = *value;
    return defaults;
}

void FireBaseConfig::set_up_analytics() {
    sdk::Analytics& analytics = engine().service<sdk::Analytics>();
    if (isDebugLog) log().info("Enabling data collection.");
    analytics.set_analytics_collection_enabled(true);
    if (isDebugLog) log().info("Set user properties.");
    analytics.set_user_property(sdk::kSignUpMethodProperty, "Google");
    analytics.set_user_id("User");
    analytics.set_minimum_session_duration(10.0);
    analytics.set_session_timeout_duration(30.0 * 60.0);
}

// Both the start sequence and FetchFireBase come through here, so FetchComplete may run several
// times in one session.
void FireBaseConfig::FetchDataAsync() {
    log().info("Fetching data...");
    client().fetch(0.0, [this](sdk::TaskOutcome outcome) { FetchComplete(outcome); });
}

void FireBaseConfig::FetchFireBase() { FetchDataAsync(); }

void FireBaseConfig::FetchComplete(sdk::TaskOutcome fetchTask) {
    // Worker thread: only the client, the log, Status and the ad manager's analytics start.
    switch (fetchTask) {
        case sdk::TaskOutcome::Cancelled: log().info("Fetch canceled."); break;
        case sdk::TaskOutcome::Faulted: log().info("Fetch encountered an error."); break;
        case sdk::TaskOutcome::Completed: log().info("Fetch completed successfully!"); break;
    }
    sdk::RemoteConfig& remote = client();
    const sdk::ConfigInfo info = remote.info();
    // The task outcome above is only logged; the client's own last fetch status decides what
    // happens.
    switch (info.last_fetch_status) {
        case sdk::LastFetchStatus::Success:
            // Activation comes first: once Status is true the main thread may read the values at
            // once, and it would otherwise copy the earlier ones.
            remote.activate();
            if (adInitialize* init = adInitialize::Instance) init->Status = true;
            if (AdsManager* ads = AdsManager::_instance) ads->StartFirebase();
            log().info(remote.get_string("MainMenu"));
            break;
        case sdk::LastFetchStatus::Failure:
            if (info.last_fetch_failure_reason == sdk::FetchFailureReason::Throttled)
                log().info("Fetch throttled until " + utc_time_text(info.throttled_end_time));
            else if (info.last_fetch_failure_reason == sdk::FetchFailureReason::Error)
                log().info("Fetch failed for unknown reason ");
            break;
        case sdk::LastFetchStatus::Pending: log().info("Latest Fetch call still pending."); break;
    }
}

void FireBaseConfig::describe(engine::TypeBuilder<FireBaseConfig>& type) {
    type.base<engine::Behaviour>();
    type.static_field("_instance", &FireBaseConfig::_instance);
    // The debug switch is the one instance field registered here; dependencyStatus and remote_ get
    // their values at run time.
    type.field("isDebugLog", &FireBaseConfig::isDebugLog);
    type.op("FireBaseInitilization", &FireBaseConfig::FireBaseInitilization)
        .op("FetchDataAsync", &FireBaseConfig::FetchDataAsync)
        .op("FetchFireBase", &FireBaseConfig::FetchFireBase);
}
