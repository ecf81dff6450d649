#pragma once

#include "platform/engine/core/core.h"

namespace engine {

/// Marks a widget that only a finger needs (an on-screen zoom or pause button): while the
/// input style is not touch, the buttons, images and texts of its object and descendants are
/// switched off, so the window neither draws them nor lets them keep the pointer from mouse
/// look. The game may still show and hide the object itself. Frame phase 4 and on enable.
class TouchOnly : public Behaviour {
public:
    void on_enable() override { apply(); }
    void update() override { apply(); }

    static void describe(TypeBuilder<TouchOnly>& type);

private:
    void apply();
};

}  // namespace engine
