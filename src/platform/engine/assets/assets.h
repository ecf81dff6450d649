#pragma once

// The assets subsystem's public face: asset records, models and resources loaded by name.

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/assets/internal/model.h"
#include "platform/engine/assets/internal/model_loader.h"
#include "platform/engine/assets/internal/resources.h"
