/*
 * Follows hunts from one Sight per frame and turns each into a single LevelResult. observe notes
 * the start on two clocks, waits for a win, a loss or the time limit, then stores the result
 * through end_hunt, which sets ended_ so that the same hunt is not reported twice. A scene change
 * or a new start panel arms it again. Scene and kill changes also feed a running digest, so the
 * frames must come in order.
 */
#include "app/autoplay/level_report.h"

#include <cstdio>

namespace app {

std::string LevelResult::line() const {
    // snprintf cuts a longer line to fit and still ends it with a null.
    char text[200];
    std::snprintf(text, sizeof text, "level %d: %s, %d kills, %d headshots, score %d, coins %d, %.1f s", level,
                  won ? "won" : timed_out ? "failed (no end in time)" : "failed", kills, headshots, score, coins,
                  seconds);
    return text;
}

void LevelReport::mix(std::uint64_t kind, std::uint64_t frame, std::uint64_t value) {
    for (const std::uint64_t word : {kind, frame, value})
        for (int i = 0; i < 8; ++i) {
            // Bytes go in from the lowest up, so the digest does not depend on the machine's byte
            // order.
            digest_ ^= (word >> (8 * i)) & 0xffu;
            digest_ *= 1099511628211ull;
        }
}

LevelResult LevelReport::result_of(const Sight& sight, bool won) const {
    LevelResult r;
    r.won = won;
    if (sight.hunt) {
        r.level = sight.hunt->level;
        r.kills = sight.hunt->kills;
        r.headshots = sight.hunt->headshots;
        r.score = sight.hunt->score;
    }
    r.coins = sight.coins;
    r.seconds = hunt_seconds(sight);
    return r;
}

std::optional<LevelResult> LevelReport::observe(const Sight& sight, std::uint64_t frame) {
    if (sight.scene != scene_) {
        scene_ = sight.scene;
        // The kind keeps events apart: scene 2 and a second kill in the same frame would otherwise
        // mix in the same numbers.
        mix(1, frame, static_cast<std::uint64_t>(scene_));
        hunt_start_.reset();
        ended_ = false;
        kills_ = 0;
    }
    if (!sight.hunt) return std::nullopt;
    const HuntSight& hunt = *sight.hunt;
    // A replay of the level loads the same scene again: its start panel is the next hunt's.
    if (hunt.start_panel && hunt_start_) {
        hunt_start_.reset();
        ended_ = false;
    }
    if (hunt.kills != kills_) {
        // Any change counts, so a count that falls back to 0 when the level is replayed is mixed
        // in as well.
        kills_ = hunt.kills;
        mix(2, frame, static_cast<std::uint64_t>(kills_));
    }
    if (hunt.started && !hunt_start_) {
        // Game time gives the length that is reported; the unscaled clock is kept beside it for
        // the time limit alone.
        hunt_start_ = sight.game_time;
        hunt_start_unscaled_ = sight.unscaled_time;
    }
    if (ended_ || !hunt_start_) return std::nullopt;
    // If both end panels show, the hunt counts as won.
    if (hunt.won || hunt.failed) return end_hunt(result_of(sight, hunt.won));
    if (sight.unscaled_time - hunt_start_unscaled_ <= kHuntTimeLimit) return std::nullopt;
    LevelResult endless = result_of(sight, false);
    endless.timed_out = true;
    return end_hunt(endless);
}

LevelResult LevelReport::end_hunt(LevelResult result) {
    ended_ = true;
    results_.push_back(result);
    return result;
}

double LevelReport::hunt_seconds(const Sight& sight) const {
    return hunt_start_ ? sight.game_time - *hunt_start_ : 0.0;
}

std::string LevelReport::summary(int first, int last, bool& all_won) const {
    int won = 0, kills = 0, headshots = 0;
    double seconds = 0.0;
    // The break counts a level once however often it was won, while the totals below take in every
    // stored hunt. A loss and a win on level 1 and a win on level 2 give "won 2 of 2" in 3 hunts.
    for (int level = first; level <= last; ++level)
        for (const LevelResult& r : results_)
            if (r.level == level && r.won) {
                ++won;
                break;
            }
    for (const LevelResult& r : results_) {
        kills += r.kills;
        headshots += r.headshots;
        seconds += r.seconds;
    }
    const int wanted = last - first + 1;
    all_won = won == wanted;
    char text[240];
    std::snprintf(text, sizeof text, "won %d of %d levels (%d-%d) in %zu hunts: %d kills, %d headshots, %.1f s of hunting",
                  won, wanted, first, last, results_.size(), kills, headshots, seconds);
    return text;
}

}  // namespace app
