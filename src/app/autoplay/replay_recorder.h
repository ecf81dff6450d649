#pragma once

#include <string>

#include "app/autoplay/replay_file.h"
#include "platform/engine.h"

namespace app {

/// Collects a run's frames and state checksums, and writes the replay when the run ends.
class ReplayRecorder {
public:
    /// Frames between two state checksums.
    static constexpr std::uint64_t kCheckEvery = 60;

    /// `start` holds the run's seed, settings and store as it began.
    ReplayRecorder(std::string path, Replay start) : path_(std::move(path)), replay_(std::move(start)) {}

    void frame_input(const FrameInput& input) { replay_.frames.push_back(input); }
    /// After each frame: the checksum, every kCheckEvery frames.
    void frame_done(engine::Engine& world, std::uint64_t frame);
    /// Writes the file with the run's end state; false with `error` filled when it cannot.
    bool finish(engine::Engine& world, std::uint64_t events_digest, std::string& error);

private:
    std::string path_;
    Replay replay_;
};

}  // namespace app
