#pragma once

#include "platform/engine/core/internal/math.h"
#include "platform/engine/physics/internal/shape_overlap.h"
#include "platform/engine/physics/internal/shape_sweep.h"

namespace engine::sweep {

/// Moves capsule `c` by `motion` against triangle `t`, which stops it from either side. A
/// surface the capsule moves along or away from at the touch does not stop it. A capsule that
/// starts touching (or inside) and moves in stops at once; one whose axis crosses the triangle
/// is pushed out of its counterclockwise face. False when nothing is touched within the motion.
[[nodiscard]] bool capsule_triangle(const overlap::Capsule& c, const vec3& motion, const overlap::Triangle& t,
                                    Hit& hit);

/// A terrain's height samples on a regular grid, cut into triangles as the physics shape cuts
/// them: each cell along the diagonal from its (x + 1, z) corner to its (x, z + 1) corner.
struct TerrainGrid {
    vec3 corner{0.0f};  // world position of sample (0, 0) at height 0
    float cell_x = 1.0f;
    float cell_z = 1.0f;
    int samples = 0;                 // per side
    const float* heights = nullptr;  // metres; row z starts at z × samples

    [[nodiscard]] vec3 vertex(int x, int z) const;
    /// The cell's two triangles, facing up: `first` holds corner (x, z), `second` (x + 1, z + 1).
    void cell_triangles(int x, int z, overlap::Triangle& first, overlap::Triangle& second) const;
};

/// capsule_triangle against the terrain: the nearest touch among the triangles under the
/// swept capsule.
[[nodiscard]] bool capsule_terrain(const overlap::Capsule& c, const vec3& motion, const TerrainGrid& grid, Hit& hit);

}  // namespace engine::sweep
