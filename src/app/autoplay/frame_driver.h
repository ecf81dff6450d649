#pragma once

#include <cstdio>

#include "platform/engine.h"

namespace app {

/// Plays the game in place of a person at the keys, headless or in the window: the bot, or
/// a replay. The front end calls it around every step and ends the run when it is finished.
class FrameDriver {
public:
    virtual ~FrameDriver() = default;
    /// Before a frame: hands the frame's input to the game; returns the seconds to step
    /// (`wanted`: what the front end would step).
    virtual double before_step(engine::Engine& world, double wanted) = 0;
    /// After the frame stepped.
    virtual void after_step(engine::Engine& world) = 0;
    [[nodiscard]] virtual bool finished() const = 0;
    /// The run ended (finished, out of frames or stopped): prints its summary to `out` and
    /// returns the exit status.
    virtual int finish(engine::Engine& world, std::FILE* out) = 0;
};

}  // namespace app
