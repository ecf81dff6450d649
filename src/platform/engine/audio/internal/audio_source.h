#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio/internal/audio_clip.h"
#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

class Audio;
struct MixState;

/// How a source would track its velocity for Doppler; stored for the data, not used.
enum class VelocityUpdateMode { Auto, Fixed, Dynamic };

template <>
struct EnumNames<VelocityUpdateMode> {
    static constexpr std::array<std::string_view, 3> names{"auto", "fixed", "dynamic"};
};

enum class PlaybackState {
    Stopped,
    /// `play_scheduled` was called and the start time has not come yet.
    Scheduled,
    Playing,
    /// By `pause()`; `unpause()` goes on from the same place.
    Paused
};

/// Plays clips from its object. Playback advances on the audio clock (unscaled time
/// headless) × pitch, in frame phase 6; the window's mixer makes it heard.
///
/// Turning the component off or its object inactive stops everything it plays; turning it
/// on again plays `clip` from the start when `play_on_awake` is set. Changing `clip` or the
/// levels while playing: levels apply at once, a new clip at the next `play()`.
class AudioSource : public Behaviour {
public:
    std::shared_ptr<AudioClip> clip;
    /// 0..1.
    float volume = 1.0f;
    /// Playback speed, > 0; 2 plays twice as fast and an octave up.
    float pitch = 1.0f;
    bool loop = false;
    /// 0 = 2D, 1 = fully 3D.
    float spatial_blend = 0.0f;
    /// -1 left .. 1 right.
    float stereo_pan = 0.0f;
    /// Plays `clip` whenever the source becomes enabled on an active object.
    bool play_on_awake = true;
    /// Metres.
    float min_distance = 1.0f;
    float max_distance = 500.0f;
    /// Keeps playing (silently) while muted.
    bool mute = false;
    /// Plays through the listener pause (menu sounds).
    bool ignore_listener_pause = false;
    VelocityUpdateMode velocity_update_mode = VelocityUpdateMode::Auto;

    /// Plays `clip` from the start now, restarting it if it was playing. Warns and does
    /// nothing without a clip or on a disabled source. Main thread.
    void play();
    /// Plays `clip` from the start at `audio_time` (audio-clock seconds, see
    /// `Time::audio_time`), exactly: the playback time then counts from that instant, and
    /// the mixer starts on that sample. A time already past starts at the next audio update
    /// (frame phase 6) from the point it would have reached. From the call on, `is_playing()` is true, as is conventional
    /// for scheduled sounds: `state()` tells waiting from sounding.
    void play_scheduled(double audio_time);
    /// Plays another clip over whatever plays, without interrupting it; the one-shot follows
    /// the source's levels, scaled by `volume_scale` (>= 0). Stopped by `stop()`.
    void play_one_shot(std::shared_ptr<AudioClip> one_shot, float volume_scale = 1.0f);
    /// As above with the clip asset's name ("gunshot" or "clip:gunshot"); a missing asset is
    /// logged. The operation "play_one_shot" calls this.
    void play_one_shot_by_name(const std::string& clip_name);
    /// Stops the clip and every one-shot; the time goes back to 0.
    void stop();
    /// Holds the clip and the one-shots where they are.
    void pause();
    /// Goes on after `pause()`.
    void unpause();

    /// True while the clip plays or waits for its scheduled start: for a clip that does not
    /// loop, until length / pitch seconds of audio clock have passed. False while paused.
    /// One-shots do not count.
    [[nodiscard]] bool is_playing() const {
        return state_ == PlaybackState::Playing || state_ == PlaybackState::Scheduled;
    }
    [[nodiscard]] PlaybackState state() const { return state_; }
    /// Playback position in clip seconds (0 when stopped or waiting).
    [[nodiscard]] double time() const { return main_.position; }
    /// Moves the playback position of a playing or paused clip; clamped into the clip.
    void set_time(double seconds);
    /// The audio-clock start asked of `play_scheduled` (meaningful while Scheduled).
    [[nodiscard]] double scheduled_start() const { return scheduled_start_; }
    /// One-shots still sounding.
    [[nodiscard]] std::size_t one_shots_playing() const { return one_shots_.size(); }

    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<AudioSource>& type);

private:
    friend class Audio;

    /// One clip being played: the source's own or a one-shot.
    struct Playback {
        std::shared_ptr<AudioClip> clip;
        /// Clip seconds.
        double position = 0.0;
        /// Audio-clock seconds up to which `position` is accounted for.
        double clock = 0.0;
        double anchor_time = 0.0;
        double anchor_offset = 0.0;
        std::uint64_t voice = 0;
        std::uint32_t revision = 0;
        float volume_scale = 1.0f;

        /// The mixer should place its cursor from here again.
        void anchor(double now) {
            anchor_time = now;
            anchor_offset = position;
            clock = now;
            ++revision;
        }
        /// Moves on to `now` at `pitch`; returns false once a clip that does not loop ended.
        bool advance(double now, double pitch, bool looping);
    };

    [[nodiscard]] Audio& audio() const;
    [[nodiscard]] bool can_play(std::string_view what) const;
    void start_main(double anchor_time);
    /// Audio only: moves playback on to the audio time `now`; `held` is the listener pause.
    void advance(double now, bool held);
    /// Audio only: the listener pause ended at `now`.
    void resume_after_listener_pause(double now);
    /// Audio only: appends this source's voices.
    void append_voices(MixState& state) const;
    [[nodiscard]] bool held_by(bool listener_paused) const { return listener_paused && !ignore_listener_pause; }

    PlaybackState state_ = PlaybackState::Stopped;
    Playback main_;
    static constexpr std::size_t kOneShotRoom = 4;
    std::vector<Playback> one_shots_;
    double scheduled_start_ = 0.0;
    /// Set by the positional sound player: the object goes when nothing plays any more.
    bool destroy_when_done_ = false;
};

}  // namespace engine
