/*
 * Requests one scene load after a delay: start schedules load_scene, which logs an error and stays
 * put if the scene does not exist.
 */
#include "app/standin/stand_in_loader.h"

namespace app {

void StandInLoader::start() { invoke("load_scene", delay); }

void StandInLoader::load_scene() {
    auto& scenes = engine().scenes();
    if (!scenes.has_scene(scene)) {
        log().error("SCENE: " + game_object().path() + " has no scene " + std::to_string(scene) + " to load");
        return;
    }
    (void)scenes.load_async(scene);
}

void StandInLoader::describe(engine::TypeBuilder<StandInLoader>& type) {
    type.field("delay", &StandInLoader::delay).field("scene", &StandInLoader::scene);
    type.op("load_scene", &StandInLoader::load_scene);
    type.invariant([](const StandInLoader& l) {
        std::vector<std::string> errors;
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // rejected along with negative delays.
        if (!(l.delay >= 0.0f)) errors.push_back("delay must be 0 or more seconds");
        if (l.scene < 0) errors.push_back("scene must be a build index (0 or more)");
        return errors;
    });
}

}  // namespace app
