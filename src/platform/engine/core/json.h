#pragma once

// Scene data's JSON in full: the JSON library and the field traits that read and write it.
// For the loader, dumps, scripts and the files that define field traits of their own;
// component headers need only core.h, which declares JSON values without defining them.

#include <nlohmann/json.hpp>

#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/type_registry.h"
