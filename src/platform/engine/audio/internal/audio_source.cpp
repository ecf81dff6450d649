/*
 * Keeps the playback state of one main clip and a list of one-shots, each with a position in clip
 * seconds and the audio-clock time that position is accounted for. The play calls set up a
 * `Playback`, `advance` moves it along the clock and drops what has ended, and `append_voices`
 * turns what remains into voices for the mixer. Each voice carries an anchor, a pair of clock time
 * and clip offset, so every jump in position or gap in time has to re-anchor it.
 */
#include "platform/engine/audio/internal/audio_source.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/audio/internal/audio.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

// Adds the elapsed clock time times pitch to the position. With 0.1 s elapsed at pitch 2, a 2 s
// clip at 1.9 reaches 2.1: looping wraps it to 0.1, otherwise the result is false. A `now` earlier
// than `clock` or a negative pitch counts as no movement.
bool AudioSource::Playback::advance(double now, double pitch_now, bool looping) {
    position += std::max(0.0, now - clock) * std::max(0.0, pitch_now);
    clock = now;
    const double length = clip ? clip->length() : 0.0;
    if (position < length) return true;
    // The length check keeps `fmod` from dividing by zero; an empty or missing clip ends at once
    // even when looping.
    if (looping && length > 0.0) {
        position = std::fmod(position, length);
        return true;
    }
    return false;
}

Audio& AudioSource::audio() const { return engine().service<Audio>(); }

bool AudioSource::can_play(std::string_view what) const {
    if (is_active_and_enabled()) return true;
    log().warning("AUDIO: cannot " + std::string(what) + " on " + game_object().path() +
                  ": the source is disabled or its object inactive");
    return false;
}

// Replaces the whole `Playback`, so position and revision go back to 0, and takes a new voice id
// so that a restart is a different voice from the one it replaces. One-shots are untouched.
void AudioSource::start_main(double anchor_time) {
    main_ = Playback{};
    main_.clip = clip;
    main_.clock = anchor_time;
    main_.anchor_time = anchor_time;
    main_.voice = audio().new_voice_id();
}

void AudioSource::play() {
    if (!can_play("play")) return;
    if (!clip) {
        log().warning("AUDIO: play on " + game_object().path() + " has no clip");
        return;
    }
    start_main(audio().now());
    state_ = PlaybackState::Playing;
}

void AudioSource::play_scheduled(double audio_time) {
    if (!can_play("play_scheduled")) return;
    if (!clip) {
        log().warning("AUDIO: play_scheduled on " + game_object().path() + " has no clip");
        return;
    }
    // The anchor is the requested time rather than the present, so the voice handed to the mixer
    // already names its exact start.
    start_main(audio_time);
    scheduled_start_ = audio_time;
    state_ = PlaybackState::Scheduled;
}

void AudioSource::play_one_shot(std::shared_ptr<AudioClip> one_shot, float volume_scale) {
    if (!can_play("play_one_shot")) return;
    if (!one_shot) {
        log().warning("AUDIO: play_one_shot on " + game_object().path() + " without a clip");
        return;
    }
    Playback p;
    p.clip = std::move(one_shot);
    p.volume_scale = std::max(0.0f, volume_scale);
    p.voice = audio().new_voice_id();
    p.anchor(audio().now());
    one_shots_.push_back(std::move(p));
}

// The prefix is optional: "clip:gunshot" and "gunshot" both look up "gunshot". Only `AssetError`
// is caught here and logged.
void AudioSource::play_one_shot_by_name(const std::string& clip_name) {
    const std::string_view prefix = "clip:";
    const std::string name = clip_name.starts_with(prefix) ? clip_name.substr(prefix.size()) : clip_name;
    try {
        play_one_shot(engine().service<AssetLibrary>().get<AudioClip>(name));
    } catch (const AssetError& e) {
        log().error("AUDIO: play_one_shot on " + game_object().path() + ": " + e.what());
    }
}

void AudioSource::stop() {
    state_ = PlaybackState::Stopped;
    main_ = Playback{};
    one_shots_.clear();
}

void AudioSource::pause() {
    if (is_playing()) state_ = PlaybackState::Paused;
}

void AudioSource::unpause() {
    if (state_ != PlaybackState::Paused) return;
    const double now = audio().now();
    state_ = PlaybackState::Playing;
    main_.anchor(now);
    for (Playback& p : one_shots_) p.anchor(now);
}

// Ignored while stopped or scheduled. The position has to be set before anchoring, because
// `anchor` copies it into the offset and raises the revision.
void AudioSource::set_time(double seconds) {
    if (state_ != PlaybackState::Playing && state_ != PlaybackState::Paused) return;
    const double length = main_.clip ? main_.clip->length() : 0.0;
    main_.position = std::clamp(seconds, 0.0, length);
    main_.anchor(audio().now());
}

void AudioSource::advance(double now, bool listener_paused) {
    // While held, the clocks follow `now` but the positions stay, so the length of the pause is
    // not counted as playing time later.
    if (held_by(listener_paused)) {
        main_.clock = now;
        for (Playback& p : one_shots_) p.clock = now;
        return;
    }
    if (state_ == PlaybackState::Paused) return;
    // Counting from the scheduled instant rather than from this update keeps the position exact: a
    // start at 10.0 first seen at 10.25 gives 0.25 s at pitch 1. The clock is set again because a
    // listener pause may have moved it meanwhile.
    if (state_ == PlaybackState::Scheduled && now >= scheduled_start_) {
        state_ = PlaybackState::Playing;
        main_.clock = scheduled_start_;
    }
    if (state_ == PlaybackState::Playing && !main_.advance(now, pitch, loop)) {
        state_ = PlaybackState::Stopped;
        // Clearing the playback puts `time()` back to 0 and releases the clip reference.
        main_ = Playback{};
    }
    // One-shots are advanced with looping off, so each goes at its clip's end whatever `loop`
    // says.
    std::erase_if(one_shots_, [&](Playback& p) { return !p.advance(now, pitch, false); });
}

void AudioSource::resume_after_listener_pause(double now) {
    if (ignore_listener_pause) return;
    if (state_ == PlaybackState::Scheduled && now >= scheduled_start_) {
        // Its start fell inside the pause: it begins now, from the top.
        state_ = PlaybackState::Playing;
        main_.position = 0.0;
    }
    // The old anchor would count the paused time as played. A source still waiting for a later
    // start keeps its anchor, and a paused one is re-anchored by `unpause`.
    if (state_ == PlaybackState::Playing) main_.anchor(now);
    if (state_ != PlaybackState::Paused)
        for (Playback& p : one_shots_) p.anchor(now);
}

void AudioSource::append_voices(MixState& state) const {
    const vec3 where = transform().position();
    const auto voice = [&](const Playback& p, bool looping) {
        MixVoice v;
        v.id = p.voice;
        v.revision = p.revision;
        v.clip = p.clip;
        v.anchor_time = p.anchor_time;
        v.anchor_offset = p.anchor_offset;
        // Muting zeroes the volume but still appends the voice, so playback goes on in step. Only
        // the source's volume is capped at 1; the one-shot's scale multiplies it afterwards and
        // may exceed 1.
        v.volume = mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f) * p.volume_scale;
        v.pitch = std::max(0.0f, pitch);
        v.stereo_pan = std::clamp(stereo_pan, -1.0f, 1.0f);
        v.spatial_blend = std::clamp(spatial_blend, 0.0f, 1.0f);
        v.position = where;
        v.min_distance = min_distance;
        v.max_distance = max_distance;
        v.loop = looping;
        v.ignore_listener_pause = ignore_listener_pause;
        state.voices.push_back(std::move(v));
    };
    if (state_ == PlaybackState::Paused) return;
    // A scheduled clip counts as playing, so its voice is passed on before its start time comes.
    if (is_playing() && main_.clip) voice(main_, loop);
    for (const Playback& p : one_shots_) voice(p, false);
}

void AudioSource::on_enable() {
    // Room for a few overlapping shots before any plays, so a creature's first strike or
    // step in the middle of a hunt does not grow the list.
    one_shots_.reserve(kOneShotRoom);
    audio().add(*this);
    if (play_on_awake && clip) play();
}

void AudioSource::on_disable() {
    // Stopping first releases every clip and leaves nothing to resume when the source is enabled
    // again.
    stop();
    audio().remove(*this);
    if (destroy_when_done_) engine().destroy(game_object());
}

namespace {

// Collects every broken rule instead of stopping at the first. The checks are phrased as what must
// hold, so a NaN level fails them too.
std::vector<std::string> check_levels(const AudioSource& s) {
    std::vector<std::string> errors;
    const auto require = [&](bool ok, const std::string& what) {
        if (!ok) errors.push_back(what);
    };
    require(s.volume >= 0.0f && s.volume <= 1.0f, "volume " + std::to_string(s.volume) + " is outside 0..1");
    require(s.pitch > 0.0f, "pitch " + std::to_string(s.pitch) + " must be above 0");
    require(s.spatial_blend >= 0.0f && s.spatial_blend <= 1.0f,
            "spatial_blend " + std::to_string(s.spatial_blend) + " is outside 0..1");
    require(s.stereo_pan >= -1.0f && s.stereo_pan <= 1.0f,
            "stereo_pan " + std::to_string(s.stereo_pan) + " is outside -1..1");
    require(s.min_distance > 0.0f && s.max_distance > s.min_distance,
            "distances need 0 < min_distance < max_distance, got " + std::to_string(s.min_distance) + " and " +
                std::to_string(s.max_distance));
    return errors;
}

}  // namespace

void AudioSource::describe(TypeBuilder<AudioSource>& type) {
    type.base<Behaviour>();
    type.field("clip", &AudioSource::clip);
    type.field("volume", &AudioSource::volume);
    type.field("pitch", &AudioSource::pitch);
    type.field("loop", &AudioSource::loop);
    type.field("spatial_blend", &AudioSource::spatial_blend);
    type.field("stereo_pan", &AudioSource::stereo_pan);
    type.field("play_on_awake", &AudioSource::play_on_awake);
    type.field("min_distance", &AudioSource::min_distance);
    type.field("max_distance", &AudioSource::max_distance);
    type.field("mute", &AudioSource::mute);
    type.field("ignore_listener_pause", &AudioSource::ignore_listener_pause);
    type.field("velocity_update_mode", &AudioSource::velocity_update_mode);
    type.op("play", &AudioSource::play);
    type.op("stop", &AudioSource::stop);
    type.op("pause", &AudioSource::pause);
    type.op("unpause", &AudioSource::unpause);
    // Bound to the by-name variant, since the operation passes a clip name rather than a loaded
    // clip.
    type.op("play_one_shot", &AudioSource::play_one_shot_by_name);
    type.invariant(&check_levels);
}

}  // namespace engine
