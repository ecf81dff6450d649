#pragma once

#include "platform/engine.h"

namespace engine {
class AudioSource;
class Slider;
}  // namespace engine

/// The audio settings: a sound slider for the engine's master volume and a music slider for
/// the music player, both kept in the store ("Sound", "Music") and applied when the scene
/// starts and on every change.
class DontDestroy : public engine::Component {
public:
    /// Volume of each setting on a fresh install.
    static constexpr float kDefaultVolume = 0.6f;

    /// Master volume, 0 to 1. Not owned.
    engine::Ref<engine::Slider> SoundSlider;
    /// Music volume, 0 to 1. Not owned.
    engine::Ref<engine::Slider> MusicSlider;
    /// The music player whose volume the music slider sets. Not owned.
    engine::Ref<engine::AudioSource> audioSorce;

    /// Phase 4, once: the sliders take the stored values, then the volumes follow them.
    void start() override;
    /// Sound slider changed: master volume and "Sound" follow it.
    void changeSound();
    /// Music slider changed: the music player's volume and "Music" follow it.
    void changemusic();

    static void describe(engine::TypeBuilder<DontDestroy>& type);

private:
    void apply_sound();
    void apply_music();
};
