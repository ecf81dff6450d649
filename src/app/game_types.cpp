/*
 * Registers the engine's types, then the kit's, in one call.
 */
#include "app/game_types.h"

#include "platform/engine.h"
#include "platform/kit.h"

namespace app {

void register_all_types() {
    engine::register_engine_types();
    kit::register_kit_types();
}

}  // namespace app
