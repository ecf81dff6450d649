/*
 * Keeps the lists of enabled sources and listeners, moves the sources along the audio clock and
 * hands the result to a mixer thread. Sources and listeners enter and leave the lists through add
 * and remove. animate advances each source, and end_frame copies the model into a MixState and
 * publishes it while an output is attached. Only published_ is guarded by the mutex; the other
 * members belong to the main thread.
 */
#include "platform/engine/audio/internal/audio.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/audio/internal/audio_listener.h"
#include "platform/engine/audio/internal/audio_source.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

Audio::Audio(Engine& engine) : engine_(engine) {}

double Audio::now() const { return engine_.time().audio_time(); }

void Audio::pause_all(bool paused) {
    // A repeated call with the same value must stop here, or sources already running would be
    // resumed a second time.
    if (paused == paused_) return;
    const double t = now();
    if (paused) {
        // Account for the playback up to the pause before holding still.
        for (AudioSource* s : sources_) s->advance(t, false);
    } else {
        for (AudioSource* s : sources_) s->resume_after_listener_pause(t);
    }
    paused_ = paused;
}

void Audio::set_master_volume(float volume) { master_volume_ = std::clamp(volume, 0.0f, 1.0f); }

AudioSource* Audio::play_clip_at_point(std::shared_ptr<AudioClip> clip, const vec3& position, const PointSound& sound) {
    assert(sound.pitch > 0.0f && "a positional sound needs a pitch above 0 to ever end");
    if (!clip) {
        engine_.log().warning("AUDIO: play_clip_at_point without a clip");
        return nullptr;
    }
    // The name has to be read here, because clip is moved from below.
    GameObject& object =
        engine_.create_object(clip->name().empty() ? "positional sound" : "positional sound " + clip->name());
    object.transform().set_position(position);
    auto& source = object.add_component<AudioSource>();
    source.clip = std::move(clip);
    source.volume = sound.volume;
    source.spatial_blend = sound.spatial_blend;
    source.pitch = sound.pitch;
    source.min_distance = sound.min_distance;
    source.max_distance = sound.max_distance;
    // Marks the object for removal by animate once the source has finished, so callers must not
    // keep the returned pointer beyond that.
    source.destroy_when_done_ = true;
    source.play();
    return &source;
}

void Audio::animate(double /*delta*/) {
    const double t = now();
    for (AudioSource* s : sources_) {
        s->advance(t, paused_);
        // The object goes only when neither the clip nor a one-shot is still sounding; the Paused
        // test keeps a held source from being taken for a finished one.
        if (s->destroy_when_done_ && !s->is_playing() && s->one_shots_.empty() && s->state_ != PlaybackState::Paused)
            engine_.destroy(s->game_object());
    }
}

void Audio::end_frame() {
    if (output_attached_) publish();
}

void Audio::add(AudioSource& source) {
    assert(std::find(sources_.begin(), sources_.end(), &source) == sources_.end() && "source added twice");
    sources_.push_back(&source);
}

void Audio::remove(AudioSource& source) { std::erase(sources_, &source); }

void Audio::add(AudioListener& listener) {
    listeners_.push_back(&listener);
    // Warns when the count climbs from one to two, not again for a third. Removing the front
    // listener lets the next in line hear.
    if (listeners_.size() == 2)
        engine_.log().warning("AUDIO: more than one audio listener is enabled (" + listener.game_object().path() +
                              "); only the first, on " + listeners_.front()->game_object().path() + ", hears");
}

void Audio::remove(AudioListener& listener) { std::erase(listeners_, &listener); }

void Audio::attach_output() {
    output_attached_ = true;
    // Publishing at once gives the mixer a state before the next frame ends.
    publish();
}

void Audio::detach_output() {
    output_attached_ = false;
    const std::scoped_lock lock(published_mutex_);
    published_.reset();
}

MixState Audio::build_mix_state() const {
    MixState state;
    state.frame = engine_.time().frame_count();
    state.audio_time = now();
    state.paused = paused_;
    state.master_volume = master_volume_;
    if (const AudioListener* l = listener()) {
        state.has_listener = true;
        state.listener_position = l->transform().position();
        state.listener_rotation = l->transform().rotation();
    }
    for (const AudioSource* s : sources_) s->append_voices(state);
    return state;
}

std::shared_ptr<const MixState> Audio::mix_state() const {
    const std::scoped_lock lock(published_mutex_);
    return published_;
}

void Audio::publish() {
    // The state is built before the lock is taken, so a mixer calling mix_state waits only for a
    // pointer swap.
    auto next = std::make_shared<const MixState>(build_mix_state());
    // Swap under the lock, drop the old state outside it.
    {
        const std::scoped_lock lock(published_mutex_);
        published_.swap(next);
    }
}

void register_audio_types() {
    type_registry().add<AudioSource>("AudioSource");
    type_registry().add<AudioListener>("AudioListener");
    if (!AssetLibrary::has_kind(AudioClip::kKind))
        AssetLibrary::register_kind(AudioClip::kKind, "clips", &AudioClip::load);
}

}  // namespace engine
