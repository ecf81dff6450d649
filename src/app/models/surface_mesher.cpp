/*
 * Turns a field into triangles in two stages. sample_grid evaluates the field once at each grid
 * point; mesh_surface then walks the cells, skips those wholly on one side and hands six
 * tetrahedra of each remaining cell to a Builder. The Builder cuts each tetrahedron where the sign
 * changes and keeps one vertex per grid edge in a map, so neighbouring pieces join without gaps.
 * The cell test and the tetrahedron test both count a value below 0 as inside and exactly 0 as
 * outside, and they must agree.
 */
#include "app/models/surface_mesher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace models {

namespace {

struct Grid {
    vec3 origin{0.0f};
    float cell = 1.0f;
    int nx = 0, ny = 0, nz = 0;  // points per axis
    std::vector<float> values;

    [[nodiscard]] std::int64_t index(int x, int y, int z) const {
        return (static_cast<std::int64_t>(z) * ny + y) * nx + x;
    }
    // Undoes index(): with nx 10 and ny 5, point 73 is x 3, y 2, z 1.
    [[nodiscard]] vec3 point(std::int64_t i) const {
        const auto x = static_cast<int>(i % nx), y = static_cast<int>((i / nx) % ny), z = static_cast<int>(i / (static_cast<std::int64_t>(nx) * ny));
        return origin + vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)) * cell;
    }
};

Grid sample_grid(const ShapeField& field, int resolution, float grow) {
    vec3 low, high;
    field.bounds(low, high);
    vec3 extent = high - low;
    Grid g;
    g.cell = std::max({extent.x, extent.y, extent.z}) / static_cast<float>(resolution);
    const float offset = grow * g.cell;
    // Starts one whole cell outside the box, so the outermost samples lie outside the surface and
    // the mesh closes.
    g.origin = low - vec3(g.cell + offset);
    extent += vec3(2.0f * offset);
    // A longest side of 2 at resolution 32 gives cells of 0.0625 and, without growth, 32 + 3 = 35
    // points: 34 cells, one of margin at each end.
    g.nx = static_cast<int>(std::ceil(extent.x / g.cell)) + 3;
    g.ny = static_cast<int>(std::ceil(extent.y / g.cell)) + 3;
    g.nz = static_cast<int>(std::ceil(extent.z / g.cell)) + 3;
    g.values.resize(static_cast<std::size_t>(g.nx) * g.ny * g.nz);
    for (int z = 0; z < g.nz; ++z)
        for (int y = 0; y < g.ny; ++y)
            for (int x = 0; x < g.nx; ++x) {
                const std::int64_t i = g.index(x, y, z);
                // Lowering each value by the offset moves the zero level outward by that distance.
                g.values[static_cast<std::size_t>(i)] = field.distance(g.point(i)) - offset;
            }
    return g;
}

class Builder {
public:
    Builder(const ShapeField& field, const Grid& grid) : field_(field), grid_(grid) {}

    void tetrahedron(const std::array<std::int64_t, 4>& v) {
        std::array<std::int64_t, 4> in{}, out{};
        int n_in = 0, n_out = 0;
        for (std::int64_t i : v) (value(i) < 0.0f ? in[n_in++] : out[n_out++]) = i;
        if (n_in == 0 || n_out == 0) return;
        // Faces turn from the inside corners toward the outside ones, so neighbours agree.
        vec3 outward(0.0f);
        for (int k = 0; k < n_out; ++k) outward += grid_.point(out[static_cast<std::size_t>(k)]) / static_cast<float>(n_out);
        for (int k = 0; k < n_in; ++k) outward -= grid_.point(in[static_cast<std::size_t>(k)]) / static_cast<float>(n_in);
        if (n_in == 1 || n_in == 3) {
            const std::int64_t apex = n_in == 1 ? in[0] : out[0];
            const auto& others = n_in == 1 ? out : in;
            triangle(edge(apex, others[0]), edge(apex, others[1]), edge(apex, others[2]), outward);
            return;
        }
        // Two inside, two outside: the cut is a quad.
        const std::uint32_t a = edge(in[0], out[0]), b = edge(in[0], out[1]), c = edge(in[1], out[1]),
                            d = edge(in[1], out[0]);
        triangle(a, b, c, outward);
        triangle(a, c, d, outward);
    }

    // Empties the builder, so it comes after the last tetrahedron.
    SurfaceMesh take() { return std::move(mesh_); }

private:
    float value(std::int64_t i) const { return grid_.values[static_cast<std::size_t>(i)]; }

    std::uint32_t edge(std::int64_t a, std::int64_t b) {
        // Sorted ends give both directions of an edge one key and one interpolation.
        if (a > b) std::swap(a, b);
        // Unique because b is below the grid size N: with N = 1000, edge 3-7 is 3007. It fits 64
        // bits while N is at most 2^32.
        const auto key = static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(grid_.values.size()) +
                         static_cast<std::uint64_t>(b);
        if (const auto found = edges_.find(key); found != edges_.end()) return found->second;
        const float va = value(a), vb = value(b);
        // The ends lie on opposite sides, so va - vb is never 0: -0.02 and 0.06 give t = 0.25.
        const float t = std::clamp(va / (va - vb), 0.0f, 1.0f);
        const vec3 p = glm::mix(grid_.point(a), grid_.point(b), t);
        const auto id = static_cast<std::uint32_t>(mesh_.positions.size());
        mesh_.positions.push_back(p);
        mesh_.normals.push_back(field_.normal(p, grid_.cell * 0.5f));
        edges_.emplace(key, id);
        return id;
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, const vec3& outward) {
        const vec3 pa = mesh_.positions[a], pb = mesh_.positions[b], pc = mesh_.positions[c];
        // Swaps two corners when the face's cross product points inward.
        if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0.0f) std::swap(b, c);
        mesh_.indices.insert(mesh_.indices.end(), {a, b, c});
    }

    const ShapeField& field_;
    const Grid& grid_;
    SurfaceMesh mesh_;
    /// The vertex on each grid edge the surface crosses, by the edge's two grid points.
    std::unordered_map<std::uint64_t, std::uint32_t> edges_;
};

}  // namespace

SurfaceMesh mesh_surface(const ShapeField& field, int resolution, float grow) {
    const Grid grid = sample_grid(field, resolution, grow);
    Builder builder(field, grid);
    // The six paths from corner 0 to corner 7 that step along x, y and z in every order.
    static constexpr std::array<std::array<int, 3>, 6> kOrders{
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    for (int z = 0; z + 1 < grid.nz; ++z)
        for (int y = 0; y + 1 < grid.ny; ++y)
            for (int x = 0; x + 1 < grid.nx; ++x) {
                bool any_in = false, any_out = false;
                for (int c = 0; c < 8; ++c) {
                    // Bits 0, 1 and 2 of c step along x, y and z: corner 5 is x + 1, y, z + 1.
                    const float v = grid.values[static_cast<std::size_t>(grid.index(x + (c & 1), y + ((c >> 1) & 1), z + (c >> 2)))];
                    (v < 0.0f ? any_in : any_out) = true;
                }
                if (!any_in || !any_out) continue;
                for (const auto& order : kOrders) {
                    std::array<int, 3> at{x, y, z};
                    std::array<std::int64_t, 4> tet{};
                    tet[0] = grid.index(at[0], at[1], at[2]);
                    for (int step = 0; step < 3; ++step) {
                        // Order {1, 0, 2} visits offsets (0,0,0), (0,1,0), (1,1,0) and (1,1,1).
                        ++at[static_cast<std::size_t>(order[static_cast<std::size_t>(step)])];
                        tet[static_cast<std::size_t>(step + 1)] = grid.index(at[0], at[1], at[2]);
                    }
                    builder.tetrahedron(tet);
                }
            }
    return builder.take();
}

}  // namespace models
