#pragma once

namespace app {

/// Registers every component type and asset kind the data may name: the engine's, the
/// kit's and the game's. Safe to call more than once.
void register_all_types();

}  // namespace app
