/*
 * Runs the bot around each engine step: its input is recorded and applied before the step, and the
 * screen is read for ended levels after it. An ended level is printed, handed to the bot and
 * restarts the stall clock. The closing call turns the report into an exit status.
 */
#include "app/autoplay/autoplay_session.h"

namespace app {

double AutoplaySession::before_step(engine::Engine& world, double wanted) {
    const FrameInput input = bot_.decide(world, wanted);
    // The recorder gets the very input the game gets, before the game can react to it.
    if (recorder_) recorder_->frame_input(input);
    apply_frame_input(world, input);
    return input.dt;
}

void AutoplaySession::after_step(engine::Engine& world) {
    ++frame_;
    const Sight sight = Perception::glance(world);
    if (const auto result = report_.observe(sight, frame_)) {
        std::fprintf(out_, "dinohunt: %s\n", result->line().c_str());
        std::fflush(out_);
        bot_.level_ended(*result);
        last_progress_ = sight.unscaled_time;
    }
    // Before the first level ends this measures from time zero. A demo is exempt.
    if (!demo_ && sight.unscaled_time - last_progress_ > kStallLimit) stalled_ = true;
    if (recorder_) recorder_->frame_done(world, frame_);
}

int AutoplaySession::finish(engine::Engine& world, std::FILE* out) {
    int status = 0;
    if (!bot_.flow().stuck().empty()) std::fprintf(out, "dinohunt: autoplay stopped: %s\n", bot_.flow().stuck().c_str());
    if (stalled_)
        std::fprintf(out, "dinohunt: autoplay stopped: no level ended in %.0f s on scene \"%s\"\n", kStallLimit,
                     world.scenes().active_name().c_str());
    if (!demo_) {
        bool all_won = false;
        std::fprintf(out, "dinohunt: autoplay %s\n",
                     report_.summary(settings_.first_level, settings_.last_level, all_won).c_str());
        // A demo keeps status 0; a recording that cannot be finished overrides either result with
        // 2.
        status = all_won ? 0 : 1;
    }
    if (recorder_) {
        std::string error;
        if (!recorder_->finish(world, report_.events_digest(), error)) {
            std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
            return 2;
        }
    }
    return status;
}

}  // namespace app
