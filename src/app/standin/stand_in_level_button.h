#pragma once

#include "platform/engine.h"

namespace app {

/// Stand-in for a level button of the menu's level map until the real menu exists: its
/// `choose` operation (bound to the button's click) writes "Level" = `level` to the store
/// and loads the level scene.
class StandInLevelButton : public engine::Component {
public:
    /// The level index written to "Level".
    int level = 0;
    /// Build index of the level scene.
    int scene = 2;

    /// Writes "Level" and loads `scene` asynchronously. Any phase (a button click).
    void choose();

    static void describe(engine::TypeBuilder<StandInLevelButton>& type);
};

}  // namespace app
