/*
 * Gives a test a scratch directory and an engine that advances only when told to, by a frame time
 * the caller picks.
 */
#include "support/test_world.h"

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter separates directories
    // within one.
    path_ = std::filesystem::temp_directory_path() /
            ("dinohunt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestWorld::TestWorld(bool persistent_prefs, std::uint64_t seed) {
    engine::EngineConfig config;
    config.seed = seed;
    if (persistent_prefs) config.prefs_path = dir_.file("prefs.db");
    engine_ = std::make_unique<engine::Engine>(config);
    capture_ = std::make_shared<engine::CaptureSink>();
    engine_->log().add_sink(capture_);
}

void TestWorld::frames(int count, double frame_seconds) {
    for (int i = 0; i < count; ++i) engine_->step(frame_seconds);
}

void TestWorld::seconds(double seconds, double frame_seconds) {
    // The 1e-9 absorbs rounding in the summed frame times, which could otherwise cost an extra
    // frame.
    const double end = engine_->time().unscaled_time() + seconds - 1e-9;
    while (engine_->time().unscaled_time() < end) engine_->step(frame_seconds);
}

}  // namespace test
