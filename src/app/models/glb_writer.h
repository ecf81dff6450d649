#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/assets/assets.h"

namespace models {

/// A model as a binary glTF 2.0 file, mirrored back into glTF's right-handed axes (the
/// loader's inverse). Colours and skin weights are stored as normalised bytes, indices as
/// the smallest type that holds them. Equal models give equal bytes.
[[nodiscard]] std::vector<std::uint8_t> write_glb(const engine::Model& model);

}  // namespace models
