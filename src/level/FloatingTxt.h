#pragma once

#include "platform/engine.h"

namespace engine {
class Animator;
}

/// On the score pop-up: destroys the pop-up once the current state of its animator has
/// played once (its length at start, game seconds).
class FloatingTxt : public engine::Component {
public:
    /// The pop-up's animator (scene data). Not owned.
    engine::Ref<engine::Animator> anim;

    void start() override;

    static void describe(engine::TypeBuilder<FloatingTxt>& type);

private:
    engine::Routine destroy_after(double seconds);
};
