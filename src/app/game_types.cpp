#include "app/game_types.h"

#include "platform/engine.h"

namespace app {

void register_all_types() { engine::register_engine_types(); }

}  // namespace app
