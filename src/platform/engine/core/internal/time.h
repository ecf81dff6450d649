#pragma once

#include <cstdint>
#include <functional>

namespace engine {

/// The engine's clocks. Advanced once per frame by the engine (phase 2); read anywhere.
/// Headless runs are deterministic: every clock here follows the frame times handed to
/// `Engine::step`, never the wall clock.
class Time {
public:
    /// Longest frame time the game clocks accept, in seconds.
    static constexpr double kMaxFrameTime = 1.0 / 3.0;

    /// Scaled game time in seconds since the engine started.
    [[nodiscard]] double time() const { return time_; }
    /// This frame's scaled time step: the frame time (clamped to kMaxFrameTime) × scale;
    /// inside a fixed step, the fixed delta.
    [[nodiscard]] double delta() const { return in_fixed_step_ ? fixed_delta_ : delta_; }
    /// Unscaled time in seconds (sum of clamped frame times).
    [[nodiscard]] double unscaled_time() const { return unscaled_time_; }
    [[nodiscard]] double unscaled_delta() const { return unscaled_delta_; }
    /// `delta` smoothed over recent frames.
    [[nodiscard]] double smoothed_delta() const { return smoothed_delta_; }
    /// Seconds of real time since start: the unclamped frame times, so it runs on through
    /// pauses and long frames.
    [[nodiscard]] double real_time_since_start() const { return real_time_; }
    [[nodiscard]] std::uint64_t frame_count() const { return frame_count_; }
    /// Game time since the active scene finished loading.
    [[nodiscard]] double time_since_scene_load() const { return time_ - scene_load_time_; }

    /// Scaled seconds per fixed (physics) step; default 0.02.
    [[nodiscard]] double fixed_delta() const { return fixed_delta_; }
    void set_fixed_delta(double seconds);

    /// The global time scale; 0 stops game time, 1 is normal speed.
    [[nodiscard]] double scale() const { return scale_; }
    void set_scale(double scale);

    /// Frames per second the window paces to when vsync is off; -1 means as fast as it can.
    [[nodiscard]] int target_frame_rate() const { return target_frame_rate_; }
    void set_target_frame_rate(int fps) { target_frame_rate_ = fps; }

    /// The audio clock in seconds (double precision): the audio output's sample count when
    /// one is attached, otherwise unscaled time.
    [[nodiscard]] double audio_time() const { return audio_source_ ? audio_source_() : unscaled_time_; }
    void set_audio_clock(std::function<double()> source) { audio_source_ = std::move(source); }

    /// Engine only: advances every clock by one frame of `frame_seconds`.
    void advance(double frame_seconds);
    /// Engine only: a scene finished loading now.
    void mark_scene_loaded() { scene_load_time_ = time_; }
    /// Engine only: brackets the fixed steps of a frame.
    void set_in_fixed_step(bool inside) { in_fixed_step_ = inside; }

private:
    double time_ = 0.0;
    double delta_ = 0.0;
    double unscaled_time_ = 0.0;
    double unscaled_delta_ = 0.0;
    double smoothed_delta_ = 0.0;
    double real_time_ = 0.0;
    double scene_load_time_ = 0.0;
    double fixed_delta_ = 0.02;
    double scale_ = 1.0;
    std::uint64_t frame_count_ = 0;
    int target_frame_rate_ = -1;
    bool in_fixed_step_ = false;
    std::function<double()> audio_source_;
};

}  // namespace engine
