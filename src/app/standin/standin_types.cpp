#include "app/standin/standin_types.h"

#include "app/standin/stand_in_level_button.h"
#include "app/standin/stand_in_loader.h"

namespace app {

void register_standin_types() {
    auto& types = engine::type_registry();
    types.add<StandInLoader>("StandInLoader");
    types.add<StandInLevelButton>("StandInLevelButton");
}

}  // namespace app
