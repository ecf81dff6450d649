#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/audio/internal/audio_clip.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Engine;
class AudioSource;
class AudioListener;

/// One sound the mixer plays: a source's own clip or one of its one-shots. Plain data,
/// copied out of the main-thread model once a frame.
struct MixVoice {
    /// The same id and revision mean the same, continuing playback: the mixer keeps its own
    /// sample cursor for it and only reads the levels below. A new revision (seek, resume,
    /// the end of a listener pause) means: place the cursor from the anchor again. A voice
    /// the mixer has played to its end may still be listed for a frame; it must not restart.
    std::uint64_t id = 0;
    std::uint32_t revision = 0;
    /// Holds the samples alive for as long as the mixer keeps this voice.
    std::shared_ptr<const AudioClip> clip;
    /// Audio-clock seconds at which the clip is at `anchor_offset`. For a scheduled start this
    /// is the start time itself, usually still ahead: the mixer stays silent until then.
    double anchor_time = 0.0;
    /// Clip seconds at `anchor_time`.
    double anchor_offset = 0.0;
    /// 0..1 and over for loud one-shots; mute already folded in.
    float volume = 1.0f;
    /// Playback speed; 1 is the clip's own rate.
    float pitch = 1.0f;
    /// -1 left .. 1 right, for the 2D part of the sound.
    float stereo_pan = 0.0f;
    /// 0 = 2D (pan only), 1 = 3D (attenuated and panned from `position`).
    float spatial_blend = 0.0f;
    /// World position of the source.
    vec3 position{0.0f};
    /// Metres: full level within `min_distance`, fading to `max_distance`.
    float min_distance = 1.0f;
    float max_distance = 500.0f;
    bool loop = false;
    /// Keeps playing through the listener pause (menu sounds).
    bool ignore_listener_pause = false;

    /// The output sample at which the anchor falls, for an output clock of `output_rate`
    /// samples per second (the audio clock is that sample count / rate).
    [[nodiscard]] std::int64_t anchor_sample(int output_rate) const {
        return std::llround(anchor_time * output_rate);
    }
};

/// Everything a mixer needs for one frame. Immutable once published.
struct MixState {
    /// Engine frame that built it.
    std::uint64_t frame = 0;
    /// Audio clock when it was built, seconds.
    double audio_time = 0.0;
    /// The listener pause: voices hold still except those that ignore it.
    bool paused = false;
    /// 0..1, applied after every voice.
    float master_volume = 1.0f;
    /// False when no listener is enabled: the pose is then the origin, looking along +z.
    bool has_listener = false;
    vec3 listener_position{0.0f};
    quat listener_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<MixVoice> voices;
};

/// How a sound placed in the world is heard. Distances in metres.
struct PointSound {
    float volume = 1.0f;
    /// 0 = heard the same everywhere, 1 = fully placed in the world.
    float spatial_blend = 1.0f;
    /// Playback speed; 1 is the clip's own rate.
    float pitch = 1.0f;
    /// Full level within `min_distance`, fading to `max_distance`.
    float min_distance = 1.0f;
    float max_distance = 500.0f;
};

/// The audio model of one engine: the active sources and the listener, the listener pause
/// and master volume, the positional sound player, and the hand-over to a mixer.
///
/// Main-thread model: sources advance on the audio clock (`Time::audio_time`, which follows
/// unscaled time headless) in frame phase 6. Nothing is mixed here. Hand-over: once an output
/// is attached, every frame ends by publishing an immutable MixState that the mixer thread
/// takes with `mix_state()`; the lock is held only to swap or copy one pointer.
class Audio : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Audio;
    explicit Audio(Engine& engine);

    /// The listener pause: while on, sources hold their place (scheduled ones wait), except
    /// sources that ignore it. Main thread, any phase.
    void pause_all(bool paused);
    [[nodiscard]] bool all_paused() const { return paused_; }
    /// 0..1 (clamped), applied by the mixer over every voice.
    void set_master_volume(float volume);
    [[nodiscard]] float master_volume() const { return master_volume_; }

    /// The positional sound player: a new object at `position` with a source playing `clip`,
    /// destroyed once the clip has played (length / pitch seconds of audio clock, longer
    /// while the listener is paused). Returns its source, owned by the engine like any
    /// component, or null (with a warning) when there is no clip. `sound.pitch` must be > 0.
    AudioSource* play_clip_at_point(std::shared_ptr<AudioClip> clip, const vec3& position, const PointSound& sound = {});

    /// Enabled sources on active objects, in the order they were enabled.
    [[nodiscard]] const std::vector<AudioSource*>& active_sources() const { return sources_; }
    /// The listener that hears: the first enabled one, or null.
    [[nodiscard]] AudioListener* listener() const { return listeners_.empty() ? nullptr : listeners_.front(); }

    /// The window front end has a mixer: from now on each frame publishes a MixState (and
    /// one is published at once). Headless runs never attach and build nothing.
    void attach_output();
    void detach_output();
    [[nodiscard]] bool output_attached() const { return output_attached_; }
    /// What would be handed over now. Main thread.
    [[nodiscard]] MixState build_mix_state() const;
    /// The last published state, or null before any. Any thread.
    [[nodiscard]] std::shared_ptr<const MixState> mix_state() const;

    /// Frame phase 6: advances every source on the audio clock; ends positional sounds.
    void animate(double delta) override;
    /// Publishes the frame's MixState when an output is attached.
    void end_frame() override;

    /// For AudioSource and AudioListener, from on_enable / on_disable.
    void add(AudioSource& source);
    void remove(AudioSource& source);
    void add(AudioListener& listener);
    void remove(AudioListener& listener);
    /// A fresh voice id for the mixer; never 0.
    [[nodiscard]] std::uint64_t new_voice_id() { return next_voice_id_++; }
    /// The audio clock, seconds.
    [[nodiscard]] double now() const;

private:
    void publish();

    Engine& engine_;
    std::vector<AudioSource*> sources_;
    std::vector<AudioListener*> listeners_;
    bool paused_ = false;
    float master_volume_ = 1.0f;
    std::uint64_t next_voice_id_ = 1;
    bool output_attached_ = false;
    mutable std::mutex published_mutex_;
    std::shared_ptr<const MixState> published_;
};

/// Registers AudioSource, AudioListener and the "clip" asset kind (folder "clips"). Safe to
/// call more than once; call before loading scene data that names them.
void register_audio_types();

}  // namespace engine
