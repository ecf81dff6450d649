#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/models/model_description.h"
#include "platform/engine/assets/assets.h"

namespace models {

/// Builds a model from its description: the shapes' joined surface meshed from the field,
/// coloured from the palette (the "skin" with the species' pattern, a lighter belly and
/// darker back), skinned to the bones by their shapes' distance (four bones a vertex at
/// most) and given the creature clips. A description without bones gives a rigid model.
/// Each of the description's lower levels of detail is the same surface meshed coarser, a
/// node of its own with the body's skin, linked to the body node as its stand-in.
/// The same description always gives the same model, bit for bit.
[[nodiscard]] std::shared_ptr<engine::Model> build_model(const ModelDescription& description);

/// `build_model` written as a binary glTF 2.0 file.
[[nodiscard]] std::vector<std::uint8_t> generate_glb(const ModelDescription& description);

}  // namespace models
