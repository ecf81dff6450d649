#pragma once

#include <cstdio>
#include <optional>

#include "app/autoplay/frame_driver.h"
#include "app/autoplay/level_report.h"
#include "app/autoplay/replay_file.h"

namespace app {

/// Plays a recorded run back frame by frame, printing the same level lines as the run did,
/// and compares the state checksums as it goes and the store and the kills and scene loads
/// at the end. Finishes early at the first frame whose state differs from the recording.
class ReplaySession final : public FrameDriver {
public:
    ReplaySession(Replay replay, std::FILE* out) : replay_(std::move(replay)), out_(out) {}

    double before_step(engine::Engine& world, double wanted) override;
    void after_step(engine::Engine& world) override;
    [[nodiscard]] bool finished() const override { return next_ >= replay_.frames.size() || diverged_at_.has_value(); }
    int finish(engine::Engine& world, std::FILE* out) override;

private:
    Replay replay_;
    std::FILE* out_;
    LevelReport report_;
    std::size_t next_ = 0;
    std::size_t next_check_ = 0;
    std::optional<std::uint64_t> diverged_at_;
};

}  // namespace app
