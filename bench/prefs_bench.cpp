// Opening the store file (with its damage checks) and saving to it, at the sizes a player's
// store reaches.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/engine.h"

namespace {

std::string store_path(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("dinohunt_prefs_bench_" + std::to_string(::getpid()) + "_" + name + ".db"))
        .string();
}

void remove_store(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", ".lock"}) std::filesystem::remove(path + suffix);
}

/// `open()` and `close()` of a store holding `state.range(0)` keys, half ints, half strings.
void store_open(benchmark::State& state) {
    const std::string path = store_path("open");
    remove_store(path);
    engine::Log log;
    {
        engine::Prefs prefs(log);
        if (prefs.open(path) != engine::OpenResult::Opened) return state.SkipWithError("the store cannot open");
        for (int i = 0; i < state.range(0); ++i) {
            const std::string key = "bench_key_" + std::to_string(i);
            if (i % 2 == 0) prefs.set_int(key, i);
            else prefs.set_string(key, "a value of moderate length, number " + std::to_string(i));
        }
        if (!prefs.save()) return state.SkipWithError("the store cannot be saved");
    }
    engine::Prefs prefs(log);
    for (auto _ : state) {
        if (prefs.open(path) != engine::OpenResult::Opened) return state.SkipWithError("the store cannot open");
        state.PauseTiming();
        prefs.close();
        state.ResumeTiming();
    }
    remove_store(path);
}

/// `save()` of one changed key: the commit and whatever follows it.
void store_save_one_key(benchmark::State& state) {
    const std::string path = store_path("save_one");
    remove_store(path);
    engine::Log log;
    engine::Prefs prefs(log);
    if (prefs.open(path) != engine::OpenResult::Opened) return state.SkipWithError("the store cannot open");
    int round = 0;
    for (auto _ : state) {
        prefs.set_int("coins", ++round);
        if (!prefs.save()) return state.SkipWithError("the store cannot be saved");
    }
    prefs.close();
    remove_store(path);
}

}  // namespace

BENCHMARK(store_open)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(store_save_one_key)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
