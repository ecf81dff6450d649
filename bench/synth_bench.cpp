// Synthesising the game's sound clips: every clip file in data/assets/clips through the clip
// loader, one benchmark per clip and one for them all, as a scene load makes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/json.h"
#include "platform/engine.h"
#include "platform/engine/audio/audio.h"

namespace {

struct ClipFile {
    std::string name;
    engine::Json data;
};

std::vector<ClipFile> clip_files() {
    const std::filesystem::path dir = std::filesystem::path(DINOHUNT_SOURCE_DIR) / "data" / "assets" / "clips";
    std::vector<ClipFile> clips;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".json")
            clips.push_back({entry.path().stem().string(), engine::Json::parse(std::ifstream(entry.path()))});
    std::sort(clips.begin(), clips.end(), [](const ClipFile& a, const ClipFile& b) { return a.name < b.name; });
    return clips;
}

/// Loads the clips over and over; reports the seconds of sound made per second of work.
void synthesise_clips(benchmark::State& state, const std::vector<ClipFile>& clips) {
    engine::Engine world;
    const std::string data_dir = std::string(DINOHUNT_SOURCE_DIR) + "/data";
    double seconds_of_sound = 0.0;
    for (auto _ : state) {
        for (const ClipFile& clip : clips) {
            const auto asset = engine::AudioClip::load({clip.name, clip.data, data_dir, world.service<engine::AssetLibrary>()});
            seconds_of_sound += static_cast<const engine::AudioClip&>(*asset).length();
            benchmark::DoNotOptimize(asset.get());
        }
    }
    state.counters["sound_s_per_s"] = benchmark::Counter(seconds_of_sound, benchmark::Counter::kIsRate);
}

const bool registered = [] {
    const std::vector<ClipFile> clips = clip_files();
    benchmark::RegisterBenchmark("synth_all_clips", synthesise_clips, clips)->Unit(benchmark::kMillisecond);
    for (const ClipFile& clip : clips)
        benchmark::RegisterBenchmark(("synth_clip/" + clip.name).c_str(), synthesise_clips, std::vector{clip})
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
