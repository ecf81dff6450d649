#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "app/autoplay/frame_input.h"
#include "app/autoplay/hunt_control.h"
#include "app/autoplay/level_flow.h"
#include "app/autoplay/perception.h"

namespace app {

struct BotSettings {
    /// Levels (store key "Level" values) to play in turn.
    int first_level = 0;
    int last_level = 0;
    /// Tries a level gets before the run gives up on it.
    int tries = 3;
    std::uint64_t seed = 1;
    /// Seconds into each hunt at which the player pauses, for `pause_for` unscaled seconds;
    /// unset, the player never pauses.
    std::optional<double> pause_after;
    double pause_for = 1.0;
};

/// Plays as a person at the screen: looks at it (Perception), clicks its buttons a moment
/// after they show (LevelFlow), and hunts (HuntControl). Everything it does is a FrameInput.
class AutoplayBot {
public:
    explicit AutoplayBot(const BotSettings& settings);

    /// Before a frame of `dt` seconds: this frame's input.
    [[nodiscard]] FrameInput decide(engine::Engine& world, double dt);
    /// A level ended (the run's report saw it).
    void level_ended(const LevelResult& result) { flow_.level_ended(result); }
    [[nodiscard]] bool finished() const { return flow_.finished(); }
    [[nodiscard]] const LevelFlow& flow() const { return flow_; }

private:
    /// Seconds a person takes to click a button that has just shown.
    [[nodiscard]] double reaction();
    void click(const Sight& sight, std::optional<std::string> wanted, double delay);
    void pause_now_and_then(const Sight& sight, FrameInput& input);

    BotSettings settings_;
    Perception perception_;
    LevelFlow flow_;
    HuntControl hunt_;
    std::mt19937_64 random_;
    /// Unscaled seconds of the run.
    double clock_ = 0.0;
    std::string click_target_;
    double click_at_ = 0.0;
    bool button_held_ = false;
    PointerState pointer_;
    double hunt_started_at_ = -1.0;
    bool paused_this_hunt_ = false;
    /// The back key went down to leave an endless hunt.
    bool back_pressed_ = false;
};

}  // namespace app
