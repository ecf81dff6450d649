#pragma once

#include "platform/engine.h"

namespace app {

/// Stand-in for the loading scene's controller until the real one exists: loads the scene
/// `scene` (the menu) `delay` seconds of game time after its scene starts.
class StandInLoader : public engine::Component {
public:
    /// Seconds of game time from scene start to the load; 0 loads at the end of the next frame.
    float delay = 2.0f;
    /// Build index loaded.
    int scene = 1;

    /// Phase 4 (first frame): requests `load_scene` after `delay`.
    void start() override;
    /// Loads `scene` asynchronously (it completes at the end of the next frame). Any phase.
    void load_scene();

    static void describe(engine::TypeBuilder<StandInLoader>& type);
};

}  // namespace app
