#pragma once

#include "platform/engine.h"

/// Leaves its scene for the menu (build index 1) 3 s after the scene starts.
class AAA : public engine::Component {
public:
    static constexpr double kDelay = 3.0;
    static constexpr int kMenuScene = 1;

    void start() override;
    /// Loads the menu. Delayed call by name.
    void Up();

    static void describe(engine::TypeBuilder<AAA>& type);
};
