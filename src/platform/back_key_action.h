#pragma once

#include <vector>

#include "platform/engine/core/core.h"
#include "platform/engine/ui/ui.h"

namespace engine {

/// What the platform back key (Escape on a desktop, a gamepad's start button) does while
/// this object is shown: calls `on_back` in order. One press serves one taker, so a panel
/// the press opens does not answer the same press. Frame phase 4.
class BackKeyAction : public Behaviour {
public:
    std::vector<UiBinding> on_back;

    void update() override;

    static void describe(TypeBuilder<BackKeyAction>& type);
};

}  // namespace engine
