/*
 * Switches off one fixed child of each level button once, at scene start, and logs a warning for a
 * button that lacks it.
 */
#include "level/LevelSelector.h"

namespace {
constexpr std::size_t kHiddenChild = 2;
}

void LevelSelector::start() {
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        engine::GameObject* button = Levels[i].get();
        if (!button) continue;
        // Index 2 needs three children: with two, 2 <= 2 holds and the button is skipped.
        if (button->transform().child_count() <= kHiddenChild) {
            log().warning("LEVEL: level button " + button->path() + " (Levels[" + std::to_string(i) +
                          "]) has no child " + std::to_string(kHiddenChild) + " to hide");
            continue;
        }
        button->transform().child(kHiddenChild)->game_object().set_active(false);
    }
}

void LevelSelector::describe(engine::TypeBuilder<LevelSelector>& type) {
    type.field("Levels", &LevelSelector::Levels);
}
