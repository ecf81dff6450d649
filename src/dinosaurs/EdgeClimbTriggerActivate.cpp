/*
 * Enables the referenced trigger on any collider's entry, with no tag filter; later entries just
 * repeat the same enable.
 */
#include "dinosaurs/EdgeClimbTriggerActivate.h"

#include "platform/engine/physics/physics.h"

void EdgeClimbTriggerActivate::on_trigger_enter(engine::Collider& /*other*/) {
    if (triggerToActivate) triggerToActivate->set_enabled(true);
}

void EdgeClimbTriggerActivate::describe(engine::TypeBuilder<EdgeClimbTriggerActivate>& type) {
    type.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate);
}
