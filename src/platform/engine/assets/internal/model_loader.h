#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/engine/assets/internal/model.h"

namespace engine {

/// Reads a glTF 2.0 model (binary .glb, or .gltf text with embedded buffers) into the
/// engine's space: glTF's right-handed axes become the engine's left-handed ones by
/// mirroring x, so a model faces +z in both. Throws AssetError naming `file` and the fault
/// (unreadable, malformed, an accessor out of its buffer, a bad index) — never reads past data.
[[nodiscard]] std::shared_ptr<Model> read_gltf_model(const std::string& file);
/// The same from bytes in memory; `label` names them in errors.
[[nodiscard]] std::shared_ptr<Model> read_gltf_model(const unsigned char* bytes, std::size_t size,
                                                     const std::string& label);

/// The model in `file`, read once per process and shared while the file is unchanged.
[[nodiscard]] std::shared_ptr<Model> cached_model(const std::string& file);

/// Lets the asset library load "model:<name>" from `<data>/assets/models/<name>.glb`.
void register_model_asset();

}  // namespace engine
