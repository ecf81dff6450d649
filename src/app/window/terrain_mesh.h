#pragma once

#include <memory>

#include "app/window/frame_renderer.h"
#include "platform/engine/core/core.h"

namespace engine {
class Material;
class TerrainCollider;
struct Mesh;
}  // namespace engine

namespace app {

/// A terrain material's layers and blend settings (see engine::TerrainMaterial); the
/// defaults are grass and rock.
struct TerrainLayers {
    engine::vec3 ground{0.33f, 0.5f, 0.2f}, patch{0.38f, 0.3f, 0.2f}, rock{0.48f, 0.45f, 0.4f}, peak{0.3f, 0.44f, 0.2f};
    float patch_amount = 0.5f, rock_slope = 0.3f, peak_height = 1000.0f, peak_blend = 4.0f, detail_scale = 3.0f;
};

/// The layers `material` names, the defaults for what it leaves out (all of them for null).
[[nodiscard]] TerrainLayers layers_of(const engine::Material* material);

/// The terrain's grid in world space with smooth normals, its layers blended per vertex by
/// height and slope (colour) and where patches may show (alpha), from the tiling `noise`
/// (see make_detail_noise); the terrain shader adds the grain and the patches' ragged
/// edges per pixel.
[[nodiscard]] std::shared_ptr<const engine::Mesh> build_terrain_mesh(const engine::TerrainCollider& terrain,
                                                                     const TerrainLayers& layers, const Image8& noise);

}  // namespace app
