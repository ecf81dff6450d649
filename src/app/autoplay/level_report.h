#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/autoplay/perception.h"

namespace app {

/// How one level ended.
struct LevelResult {
    int level = 0;
    bool won = false;
    int kills = 0;
    int headshots = 0;
    int score = 0;
    /// The balance after the payout.
    int coins = 0;
    /// Game seconds from the start of the hunt to its end.
    double seconds = 0.0;
    /// The hunt neither ended nor was lost in the time a player gives a level.
    bool timed_out = false;

    /// "level 2: won, 3 kills, 1 headshots, score 420, coins 1420, 31.4 s"
    [[nodiscard]] std::string line() const;
};

/// Watches the game as it runs (the same for a bot's run and its replay): the end of every
/// level, and a digest of the kills and scene loads with the frame each happened in.
class LevelReport {
public:
    /// Seconds of the run's clock a hunt may take before it counts as one that never ends
    /// (its own clock: slow motion can stretch game time without end).
    static constexpr double kHuntTimeLimit = 300.0;

    /// After each frame, with what the screen shows and the frame's number.
    /// Returns the level that ended in this frame, if one did.
    std::optional<LevelResult> observe(const Sight& sight, std::uint64_t frame);

    [[nodiscard]] const std::vector<LevelResult>& results() const { return results_; }
    /// FNV-1a over (frame, scene) for each scene load and (frame, kills) for each kill.
    [[nodiscard]] std::uint64_t events_digest() const { return digest_; }
    /// Game seconds since the current hunt started; 0 outside a hunt.
    [[nodiscard]] double hunt_seconds(const Sight& sight) const;
    [[nodiscard]] bool hunting() const { return hunt_start_.has_value() && !ended_; }
    /// Summary of the results for `first`..`last`; sets `all_won`.
    [[nodiscard]] std::string summary(int first, int last, bool& all_won) const;

private:
    void mix(std::uint64_t kind, std::uint64_t frame, std::uint64_t value);
    [[nodiscard]] LevelResult result_of(const Sight& sight, bool won) const;
    LevelResult end_hunt(LevelResult result);

    std::vector<LevelResult> results_;
    std::uint64_t digest_ = 1469598103934665603ull;
    int scene_ = -1;
    int kills_ = 0;
    std::optional<double> hunt_start_;
    double hunt_start_unscaled_ = 0.0;
    bool ended_ = false;
};

}  // namespace app
