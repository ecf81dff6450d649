#pragma once

#include "platform/engine.h"
#include "platform/sdk.h"

/// A test fetcher that scene data may place: fetches when its scene starts and logs the
/// value of "Native_GameWin"; it copies nothing anywhere.
class MyFireBaseRemoteConfig : public engine::Component {
public:
    /// Starts a fetch and logs the value line.
    void FetchFireBase();

    void awake() override;
    void start() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<MyFireBaseRemoteConfig>& type);

private:
    void fetch_and_log();
    void FetchComplete(sdk::TaskOutcome fetchTask);

    /// Looked up on the main thread; the fetch continuation uses it on the worker.
    sdk::RemoteConfig* remote_ = nullptr;
};
