/*
 * Exercises the remote configuration client by itself: start checks the dependencies, sets one
 * default and fetches, and FetchFireBase repeats the fetch on demand. A successful fetch activates
 * its values in the client but does not log them, so they reach the log with a later fetch_and_log
 * call.
 */
#include "ads/MyFireBaseRemoteConfig.h"

#include "ads/FireBaseConfig.h"

// The client is stored here because start and on_destroy use it without a null test.
void MyFireBaseRemoteConfig::awake() { remote_ = &engine().service<sdk::RemoteConfig>(); }

void MyFireBaseRemoteConfig::start() {
    remote_->check_dependencies([this](sdk::DependencyStatus status) {
        if (status != sdk::DependencyStatus::Available) {
            log().error(std::string("Could not resolve all Firebase dependencies: ") + sdk::dependency_status_name(status));
            return;
        }
        remote_->set_defaults({{"Native_GameWin", "true"}});
        log().info("Remote config ready!");
        fetch_and_log();
    });
}

// Pending continuations capture this, so they are dropped before the component goes.
void MyFireBaseRemoteConfig::on_destroy() { remote_->drop_continuations(); }

void MyFireBaseRemoteConfig::FetchFireBase() { fetch_and_log(); }

// With nothing activated earlier and a remote value of "false", the first call logs the default
// "true"; a call made after that fetch was activated logs "false".
void MyFireBaseRemoteConfig::fetch_and_log() {
    log().info("Fetching data...");
    remote_->fetch(0.0, [this](sdk::TaskOutcome outcome) { FetchComplete(outcome); });
    // Read before the fetch has come back: the default, or what an earlier fetch activated.
    log().info("Fetched Data: " + remote_->get_string("Native_GameWin"));
}

// Success is the one status that changes anything, by activating the values; the other branches
// only log.
void MyFireBaseRemoteConfig::FetchComplete(sdk::TaskOutcome fetchTask) {
    switch (fetchTask) {
        case sdk::TaskOutcome::Cancelled: log().info("Fetch canceled."); break;
        case sdk::TaskOutcome::Faulted: log().info("Fetch encountered an error."); break;
        case sdk::TaskOutcome::Completed: log().info("Fetch completed successfully!"); break;
    }
    const sdk::ConfigInfo info = remote_->info();
    switch (info.last_fetch_status) {
        case sdk::LastFetchStatus::Success: remote_->activate(); break;
        case sdk::LastFetchStatus::Failure:
            if (info.last_fetch_failure_reason == sdk::FetchFailureReason::Throttled)
                log().info("Fetch throttled until " + utc_time_text(info.throttled_end_time));
            else if (info.last_fetch_failure_reason == sdk::FetchFailureReason::Error)
                log().info("Fetch failed for unknown reason");
            break;
        case sdk::LastFetchStatus::Pending: log().info("Latest Fetch call still pending."); break;
    }
}

void MyFireBaseRemoteConfig::describe(engine::TypeBuilder<MyFireBaseRemoteConfig>& type) {
    type.op("FetchFireBase", &MyFireBaseRemoteConfig::FetchFireBase);
}
