#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine.h"

namespace app {

/// A JSON view of an object: its own state, every registered field of its components
/// (references as "@Path"), the class-wide fields of its component types and its children's
/// names. Used by the script runner's `dump` and by tests.
[[nodiscard]] nlohmann::json dump_object(const engine::GameObject& object);

}  // namespace app
