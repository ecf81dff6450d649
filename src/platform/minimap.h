#pragma once

#include "platform/engine/core/core.h"

namespace engine {

class Transform;

/// The radar of the level screen: a round map of what lies around `centre`. The game only
/// shows and hides it (by activating its object or switching the component); the window
/// draws it later from these fields. Holds no per-frame state of its own.
class Minimap : public Behaviour {
public:
    /// What the radar is centred on and turns with (the player); not owned. Null: the main
    /// camera.
    Ref<Transform> centre;
    /// World metres from the centre to the radar's rim.
    float range = 120.0f;
    /// Diameter on the 1280×720 reference screen, in reference units.
    float size = 180.0f;

    /// Enabled on an active object: the window draws it. Any phase.
    [[nodiscard]] bool shown() const { return is_active_and_enabled(); }

    /// Joins (and leaves) the rendering model's minimaps.
    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<Minimap>& type);
};

/// Registers Minimap. Safe to call more than once.
void register_minimap_types();

}  // namespace engine
