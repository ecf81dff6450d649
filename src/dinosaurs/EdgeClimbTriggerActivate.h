#pragma once

#include "platform/engine.h"

namespace engine {
class BoxCollider;
}

/// Turns another trigger on the first time anything enters this object's trigger volume (a
/// ledge's climb zone that only counts once the creature or player came near). Never turns
/// it off again.
class EdgeClimbTriggerActivate : public engine::Component {
public:
    /// Not owned.
    engine::Ref<engine::BoxCollider> triggerToActivate;

    /// Physics callback (phase 3).
    void on_trigger_enter(engine::Collider& other) override;

    static void describe(engine::TypeBuilder<EdgeClimbTriggerActivate>& type);
};
