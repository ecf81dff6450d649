/*
 * Stores the chosen level and then requests its scene, with both numbers set as fields and checked
 * by an invariant.
 */
#include "app/standin/stand_in_level_button.h"

namespace app {

void StandInLevelButton::choose() {
    auto& scenes = engine().scenes();
    // Checked before the store is touched, so a missing scene leaves "Level" as it was.
    if (!scenes.has_scene(scene)) {
        log().error("SCENE: " + game_object().path() + " has no scene " + std::to_string(scene) + " to load");
        return;
    }
    engine().prefs().set_int("Level", level);
    (void)scenes.load_async(scene);
}

void StandInLevelButton::describe(engine::TypeBuilder<StandInLevelButton>& type) {
    type.field("level", &StandInLevelButton::level).field("scene", &StandInLevelButton::scene);
    type.op("choose", &StandInLevelButton::choose);
    // An empty list means the fields are valid; both errors can be reported together.
    type.invariant([](const StandInLevelButton& b) {
        std::vector<std::string> errors;
        if (b.level < 0) errors.push_back("level must be a level index (0 or more)");
        if (b.scene < 0) errors.push_back("scene must be a build index (0 or more)");
        return errors;
    });
}

}  // namespace app
