/*
 * Adds periodic checksums and closing digests to a replay before writing it out.
 */
#include "app/autoplay/replay_recorder.h"

#include "app/autoplay/state_checksum.h"

namespace app {

void ReplayRecorder::frame_done(engine::Engine& world, std::uint64_t frame) {
    // With kCheckEvery at 60, frames 60, 120 and so on get a checksum.
    if (frame % kCheckEvery == 0) replay_.checks.push_back({frame, state_checksum(world)});
}

bool ReplayRecorder::finish(engine::Engine& world, std::uint64_t events_digest, std::string& error) {
    replay_.end_store_digest = store_digest(store_contents(world));
    replay_.end_events_digest = events_digest;
    return write_replay(path_, replay_, error);
}

}  // namespace app
