#pragma once

#include "platform/engine.h"

/// Spins a display gun about its own vertical axis.
class gunRotate : public engine::Behaviour {
public:
    /// Degrees per second of game time.
    float speed = 0.0f;

    void update() override;

    static void describe(engine::TypeBuilder<gunRotate>& type);
};
