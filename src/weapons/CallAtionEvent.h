#pragma once

#include "platform/engine.h"

/// On a child of the kill-camera bullet: once `CallAction` ran (an event of the bullet's
/// animation), the bullet's speed ramps up by 23 units per second every frame.
class CallAtionEvent : public engine::Behaviour {
public:
    /// Speed added every frame once the ramp runs (units per second, per frame).
    static constexpr float kRampPerFrame = 23.0f;

    bool IsStartMove = false;
    /// Units per second handed to the bullet each frame of the ramp.
    float speed = 40.0f;

    /// Starts the ramp. Animation event by name.
    void CallAction();
    void update() override;

    static void describe(engine::TypeBuilder<CallAtionEvent>& type);
};
