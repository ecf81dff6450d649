#pragma once

#include <vector>

#include "app/models/model_description.h"
#include "platform/engine/assets/assets.h"

namespace models {

/// The clips a creature's skeleton gets, named as the animator states that play them:
/// "Idle", "Walk", "Run" (looping, `strides_per_walk` strides a pass), "Attack", "Hit" and
/// "Die" (once; the death ends with the body on its side on the ground). Each lasts one
/// second: the renderer plays them by the animator's normalised time. Keyframes are written
/// for every bone its role moves (bones are nodes 0..n-1, at rest at their heads).
[[nodiscard]] std::vector<engine::AnimationClip> creature_clips(const ModelDescription& description);

}  // namespace models
