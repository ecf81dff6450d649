#pragma once

#include <memory>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/render/internal/material.h"

namespace engine {

/// The look of the terrain on its object (beside its TerrainCollider): a material whose
/// colours are the ground's layers, blended by the window from the terrain's height and
/// slope with fine noise over them. Colours: "_GroundColor" (flat ground: grass, sand,
/// snow), "_PatchColor" (patches among it: earth, darker sand), "_RockColor" (steep
/// slopes), "_PeakColor" (high ground). Floats: "_PatchAmount" (0..1, how much of the
/// flat ground the patches take), "_RockSlope" (1 − the normal's height where rock begins:
/// 0 flat, 1 a wall), "_PeakHeight" (world height where the peak colour begins),
/// "_PeakBlend" (metres over which it fades in), "_DetailScale" (metres a tile of the fine
/// grain covers). A terrain without one is drawn in grass and rock.
class TerrainMaterial : public Behaviour {
public:
    std::shared_ptr<Material> material;

    static void describe(TypeBuilder<TerrainMaterial>& type);
};

}  // namespace engine
