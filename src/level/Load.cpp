#include "level/Load.h"

#include "platform/engine/system/system.h"

namespace {
constexpr int kMenuScene = 1;
}

void Load::start() {
    // The game never uses the result: a failed or missing sign-in changes nothing.
    engine().service<engine::SystemServices>().sign_in_game_services({});
    invoke("call", kMenuDelay);
}

void Load::call() {
    auto& scenes = engine().scenes();
    if (!scenes.has_scene(kMenuScene)) {
        log().error("SCENE: " + game_object().path() + " has no menu scene " + std::to_string(kMenuScene) + " to load");
        return;
    }
    (void)scenes.load_async(kMenuScene);
}

void Load::describe(engine::TypeBuilder<Load>& type) { type.op("call", &Load::call); }
