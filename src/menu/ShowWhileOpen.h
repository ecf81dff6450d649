#pragma once

#include "platform/engine.h"

/// Keeps a scene object (the 3D models a menu panel shows on its cards) active exactly while
/// a panel is open, whichever button opened or closed it. Sits on an always-active object.
class ShowWhileOpen : public engine::Component {
public:
    // Scene data. Not owned.
    engine::Ref<engine::GameObject> panel;
    engine::Ref<engine::GameObject> target;

    /// Phase 7, after every panel change of the frame.
    void late_update() override;

    static void describe(engine::TypeBuilder<ShowWhileOpen>& type);
};
