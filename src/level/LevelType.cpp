/*
 * Exposes a level object's settings to scene data by name and passes the order to hunt on to its
 * listed dinosaurs.
 */
#include "level/LevelType.h"

#include "platform/kit/npc_brain.h"

// Does not check IsStartHunt, so the caller decides whether this level's dinosaurs hunt at once.
void LevelType::SetHuntForDinos() {
    for (const auto& dino : DinosForHunt)
        if (dino) dino->hunt_the_player();
}

void LevelType::describe(engine::TypeBuilder<LevelType>& type) {
    type.field("Toturial", &LevelType::Toturial);
    type.field("IsMoveLevel", &LevelType::IsMoveLevel);
    type.field("IsStartHunt", &LevelType::IsStartHunt);
    type.field("IsEscape", &LevelType::IsEscape);
    type.field("EnvironmentIndex", &LevelType::EnvironmentIndex);
    type.field("StartCamera", &LevelType::StartCamera);
    type.field("DinosForHunt", &LevelType::DinosForHunt);
    type.op("SetHuntForDinos", &LevelType::SetHuntForDinos);
}
