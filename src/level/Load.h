#pragma once

#include "platform/engine.h"

/// The loading scene's controller: asks the platform's game services to sign the player in
/// and moves on to the menu a fixed time later, whatever the sign-in does.
class Load : public engine::Component {
public:
    /// Seconds of game time from the loading scene's start to the menu.
    static constexpr double kMenuDelay = 5.0;

    /// Phase 4, once: starts the sign-in and requests `call` kMenuDelay seconds later.
    void start() override;
    /// Loads the menu scene (build index 1) asynchronously. Delayed call by name.
    void call();

    static void describe(engine::TypeBuilder<Load>& type);
};
