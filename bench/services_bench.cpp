// What a stalled remote configuration service and analytics collector cost the frame: the
// ad objects of the loading scene stepped frame by frame while every fetch and upload hangs,
// against the same objects with no service configured.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "ads/ADCalling.h"
#include "ads/AdsManager.h"
#include "ads/FireBaseConfig.h"
#include "ads/adInitialize.h"
#include "app/data/game_types.h"
#include "platform/engine.h"
#include "platform/sdk.h"

namespace {

/// A service on 127.0.0.1 that accepts every request and never answers (until it goes).
class StalledService {
public:
    StalledService() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        const auto hang = [this](const httplib::Request&, httplib::Response&) {
            while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        };
        server_.Get("/config", hang);
        server_.Post("/analytics", hang);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StalledService() {
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    [[nodiscard]] std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
};

/// The loading scene's ad object in an engine whose clients point at `service` (or nowhere).
std::unique_ptr<engine::Engine> ads_engine(const StalledService* service, const std::string& events_file) {
    app::register_all_types();
    auto world = std::make_unique<engine::Engine>(engine::EngineConfig{});
    world->service<sdk::RemoteConfig>().configure({.url = service ? service->url("/config") : ""});
    sdk::AnalyticsSettings analytics;
    analytics.file = events_file;
    analytics.endpoint = service ? service->url("/analytics") : "";
    analytics.batch_size = 10;
    analytics.flush_interval_seconds = 0.1;
    world->service<sdk::Analytics>().configure(analytics);
    engine::ObjectBuild build(*world);
    engine::GameObject& object = build.create("Ads");
    object.add_component<AdsManager>();
    object.add_component<ADCalling>();
    object.add_component<FireBaseConfig>().set_enabled(false);
    object.add_component<adInitialize>();
    build.commit();
    return world;
}

/// One frame with the ad objects and one screen event logged, the service stalled
/// (range 1) or absent (range 0). Every fetch hangs until its 5 s timeout; a new one is
/// started, outside the timing, whenever the last has given up.
void ads_frame(benchmark::State& state) {
    const bool stalled = state.range(0) == 1;
    const std::string events = (std::filesystem::temp_directory_path() /
                                ("dinohunt_services_bench_" + std::to_string(::getpid()) + ".jsonl")).string();
    std::unique_ptr<StalledService> service = stalled ? std::make_unique<StalledService>() : nullptr;
    std::unique_ptr<engine::Engine> world = ads_engine(service.get(), events);
    sdk::RemoteConfig& remote = world->service<sdk::RemoteConfig>();
    world->step(1.0 / 60.0);
    long fetches = 0;
    for (auto _ : state) {
        if (stalled && !remote.busy()) {
            state.PauseTiming();
            FireBaseConfig::_instance->FetchFireBase();
            ++fetches;
            state.ResumeTiming();
        }
        AdsManager::_instance->LogEvent("GamePausePanel");
        world->step(1.0 / 60.0);
    }
    state.counters["fetch_in_flight"] = remote.busy() ? 1 : 0;
    state.counters["uploads_waiting"] = static_cast<double>(world->service<sdk::Analytics>().pending_uploads());
    state.counters["fetches_started"] = static_cast<double>(fetches);
    world.reset();
    service.reset();
    std::filesystem::remove(events);
}
BENCHMARK(ads_frame)->ArgName("service_stalled")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(6.0);

}  // namespace

BENCHMARK_MAIN();
