/*
 * Connects a listener to the shared `Audio` service: enabling registers it, disabling removes it.
 * The pause and volume operations keep nothing here and pass their value straight on, so calling
 * them on one listener changes the setting for the whole service.
 */
#include "platform/engine/audio/internal/audio_listener.h"

#include "platform/engine/audio/internal/audio.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

void AudioListener::pause_all(bool paused) { engine().service<Audio>().pause_all(paused); }

void AudioListener::set_master_volume(float volume) { engine().service<Audio>().set_master_volume(volume); }

void AudioListener::on_enable() { engine().service<Audio>().add(*this); }

void AudioListener::on_disable() { engine().service<Audio>().remove(*this); }

void AudioListener::describe(TypeBuilder<AudioListener>& type) {
    type.base<Behaviour>();
    type.op("pause_all", &AudioListener::pause_all);
    type.op("set_master_volume", &AudioListener::set_master_volume);
}

}  // namespace engine
