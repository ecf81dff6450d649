#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace test {

/// A temporary directory removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// An engine for tests: its store in a temporary file (or in memory), its log captured,
/// frames stepped with a fixed frame time.
class TestWorld {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    /// With `persistent_prefs` the store lives in a file of the world's temp dir.
    explicit TestWorld(bool persistent_prefs = false, std::uint64_t seed = 1);

    [[nodiscard]] engine::Engine& engine() { return *engine_; }
    [[nodiscard]] engine::CaptureSink& log() { return *capture_; }
    [[nodiscard]] const TempDir& dir() const { return dir_; }

    void frames(int count, double frame_seconds = kFrame);
    /// Steps whole frames until `seconds` of unscaled time have passed.
    void seconds(double seconds, double frame_seconds = kFrame);

private:
    TempDir dir_;
    std::unique_ptr<engine::Engine> engine_;
    std::shared_ptr<engine::CaptureSink> capture_;
};

}  // namespace test
