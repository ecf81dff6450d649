#pragma once

#include "platform/engine.h"

namespace kit {
class PlayerController;
}

/// On the player: every entry of a dinosaur's attack volume (a trigger tagged "Dinohit")
/// into the player's colliders costs the player 10 hit points.
class Dinohit : public engine::Component {
public:
    static constexpr float kDamage = 10.0f;

    /// The player controller on this object, looked up at start. Not owned.
    engine::Ref<kit::PlayerController> fpsplayer;

    void start() override;
    /// Physics callback (phase 3).
    void on_trigger_enter(engine::Collider& other) override;

    static void describe(engine::TypeBuilder<Dinohit>& type);
};
