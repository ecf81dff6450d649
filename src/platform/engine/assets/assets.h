#pragma once

// The assets subsystem's public face: asset records and resources loaded by name.

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/assets/internal/resources.h"
