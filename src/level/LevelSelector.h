#pragma once

#include <vector>

#include "platform/engine.h"

/// The level map of the menu scene: on start, hides the third child of every level button
/// (which child shows what is the scene data's layout).
class LevelSelector : public engine::Component {
public:
    /// The level map's buttons. Not owned.
    std::vector<engine::Ref<engine::GameObject>> Levels;

    /// Phase 4, once: hides child 2 of every button of Levels.
    void start() override;

    static void describe(engine::TypeBuilder<LevelSelector>& type);
};
