#pragma once

#include <optional>
#include <string>

#include "app/autoplay/level_report.h"
#include "app/autoplay/perception.h"

namespace app {

/// The way through the screens a player takes to play levels `first`..`last` in turn: past
/// the first-start notices, through the gun shop (buying the next gun the coins cover), the
/// mode and the level map to the level, its start button and the tutorial's hints; after a
/// win home to the shop again, after a loss the same level again while tries are left.
class LevelFlow {
public:
    LevelFlow(int first, int last, int tries) : level_(first), last_(last), tries_left_(tries), tries_(tries) {}

    /// The button to click on this screen, if any.
    [[nodiscard]] std::optional<std::string> next_click(const Sight& sight) const;
    /// A level ended: on to the next, a try again, or the end of the run.
    void level_ended(const LevelResult& result);
    /// The level the flow heads for or plays.
    [[nodiscard]] int level() const { return level_; }
    [[nodiscard]] bool finished() const { return finished_ || !stuck_.empty(); }
    /// Why the run cannot go on (the level is locked on the map), empty when it can.
    [[nodiscard]] const std::string& stuck() const { return stuck_; }
    /// Looks for a locked level on the map and for a new hunt's start; call once a frame.
    void check_map(const Sight& sight);
    /// The hunt took too long and is to be left through the pause panel's restart.
    [[nodiscard]] bool abandoning() const { return abandoning_; }

private:
    [[nodiscard]] std::optional<std::string> menu_click(const Sight& sight) const;
    [[nodiscard]] std::optional<std::string> level_scene_click(const Sight& sight) const;
    [[nodiscard]] const ButtonSight* map_button(const Sight& sight) const;

    int level_;
    int last_;
    int tries_left_;
    int tries_;
    bool finished_ = false;
    bool abandoning_ = false;
    std::string stuck_;
};

}  // namespace app
