/*
 * Feeds recorded input into a running game and judges whether the game answers as it did when
 * recorded. before_step applies the next input and after_step counts it and compares any checksum
 * due. They share one frame index, so they must alternate. finish turns the outcome into a status
 * of 0 or 1.
 */
#include "app/autoplay/replay_session.h"

#include <cinttypes>

#include "app/autoplay/perception.h"
#include "app/autoplay/state_checksum.h"

namespace app {

double ReplaySession::before_step(engine::Engine& world, double) {
    // Needs finished() to be false: once next_ equals the frame count there is no input left to
    // read.
    const FrameInput& input = replay_.frames[next_];
    apply_frame_input(world, input);
    return input.dt;
}

void ReplaySession::after_step(engine::Engine& world) {
    // Counts the steps done, so the first frame is 1 and a check for frame 60 is compared after
    // the 60th step.
    const std::uint64_t frame = ++next_;
    if (const auto result = report_.observe(Perception::glance(world), frame)) {
        std::fprintf(out_, "dinohunt: %s\n", result->line().c_str());
        std::fflush(out_);
    }
    while (next_check_ < replay_.checks.size() && replay_.checks[next_check_].frame <= frame) {
        const ReplayCheck& check = replay_.checks[next_check_++];
        if (check.frame == frame && check.checksum != state_checksum(world)) diverged_at_ = frame;
    }
}

int ReplaySession::finish(engine::Engine& world, std::FILE* out) {
    // Tested first, because a divergence can end the run early and would otherwise be reported as
    // a mere stop.
    if (diverged_at_) {
        std::fprintf(out, "dinohunt: the replay diverges at frame %" PRIu64 ": the game's state is not the recorded one\n",
                     *diverged_at_);
        return 1;
    }
    if (next_ < replay_.frames.size()) {
        std::fprintf(out, "dinohunt: the replay stopped at frame %zu of %zu\n", next_, replay_.frames.size());
        return 1;
    }
    const bool same_store = store_digest(store_contents(world)) == replay_.end_store_digest;
    const bool same_events = report_.events_digest() == replay_.end_events_digest;
    if (same_store && same_events) {
        std::fprintf(out, "dinohunt: the replay of %zu frames ends as recorded: same store, same kills and scene loads\n",
                     replay_.frames.size());
        return 0;
    }
    std::fprintf(out, "dinohunt: the replay ends in another state than recorded:%s%s\n",
                 same_store ? "" : " the store differs", same_events ? "" : " the kills or scene loads differ");
    return 1;
}

}  // namespace app
