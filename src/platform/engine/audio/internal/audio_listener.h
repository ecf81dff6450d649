#pragma once

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

/// The ears of the scene, usually on the camera: the mixer hears from its object's world
/// position and rotation. Only the first enabled listener hears; a second one is warned
/// about. The listener pause and master volume live on the `Audio` service; the operations
/// here reach them by name (UI buttons, sliders, scripts).
class AudioListener : public Behaviour {
public:
    /// The listener pause (`Audio::pause_all`). Operation "pause_all".
    void pause_all(bool paused);
    /// `Audio::set_master_volume`, 0..1. Operation "set_master_volume".
    void set_master_volume(float volume);

    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<AudioListener>& type);
};

}  // namespace engine
