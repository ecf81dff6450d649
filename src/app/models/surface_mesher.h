#pragma once

#include <cstdint>
#include <vector>

#include "app/models/shape_field.h"

namespace models {

/// The zero surface of a field as indexed triangles, wound clockwise seen from outside
/// (the engine's front faces) with normals from the field's gradient.
struct SurfaceMesh {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<std::uint32_t> indices;
};

/// Samples the field on a grid of `resolution` cells along the longest side of its box and
/// cuts every cell into six tetrahedra that share the cell's main diagonal (so neighbouring
/// cells agree on their faces): marching cubes without the 256-case table, a watertight
/// surface whose vertices on shared edges are shared. `grow` (in cells) meshes the surface
/// that far outside the field's own, so a coarse grid keeps parts thinner than its cells
/// (a leg, a tail's tip) that would otherwise fall between its points.
[[nodiscard]] SurfaceMesh mesh_surface(const ShapeField& field, int resolution, float grow = 0.0f);

}  // namespace models
