/*
 * Enters the eight component types of level play in the engine's type registry, giving each a
 * string equal to its class name; a new component needs its header and its own add call here.
 */
#include "level/level_types.h"

#include "level/DontDestroy.h"
#include "level/GameManager.h"
#include "level/LevelSelector.h"
#include "level/LevelPayout.h"
#include "level/LevelType.h"
#include "level/Load.h"
#include "level/PlayerShelter.h"
#include "level/TotrialLevel.h"

void register_level_types() {
    auto& types = engine::type_registry();
    types.add<LevelType>("LevelType");
    types.add<GameManager>("GameManager");
    types.add<PlayerShelter>("PlayerShelter");
    types.add<LevelSelector>("LevelSelector");
    types.add<TotrialLevel>("TotrialLevel");
    types.add<Load>("Load");
    types.add<DontDestroy>("DontDestroy");
    types.add<LevelPayout>("LevelPayout");
}
