/*
 * Ties two volume sliders to the stored settings and to the audio they control. The sliders hold
 * the working values: the apply methods read from them, so start has to fill both before applying.
 * A slider that is not set is skipped, and its volume and stored value stay as they are.
 */
#include "level/DontDestroy.h"

#include "platform/engine/audio/audio.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"

void DontDestroy::start() {
    engine::Prefs& prefs = engine().prefs();
    // Without notifying: taking the stored value is not a change to write back.
    if (SoundSlider) SoundSlider->set_value_without_notify(prefs.get_float("Sound", kDefaultVolume));
    if (MusicSlider) MusicSlider->set_value_without_notify(prefs.get_float("Music", kDefaultVolume));
    apply_sound();
    apply_music();
}

void DontDestroy::changeSound() {
    apply_sound();
    if (SoundSlider) engine().prefs().set_float("Sound", SoundSlider->value);
}

void DontDestroy::changemusic() {
    apply_music();
    if (MusicSlider) engine().prefs().set_float("Music", MusicSlider->value);
}

void DontDestroy::apply_sound() {
    if (SoundSlider) engine().service<engine::Audio>().set_master_volume(SoundSlider->value);
}

void DontDestroy::apply_music() {
    // Music needs both the slider and the player; without the player, changemusic still stores the
    // new value.
    if (MusicSlider && audioSorce) audioSorce->volume = MusicSlider->value;
}

void DontDestroy::describe(engine::TypeBuilder<DontDestroy>& type) {
    type.field("SoundSlider", &DontDestroy::SoundSlider)
        .field("MusicSlider", &DontDestroy::MusicSlider)
        .field("audioSorce", &DontDestroy::audioSorce);
    type.op("changeSound", &DontDestroy::changeSound).op("changemusic", &DontDestroy::changemusic);
}
