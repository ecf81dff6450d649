#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/autoplay/frame_input.h"

namespace app {

/// A state checksum taken after a frame.
struct ReplayCheck {
    std::uint64_t frame = 0;
    std::uint64_t checksum = 0;
};

using StoreValue = std::variant<int, float, std::string>;
using StoreContents = std::map<std::string, StoreValue, std::less<>>;

/// One recorded run: what it started from, every frame's input, and what it came to.
struct Replay {
    static constexpr std::uint16_t kVersion = 1;

    /// The data folder's fingerprint when recorded (data_fingerprint).
    std::uint64_t data_fingerprint = 0;
    std::uint64_t seed = 1;
    /// The levels the run played; equal for a demo.
    int first_level = 0;
    int last_level = 0;
    bool demo = false;
    double ads_fill = 1.0;
    double ads_latency = 0.5;
    /// The store as the run found it, before its first scene.
    StoreContents store;
    std::vector<FrameInput> frames;
    std::vector<ReplayCheck> checks;
    /// Digests of the store and of the kills and scene loads when the run ended.
    std::uint64_t end_store_digest = 0;
    std::uint64_t end_events_digest = 0;
};

/// Writes `replay` to `path` in the compact binary form ("DHREPLAY", the version, then the
/// fields; frames hold only what changed since the one before). False with `error` filled
/// when the file cannot be written.
bool write_replay(const std::string& path, const Replay& replay, std::string& error);
/// Reads a replay; nothing, with `error` naming the file and the place, when it cannot be
/// read, is not a replay, is of another version, or is cut short or damaged.
[[nodiscard]] std::optional<Replay> read_replay(const std::string& path, std::string& error);

/// FNV-1a over every file under `data_dir` (names and contents, in name order): two runs
/// play the same game only when this matches.
[[nodiscard]] std::uint64_t data_fingerprint(const std::string& data_dir);

}  // namespace app
