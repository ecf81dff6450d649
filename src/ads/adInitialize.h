#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/engine.h"

/// Owns the ad settings in the store: writes their defaults on the first run (or the test
/// identifiers in test mode), hands the stored identifiers to the ad manager, switches the
/// remote configuration fetcher on, and copies a successful fetch into the store on the
/// main thread (the store refresh). Values refreshed are used from the next start on.
class adInitialize : public engine::Component {
public:
    /// The live component, set when it wakes; cleared when it goes.
    static engine::Ref<adInitialize> Instance;

    // Scene data: identifiers, passed through and never interpreted.
    std::string AppID;
    std::string BannerId;
    std::string AdmobRect;
    std::string AdmobRect1;
    std::string NativeID;
    std::string NativeID1;
    std::string NativeID2;
    std::string InterstitialId;
    std::string SplashInterstitial;
    std::string LoadinInterstitial;
    std::string CompleteInterstitial;
    std::string PauseInterstitial;
    std::string zarvoid;
    std::string admobRewardedVideo;
    std::string FbBanner;
    std::string FbRect;
    std::string FbInterstitial;
    std::string BannerURL;
    std::string RectURL;
    std::string BannerClickURL;
    std::string RectClickURL;
    /// Developer test mode: the networks' test identifiers, and no store refresh.
    bool Test_ads = false;
    /// Set by the remote fetcher, possibly on its worker thread, when a fetch has been
    /// activated; cleared by the store refresh on the main thread.
    std::atomic<bool> Status = false;
    /// The activated remote value of a key, as a string. The remote fetcher sets it with
    /// Status; until it does, the store refresh has nothing to copy.
    std::function<std::string(std::string_view key)> remote_value;

    /// Applies the stored identifiers to the ad manager and starts the remote fetcher.
    void InitializeIDs();
    /// Copies every remote ad setting into the store, saves it and clears Status.
    void StoreRefresh();

    /// Start-up: first-run defaults or test mode, then InitializeIDs.
    void awake() override;
    /// Phase 4: the store refresh once a fetch has succeeded, outside test mode.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<adInitialize>& type);

private:
    void write_switches();
    void use_test_identifiers();
    void set_up_from_fields();
    void write_first_run_keys();
    void enable_remote_fetcher();
};
