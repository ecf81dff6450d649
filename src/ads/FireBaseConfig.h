#pragma once

#include <atomic>
#include <map>
#include <string>

#include "platform/engine.h"
#include "platform/sdk.h"

/// The remote configuration fetcher, kept across scene loads: sets the remote defaults from
/// the ad settings, fetches once per start and, when the fetch has been activated, raises
/// `adInitialize::Status` so that the main thread copies the values into the store. Sits
/// disabled on the ad manager's object until the ad settings enable it. The fetch
/// continuation runs on the client's worker thread and touches only the client, the log,
/// `Status` and the ad manager's analytics start.
class FireBaseConfig : public engine::Behaviour {
public:
    /// The live fetcher; cleared when it goes.
    static engine::Ref<FireBaseConfig> _instance;

    /// The core's dependency status (0 available); 7 until checked.
    std::atomic<int> dependencyStatus = 7;
    /// Scene data: writes the optional log lines.
    bool isDebugLog = false;

    /// The recorded fetcher, else the first in the loaded scenes (then recorded and kept
    /// across scene loads); null when there is none.
    static FireBaseConfig* Instance(engine::Engine& engine);

    /// Starts the dependency check; when available, the defaults, a fetch and the
    /// analytics set-up follow.
    void FireBaseInitilization();
    /// Starts a fetch with a zero cache expiration; FetchComplete continues it.
    void FetchDataAsync();
    /// FetchDataAsync for scene data (a button).
    void FetchFireBase();
    /// The fetch continuation: logs the outcome and acts on the last fetch status.
    void FetchComplete(sdk::TaskOutcome fetchTask);

    void awake() override;
    /// Runs once, the first time the component is enabled.
    void start() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<FireBaseConfig>& type);

private:
    [[nodiscard]] sdk::RemoteConfig& client() const;
    void dependencies_checked(sdk::DependencyStatus status);
    [[nodiscard]] std::map<std::string, std::string> remote_defaults() const;
    void set_up_analytics();

    /// Looked up on the main thread when the fetcher wakes; the worker uses it from then on.
    sdk::RemoteConfig* remote_ = nullptr;
};

/// Wall-clock seconds since the epoch as an ISO 8601 time in UTC ("2026-01-02T03:04:05Z").
[[nodiscard]] std::string utc_time_text(double seconds);
