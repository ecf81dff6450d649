#pragma once

#include <cstdint>

#include "app/autoplay/replay_file.h"
#include "platform/engine.h"

namespace app {

/// FNV-1a over the state a replay must reproduce: the scene, the frame, the game time, and
/// the name, activity and exact world position and rotation of every live object.
[[nodiscard]] std::uint64_t state_checksum(engine::Engine& world);
/// FNV-1a over the store's keys and values.
[[nodiscard]] std::uint64_t store_digest(const StoreContents& store);
[[nodiscard]] StoreContents store_contents(engine::Engine& world);

}  // namespace app
