#pragma once

#include <cstdio>
#include <memory>

#include "app/autoplay/autoplay_bot.h"
#include "app/autoplay/frame_driver.h"
#include "app/autoplay/level_report.h"
#include "app/autoplay/replay_recorder.h"

namespace app {

/// The bot playing a run: prints a line as each level ends and a summary at the end;
/// records the run when given a recorder. A demo plays one level and always succeeds.
class AutoplaySession final : public FrameDriver {
public:
    /// Seconds of the run's clock without a level ending after which the run stops: a bot
    /// caught on some screen must not run for ever.
    static constexpr double kStallLimit = 900.0;

    AutoplaySession(const BotSettings& settings, bool demo, std::unique_ptr<ReplayRecorder> recorder, std::FILE* out)
        : settings_(settings), demo_(demo), bot_(settings), recorder_(std::move(recorder)), out_(out) {}

    double before_step(engine::Engine& world, double wanted) override;
    void after_step(engine::Engine& world) override;
    [[nodiscard]] bool finished() const override { return bot_.finished() || stalled_; }
    int finish(engine::Engine& world, std::FILE* out) override;

private:
    BotSettings settings_;
    bool demo_;
    AutoplayBot bot_;
    LevelReport report_;
    std::unique_ptr<ReplayRecorder> recorder_;
    std::FILE* out_;
    std::uint64_t frame_ = 0;
    double last_progress_ = 0.0;
    bool stalled_ = false;
};

}  // namespace app
