#pragma once

#include "platform/engine/core/core.h"

namespace kit {

/// What an NPC brain calls to make one attack happen (a bite, a blow, a shot). The game's
/// attack component derives from it and sits on the brain's object; the brain finds it when
/// it wakes and never owns it.
class NpcAttack : public engine::Behaviour {
public:
    /// One attack now, at the brain's current target (read it from the brain). Called by the
    /// brain's attack routine once per attack step, in frame phase 5.
    virtual void fire() = 0;

    static void describe(engine::TypeBuilder<NpcAttack>& type) { type.base<engine::Behaviour>(); }
};

}  // namespace kit
