/*
 * Describes the terrain component's one field, its material, on top of Behaviour.
 */
#include "platform/engine/render/internal/terrain_material.h"

namespace engine {

void TerrainMaterial::describe(TypeBuilder<TerrainMaterial>& type) {
    type.base<Behaviour>();
    type.field("material", &TerrainMaterial::material);
}

}  // namespace engine
