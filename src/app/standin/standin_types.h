#pragma once

namespace app {

/// Registers the stand-ins of the loading and menu scenes (StandInLoader,
/// StandInLevelButton), which the real menu replaces later. Safe to call more than once.
void register_standin_types();

}  // namespace app
