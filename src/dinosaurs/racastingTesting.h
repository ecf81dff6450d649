#pragma once

#include "platform/engine.h"

/// A level designer's aid: every frame it shows a debug line along this object's forward
/// axis, so a sight line or a ledge can be checked in the window. It never touches play.
class racastingTesting : public engine::Behaviour {
public:
    /// Length of the drawn line, metres.
    static constexpr float kLength = 30.0f;

    /// Phase 4: draws this frame's line.
    void update() override;

    static void describe(engine::TypeBuilder<racastingTesting>& type);
};
