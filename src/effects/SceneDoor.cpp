/*
 * Loads a named scene on request, from a direct call or from the back key polled in update. An
 * unknown name is logged and the current scene stays.
 */
#include "effects/SceneDoor.h"

#include "platform/touch_controls.h"

void SceneDoor::Open() {
    if (engine().scenes().build_index_of(scene) < 0) {
        engine().log().error("SCENE: \"" + game_object().path() + "\" leads to \"" + scene + "\", which no scene is named");
        return;
    }
    engine().scenes().load(scene);
}

void SceneDoor::update() {
    if (!backKeyOpens) return;
    // The back press is taken only when this door listens for it.
    if (auto* touch = engine().find_service<engine::TouchControls>(); touch && touch->take_back()) Open();
}

void SceneDoor::describe(engine::TypeBuilder<SceneDoor>& type) {
    type.base<engine::Behaviour>();
    type.field("scene", &SceneDoor::scene).field("backKeyOpens", &SceneDoor::backKeyOpens).op("Open", &SceneDoor::Open);
}
