/*
 * Splits each frame time into a raw real-time clock, a clamped unscaled clock and a scaled game
 * clock.
 */
#include "platform/engine/core/internal/time.h"

#include <algorithm>
#include <cassert>

namespace engine {

void Time::set_fixed_delta(double seconds) {
    assert(seconds > 0.0 && "fixed delta must be positive");
    fixed_delta_ = seconds;
}

void Time::set_scale(double scale) {
    assert(scale >= 0.0 && "time scale cannot be negative");
    scale_ = std::max(0.0, scale);
}

void Time::advance(double frame_seconds) {
    // At scale 0.5, a 1 s frame adds 1 s to real time, 1/3 s to unscaled time and 1/6 s to game
    // time. Negative frame times count as zero.
    const double raw = std::max(0.0, frame_seconds);
    const double clamped = std::min(raw, kMaxFrameTime);
    ++frame_count_;
    real_time_ += raw;
    unscaled_delta_ = clamped;
    unscaled_time_ += clamped;
    delta_ = clamped * scale_;
    time_ += delta_;
    // A short exponential average, seeded with the first frame.
    constexpr double kSmoothing = 0.2;
    smoothed_delta_ = frame_count_ == 1 ? delta_ : smoothed_delta_ + kSmoothing * (delta_ - smoothed_delta_);
}

}  // namespace engine
