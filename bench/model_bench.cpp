// The game's models: reading every .glb the data ships from disk (what the first level load of
// a process pays, before the models are cached) and generating one from its description.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/models/model_generator.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/core/json.h"

namespace {

const std::string kData = DINOHUNT_SOURCE_DIR "/data";

std::vector<std::string> shipped_models() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/assets/models"))
        if (entry.path().extension() == ".glb") files.push_back(entry.path().string());
    return files;
}

/// Every shipped model read and converted, without the process-wide cache.
void models_read_all_uncached(benchmark::State& state) {
    const std::vector<std::string> files = shipped_models();
    std::size_t triangles = 0;
    for (auto _ : state) {
        triangles = 0;
        for (const std::string& file : files) triangles += engine::read_gltf_model(file)->triangle_count();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["models"] = static_cast<double>(files.size());
    state.counters["triangles"] = static_cast<double>(triangles);
}

/// The raptor built from its description (what the build does once per changed description).
void model_generate_raptor(benchmark::State& state) {
    std::ifstream in(kData + "/models/raptor.json");
    const auto description = models::ModelDescription::from_json(engine::Json::parse(in), "raptor");
    for (auto _ : state) benchmark::DoNotOptimize(models::generate_glb(description).size());
}

}  // namespace

BENCHMARK(models_read_all_uncached)->Unit(benchmark::kMillisecond);
BENCHMARK(model_generate_raptor)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
