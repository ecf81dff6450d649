#include "platform/engine/navigation/internal/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/engine/physics/internal/character_mover.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/navigation/internal/nav_agent.h"
#include "platform/engine/physics/internal/rigid_body.h"

namespace engine {

namespace {

/// How far a point may lie from the mesh and still snap to it: sideways, up and down.
constexpr float kSnapExtents[3] = {2.0f, 4.0f, 2.0f};
/// One tile holds up to this many cells per side (vertex coordinates are 16-bit).
constexpr int kMaxGridCells = 2048;
constexpr int kQueryNodes = 4096;
constexpr int kMaxPathPolys = 1024;
constexpr int kMaxStraightPoints = 256;
constexpr int kInitialCrowdCapacity = 32;
constexpr unsigned short kWalkFlag = 1;
/// With a stopping distance of 0 the agent counts as arrived this close.
constexpr float kArrivalTolerance = 0.05f;
/// Agents slower than this (m/s) keep their heading.
constexpr float kTurnMinSpeed = 0.1f;
/// A destination this close to the current one keeps the current path (metres).
constexpr float kSameDestination = 0.01f;
/// A destination moved from the one an agent has a complete path to keeps the path, its end
/// walked over to the new point, when nothing blocks that walk and the ends walked since the
/// path was planned add up to at most this many metres. Each walk may add polygons a plan would
/// cut (a corridor's start is kept short by the crowd, its end is not).
constexpr float kPathEndShift = 2.0f;
/// Polygons in a crowd agent's corridor at most (the crowd's own limit).
constexpr std::size_t kCorridorPolys = 256;
/// The object counts as moved from elsewhere beyond this (metres).
constexpr float kMovedTolerance = 1e-3f;
constexpr float kMinAgentRadius = 0.05f;
/// Largest speed-up used to cancel the crowd's own braking when auto braking is off.
constexpr float kMaxBrakeCancel = 20.0f;
/// An agent looks out for a fellow as fast as itself coming the other way from this many seconds
/// before they would meet (two agents at the default speed then pass well clear).
constexpr float kCompanyLookAhead = 1.0f;
/// The crowd fades separation out over the neighbour range, so the range starts this many times
/// the distance at which two agents touch: room for separation to work in (a hunting pack of
/// raptors keeps about 2 m between them).
constexpr float kSeparationReach = 1.5f;
/// A walking agent straightens its corridor (a mesh ray) once in this many frames, the agents
/// taking turns, so each frame casts the rays of a quarter of the crowd.
constexpr unsigned kShortcutInterval = 4;
/// An agent among company weighs its velocity candidates once in this many frames, the agents
/// taking turns, and holds the velocity it picked in between: its acceleration is spent within
/// its turn, so it changes speed as fast on average as one that weighs every frame.
constexpr unsigned kAvoidanceInterval = 2;
/// The same for an agent whose only company is walls (a forest's cut-out trees and rocks):
/// walls keep still, and the corridor it follows already leads round them.
constexpr unsigned kWallAvoidanceInterval = 4;
/// Agents within this many metres of the focus steer every frame; out to kHalfRateReach once in
/// two frames, beyond it once in four. Far off, a steering choice held a few frames does not
/// show, and the neighbour searches, wall gathering and corner finding they skip are most of
/// what a big pack costs.
constexpr float kFullRateReach = 20.0f;
constexpr float kHalfRateReach = 40.0f;
/// The straightening ray reaches as far as the agent goes in this many seconds at top speed.
constexpr float kShortcutLookAhead = 1.5f;
/// Velocity candidates each agent weighs per frame when steering round its neighbours: 5
/// directions on each of 2 rings around its wish, refined three times (33 in all, against the
/// crowd's built-in 75, which cost a tenth of a frame with ten dinosaurs). Each refinement
/// halves the spacing; with only two the pick near a stop is too coarse to brake smoothly.
constexpr unsigned char kAvoidanceDirections = 5;
constexpr unsigned char kAvoidanceRings = 2;
constexpr unsigned char kAvoidanceRefinements = 3;
/// Rise between neighbouring cells, per metre of cell size, that the voxel stages take for
/// a slope rather than a step (their steepest-neighbour test spans two cells, so slopes up to
/// about 34 degrees stay walkable at any cell size). Steps onto solids are cut out with the
/// solids' footprints at the true max climb, so this loosens nothing at rocks or boxes.
constexpr float kSlopeRisePerCell = 4.0f / 3.0f;
/// How far a simplified mesh edge may stray from the voxel outline, metres.
constexpr float kMaxEdgeError = 0.3f;
/// The height detail is refined until it is this close to the voxel surface, metres.
constexpr float kMaxDetailError = 0.2f;
/// Sides of the polygon standing in for the circle a solid's outline is grown by.
constexpr int kFootprintSides = 16;

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
struct HeightfieldDeleter {
    void operator()(rcHeightfield* h) const { rcFreeHeightField(h); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* h) const { rcFreeCompactHeightfield(h); }
};
struct ContourDeleter {
    void operator()(rcContourSet* c) const { rcFreeContourSet(c); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* m) const { rcFreePolyMesh(m); }
};
struct DetailDeleter {
    void operator()(rcPolyMeshDetail* m) const { rcFreePolyMeshDetail(m); }
};

using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

/// Keeps the build's last error message so the log can say why a stage failed.
class BuildContext final : public rcContext {
public:
    BuildContext() : rcContext(true) {}
    std::string last_error;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR) last_error.assign(msg, static_cast<std::size_t>(std::max(len, 0)));
    }
};

const float* raw(const vec3& v) { return &v.x; }
vec3 to_vec3(const float* f) { return {f[0], f[1], f[2]}; }

std::string format_ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// ---- mesh building --------------------------------------------------------------------

/// Empty when the soup is usable; otherwise what is wrong and where.
std::string geometry_problem(const NavGeometry& g) {
    if (g.indices.size() % 3 != 0)
        return "index count " + std::to_string(g.indices.size()) + " is not a multiple of 3";
    const int nv = static_cast<int>(g.vertices.size());
    for (std::size_t i = 0; i < g.vertices.size(); ++i)
        if (!std::isfinite(g.vertices[i].x) || !std::isfinite(g.vertices[i].y) || !std::isfinite(g.vertices[i].z))
            return "vertex " + std::to_string(i) + " is not finite";
    for (std::size_t i = 0; i < g.indices.size(); ++i)
        if (g.indices[i] < 0 || g.indices[i] >= nv)
            return "triangle " + std::to_string(i / 3) + " uses vertex " + std::to_string(g.indices[i]) + " of " +
                   std::to_string(nv);
    for (std::size_t i = 0; i < g.solids.size(); ++i) {
        const NavSolid& s = g.solids[i];
        if (s.first_index < 0 || s.index_count < 0 || s.first_index % 3 != 0 || s.index_count % 3 != 0 ||
            static_cast<std::size_t>(s.first_index + s.index_count) > g.indices.size())
            return "solid " + std::to_string(i) + " does not cover whole triangles of the geometry";
    }
    return {};
}

/// Walkable where the front face is no steeper than `max_slope`.
std::vector<unsigned char> triangle_areas(const NavGeometry& g, float max_slope) {
    const float min_up = std::cos(glm::radians(max_slope));
    std::vector<unsigned char> areas(static_cast<std::size_t>(g.triangle_count()), RC_NULL_AREA);
    for (std::size_t t = 0; t < areas.size(); ++t) {
        const vec3& a = g.vertices[static_cast<std::size_t>(g.indices[t * 3])];
        const vec3& b = g.vertices[static_cast<std::size_t>(g.indices[t * 3 + 1])];
        const vec3& c = g.vertices[static_cast<std::size_t>(g.indices[t * 3 + 2])];
        const vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        if (len > 1e-12f && n.y / len >= min_up) areas[t] = RC_WALKABLE_AREA;
    }
    return areas;
}

/// The median of the walkable triangles' shortest edges: the spacing at which the ground
/// itself has detail. A triangle is flat, so height samples closer than its own corners
/// only cost time (a terrain's grid, 7.5 m in the level, against 3.6 m samples).
float typical_walkable_edge(const NavGeometry& g, float max_slope) {
    const std::vector<unsigned char> areas = triangle_areas(g, max_slope);
    std::vector<float> shortest;
    for (std::size_t t = 0; t < areas.size(); ++t) {
        if (areas[t] != RC_WALKABLE_AREA) continue;
        const vec3& a = g.vertices[static_cast<std::size_t>(g.indices[t * 3])];
        const vec3& b = g.vertices[static_cast<std::size_t>(g.indices[t * 3 + 1])];
        const vec3& c = g.vertices[static_cast<std::size_t>(g.indices[t * 3 + 2])];
        shortest.push_back(std::min({glm::distance(a, b), glm::distance(b, c), glm::distance(c, a)}));
    }
    if (shortest.empty()) return 0.0f;
    auto middle = shortest.begin() + static_cast<std::ptrdiff_t>(shortest.size() / 2);
    std::nth_element(shortest.begin(), middle, shortest.end());
    return *middle;
}

struct GridConfig {
    rcConfig cfg{};
    /// Set when the cell size had to grow to fit one tile.
    bool cell_size_raised = false;
};

GridConfig make_config(const NavGeometry& g, const NavBuildSettings& s) {
    GridConfig out;
    rcConfig& cfg = out.cfg;
    rcCalcBounds(raw(g.vertices[0]), static_cast<int>(g.vertices.size()), cfg.bmin, cfg.bmax);
    cfg.cs = s.cell_size;
    const float extent = std::max(cfg.bmax[0] - cfg.bmin[0], cfg.bmax[2] - cfg.bmin[2]);
    if (extent / cfg.cs > static_cast<float>(kMaxGridCells)) {
        cfg.cs = extent / static_cast<float>(kMaxGridCells) * 1.001f;
        out.cell_size_raised = true;
    }
    cfg.ch = s.cell_height;
    // A surface is voxelised to the top of its cell, so the mesh floats up to one cell above
    // it. Lowering the grid by just under a cell puts the lowest ground (the usual floor)
    // exactly on its voxel tops.
    cfg.bmin[1] -= cfg.ch * 0.99f;
    cfg.walkableSlopeAngle = s.max_slope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(std::max(s.max_climb, kSlopeRisePerCell * cfg.cs) / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    // Recast measures this in cells.
    cfg.maxSimplificationError = kMaxEdgeError / cfg.cs;
    cfg.minRegionArea = static_cast<int>(s.min_region_area / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(36.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = std::max(cfg.cs * 6.0f, typical_walkable_edge(g, s.max_slope));
    cfg.detailSampleMaxError = kMaxDetailError;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    return out;
}

/// The convex hull (counter-clockwise, in x and z) of `points`; reorders them.
std::vector<vec2> convex_hull(std::vector<vec2>& points) {
    if (points.size() < 3) return points;
    std::sort(points.begin(), points.end(), [](const vec2& a, const vec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    const auto turn = [](const vec2& o, const vec2& a, const vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<vec2> hull(points.size() * 2);
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i - 1]) <= 0.0f) --k;
        hull[k++] = points[i - 1];
    }
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

/// The solid's outline seen from above, grown by `margin` all round, as x, y, z triples.
std::vector<float> grown_footprint(const NavGeometry& g, const NavSolid& s, float margin) {
    std::vector<vec2> corners;
    corners.reserve(static_cast<std::size_t>(s.index_count));
    for (int i = s.first_index; i < s.first_index + s.index_count; ++i) {
        const vec3& p = g.vertices[static_cast<std::size_t>(g.indices[static_cast<std::size_t>(i)])];
        corners.emplace_back(p.x, p.z);
    }
    const std::vector<vec2> outline = convex_hull(corners);
    // Each corner becomes a small polygon round the circle (its corners outside the circle, so
    // its sides do not cut in); the hull of them all is the outline grown.
    const float reach = margin / std::cos(glm::pi<float>() / kFootprintSides);
    std::vector<vec2> grown;
    grown.reserve(outline.size() * kFootprintSides);
    for (const vec2& p : outline)
        for (int k = 0; k < kFootprintSides; ++k) {
            const float a = glm::two_pi<float>() * static_cast<float>(k) / kFootprintSides;
            grown.emplace_back(p.x + reach * std::cos(a), p.y + reach * std::sin(a));
        }
    std::vector<float> out;
    for (const vec2& p : convex_hull(grown)) out.insert(out.end(), {p.x, 0.0f, p.y});
    return out;
}

/// Clears the ground near every solid, where the solid rises more than a step above it:
/// inside the solid (the voxels see only surfaces, so ground enclosed by a rock would stay
/// walkable) and within the agent radius of its sides. Cut from the solid's own outline, the
/// clearance does not depend on the cell size as the voxel erosion's does. Ground more than
/// an agent's height below the solid (under a bridge) and the solid's top stay.
void cut_solid_footprints(const NavGeometry& g, const NavBuildSettings& settings, rcContext& ctx,
                          rcCompactHeightfield& chf) {
    // A cell is cut when its centre is inside, so grow by half a cell's diagonal more.
    const float margin = settings.agent_radius + chf.cs * glm::one_over_root_two<float>();
    for (const NavSolid& s : g.solids) {
        if (s.index_count == 0) continue;
        float low = std::numeric_limits<float>::max();
        float high = std::numeric_limits<float>::lowest();
        for (int i = s.first_index; i < s.first_index + s.index_count; ++i) {
            const float y = g.vertices[static_cast<std::size_t>(g.indices[static_cast<std::size_t>(i)])].y;
            low = std::min(low, y);
            high = std::max(high, y);
        }
        const std::vector<float> outline = grown_footprint(g, s, margin);
        rcMarkConvexPolyArea(&ctx, outline.data(), static_cast<int>(outline.size() / 3),
                             low - settings.agent_height, high - settings.max_climb, RC_NULL_AREA, chf);
    }
}

struct BuiltMesh {
    NavMeshPtr mesh;
    int polygons = 0;
    /// The packed tile the mesh was loaded from, kept so a rebuild of the same geometry can
    /// load it again instead of voxelising.
    std::vector<unsigned char> packed;
};

/// The Recast pipeline up to the polygon meshes; false with `error` set on failure.
bool build_poly_meshes(const NavGeometry& g, const NavBuildSettings& settings, const rcConfig& cfg,
                       BuildContext& ctx, rcPolyMesh& pmesh, rcPolyMeshDetail& dmesh, std::string& error) {
    auto fail = [&](const char* stage) {
        error = std::string(stage) + (ctx.last_error.empty() ? "" : ": " + ctx.last_error);
        return false;
    };
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("cannot allocate the voxel grid");
    const std::vector<unsigned char> areas = triangle_areas(g, cfg.walkableSlopeAngle);
    if (!rcRasterizeTriangles(&ctx, raw(g.vertices[0]), static_cast<int>(g.vertices.size()), g.indices.data(),
                              areas.data(), g.triangle_count(), *solid, cfg.walkableClimb))
        return fail("cannot voxelise the triangles");
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("cannot compact the voxel grid");
    solid.reset();
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("cannot erode the walkable area");
    cut_solid_footprints(g, settings, ctx, *chf);
    // Sweeps rows into regions: a tenth of the cost of flooding a distance field on open
    // ground, and the polygons it gives serve paths and the crowd as well.
    if (!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("cannot build regions");

    std::unique_ptr<rcContourSet, ContourDeleter> contours(rcAllocContourSet());
    if (!contours || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours))
        return fail("cannot trace contours");
    if (!rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, pmesh)) return fail("cannot build polygons");
    if (pmesh.npolys == 0) {
        error = "no walkable surface (is the ground flatter than the slope limit and wider than the agents?)";
        return false;
    }
    if (!rcBuildPolyMeshDetail(&ctx, pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, dmesh))
        return fail("cannot build the height detail");
    return true;
}

/// A Detour mesh over a copy of a packed tile.
NavMeshPtr load_packed(const std::vector<unsigned char>& packed, std::string& error) {
    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(packed.size()), DT_ALLOC_PERM));
    if (!data) {
        error = "out of memory";
        return nullptr;
    }
    std::memcpy(data, packed.data(), packed.size());
    NavMeshPtr mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(data, static_cast<int>(packed.size()), DT_TILE_FREE_DATA))) {
        dtFree(data);
        error = "cannot load the packed mesh";
        return nullptr;
    }
    return mesh;
}

std::vector<unsigned char> pack_detour_mesh(rcPolyMesh& pmesh, const rcPolyMeshDetail& dmesh,
                                            const NavBuildSettings& s, const rcConfig& cfg, std::string& error) {
    for (int i = 0; i < pmesh.npolys; ++i)
        if (pmesh.areas[i] == RC_WALKABLE_AREA) pmesh.flags[i] = kWalkFlag;
    dtNavMeshCreateParams params{};
    params.verts = pmesh.verts;
    params.vertCount = pmesh.nverts;
    params.polys = pmesh.polys;
    params.polyAreas = pmesh.areas;
    params.polyFlags = pmesh.flags;
    params.polyCount = pmesh.npolys;
    params.nvp = pmesh.nvp;
    params.detailMeshes = dmesh.meshes;
    params.detailVerts = dmesh.verts;
    params.detailVertsCount = dmesh.nverts;
    params.detailTris = dmesh.tris;
    params.detailTriCount = dmesh.ntris;
    params.walkableHeight = s.agent_height;
    params.walkableRadius = s.agent_radius;
    params.walkableClimb = s.max_climb;
    rcVcopy(params.bmin, pmesh.bmin);
    rcVcopy(params.bmax, pmesh.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "cannot pack the mesh (" + std::to_string(pmesh.nverts) + " vertices; too many for one tile?)";
        return {};
    }
    std::vector<unsigned char> packed(data, data + size);
    dtFree(data);
    return packed;
}

void warn_if_cell_size_raised(const GridConfig& grid, const NavBuildSettings& s, Log& log) {
    if (grid.cell_size_raised)
        log.warning("NAV: level is too large for one tile at cell size " + format_ms(s.cell_size) +
                    " m; using " + std::to_string(grid.cfg.cs) + " m");
}

BuiltMesh build_mesh(const NavGeometry& g, const NavBuildSettings& s, Log& log, std::string& error) {
    GridConfig grid = make_config(g, s);
    warn_if_cell_size_raised(grid, s, log);
    BuildContext ctx;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!pmesh || !dmesh) {
        error = "out of memory";
        return {};
    }
    if (!build_poly_meshes(g, s, grid.cfg, ctx, *pmesh, *dmesh, error)) return {};
    BuiltMesh out;
    out.packed = pack_detour_mesh(*pmesh, *dmesh, s, grid.cfg, error);
    if (out.packed.empty()) return out;
    out.mesh = load_packed(out.packed, error);
    out.polygons = out.mesh ? pmesh->npolys : 0;
    return out;
}

// A field added to the settings must join the comparison below.
static_assert(sizeof(NavBuildSettings) == 8 * sizeof(float), "NAV: compare every build setting in same_settings");
bool same_settings(const NavBuildSettings& a, const NavBuildSettings& b) {
    return a.agent_radius == b.agent_radius && a.agent_height == b.agent_height && a.max_climb == b.max_climb &&
           a.max_slope == b.max_slope && a.cell_size == b.cell_size && a.cell_height == b.cell_height &&
           a.min_region_area == b.min_region_area && a.layer_mask == b.layer_mask;
}

bool same_geometry(const NavGeometry& a, const NavGeometry& b) {
    return a.vertices == b.vertices && a.indices == b.indices &&
           std::equal(a.solids.begin(), a.solids.end(), b.solids.begin(), b.solids.end(),
                      [](const NavSolid& x, const NavSolid& y) {
                          return x.first_index == y.first_index && x.index_count == y.index_count;
                      });
}

/// A mesh built earlier: reloading a scene gathers the same geometry and, the build being
/// deterministic, would make the very same tile again.
struct CachedMesh {
    NavGeometry geometry;
    NavBuildSettings settings;
    std::vector<unsigned char> packed;
    int polygons = 0;
};

// ---- agents ---------------------------------------------------------------------------

bool target_pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

/// Distance from the agent along its steering corners; `reaches_end` when the last corner is
/// the end of the path.
float corner_distance(const dtCrowdAgent& ag, bool& reaches_end) {
    float sum = 0.0f;
    const float* prev = ag.npos;
    for (int i = 0; i < ag.ncorners; ++i) {
        sum += dtVdist(prev, &ag.cornerVerts[i * 3]);
        prev = &ag.cornerVerts[i * 3];
    }
    reaches_end = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
    return sum;
}

/// The crowd slows an agent within 2 × radius of the path's end; this factor on its top
/// speed cancels that when auto braking is off.
float brake_cancel(const dtCrowdAgent& ag) {
    if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return 1.0f;
    const float slow_radius = ag.params.radius * 2.0f;
    const float d = std::min(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), slow_radius);
    return std::min(slow_radius / std::max(d, 1e-4f), kMaxBrakeCancel);
}

/// How far an agent looks for neighbours and walls, from how it moved at the last step (`last`;
/// none while it joins): past where it would touch the largest agent (kSeparationReach), plus
/// the approach of a fellow as fast coming the other way for kCompanyLookAhead seconds. The
/// crowd steers by the six nearest agents in range, picked from the first 32 its grid yields;
/// once six were found the range stops a radius past the sixth, or in a pack the 32 fill with
/// farther agents, the ones touching are missed and packed agents stand inside each other.
float company_range(float radius, float largest, const dtCrowdAgent* last) {
    const float personal_space = kSeparationReach * (radius + largest);
    if (!last) return personal_space;
    const float range = personal_space + 2.0f * dtVlen(last->vel) * kCompanyLookAhead;
    if (last->nneis < DT_CROWDAGENT_MAX_NEIGHBOURS) return range;
    return std::min(range, std::sqrt(last->neis[last->nneis - 1].dist) + radius);
}

/// How far ahead the corridor is straightened. The crowd casts its ray this whole length and
/// takes the shortcut only when the ray runs clear, so a longer ray costs more and succeeds less
/// often; a slow agent still looks past its own width.
float shortcut_range(float radius, float max_speed) { return std::max(max_speed * kShortcutLookAhead, 2.0f * radius); }

/// The radius the crowd steers the agent with.
float crowd_radius(const NavAgent& a) { return std::max(a.radius, kMinAgentRadius); }

/// The largest crowd radius among `agents`.
float largest_radius(const std::vector<NavAgent*>& agents) {
    float largest = kMinAgentRadius;
    for (const NavAgent* a : agents) largest = std::max(largest, crowd_radius(*a));
    return largest;
}

/// Whether the agent had neighbours or walls within its query range at the last step. With
/// neither, avoidance would sample its velocity candidates only to pick its wish again, so
/// the step skips it; one met now is avoided from the next step on.
bool has_company(const dtCrowdAgent& ag) { return ag.nneis > 0 || ag.boundary.getSegmentCount() > 0; }

/// How many frames apart an agent `distance` metres from the focus takes its steering turns.
unsigned steering_interval(float distance) {
    if (distance <= kFullRateReach) return 1;
    return distance <= kHalfRateReach ? 2 : 4;
}

/// Turns the agent's object about world up toward its horizontal velocity.
void turn_toward(NavAgent& a, const vec3& velocity, float dt) {
    const float speed = std::hypot(velocity.x, velocity.z);
    if (speed < kTurnMinSpeed || a.angular_speed <= 0.0f) return;
    Transform& t = a.transform();
    const vec3 f = t.forward();
    const float current = glm::degrees(std::atan2(f.x, f.z));
    const float target = glm::degrees(std::atan2(velocity.x, velocity.z));
    const float max_step = a.angular_speed * dt;
    const float step = std::clamp(delta_angle(current, target), -max_step, max_step);
    t.set_rotation(glm::angleAxis(glm::radians(step), kUp) * t.rotation());
}

}  // namespace

struct Navigation::Impl {
    // In this order so the crowd (which uses the mesh) is destroyed first.
    NavMeshPtr mesh;
    QueryPtr query;
    CrowdPtr crowd;
    dtQueryFilter filter;
    int polygons = 0;
    int crowd_capacity = 0;
    /// Crowd steps taken; says whose turn it is to straighten its corridor.
    unsigned steps = 0;
    /// The largest agent radius the crowd was made for. Its neighbour grid has cells three times
    /// as wide, and a search yields the first 32 agents in the cells it covers: cells sized for
    /// agents bigger than any present hold so many that a pack's search misses agents in reach.
    float sized_radius = kMinAgentRadius;
    /// The largest agent radius at this step.
    float largest_agent_radius = kMinAgentRadius;
    /// Per crowd slot: metres its path's end has been walked over since the path was planned.
    std::vector<float> end_shifted;
    /// Crowd slots of the agents set aside for this step: off their steering turn, they glide.
    std::vector<int> gliding;
    /// Per crowd slot: set aside this step. Its corners are those of its last turn, perhaps of a
    /// path it has since been given a new one for.
    std::vector<unsigned char> set_aside_now;
    /// A copy of a corridor's polygons while it is loaded again.
    std::vector<dtPolyRef> corridor_scratch = std::vector<dtPolyRef>(kCorridorPolys);
    /// The last few meshes built, newest last (a level scene reloaded per level and retry).
    std::vector<CachedMesh> built;
    static constexpr std::size_t kCachedMeshes = 4;

    [[nodiscard]] const CachedMesh* cached(const NavGeometry& g, const NavBuildSettings& s) const {
        for (const CachedMesh& c : built)
            if (same_settings(c.settings, s) && same_geometry(c.geometry, g)) return &c;
        return nullptr;
    }
    void remember(const NavGeometry& g, const NavBuildSettings& s, std::vector<unsigned char> packed, int count) {
        if (built.size() == kCachedMeshes) built.erase(built.begin());
        built.push_back({g, s, std::move(packed), count});
    }

    /// The polygon nearest `p` within `extents`, and the point on it.
    dtPolyRef nearest(const vec3& p, const float* extents, vec3& on_mesh) const {
        dtPolyRef ref = 0;
        float point[3];
        if (!query || dtStatusFailed(query->findNearestPoly(raw(p), extents, &filter, &ref, point))) return 0;
        if (ref) on_mesh = to_vec3(point);
        return ref;
    }

    /// The agent's crowd parameters for this step at top speed `max_speed`; `last` is the agent as
    /// the last step left it (none while it joins); `interval` is how many frames apart its
    /// steering turns come, this step being one.
    dtCrowdAgentParams params_for(const NavAgent& a, float max_speed, const dtCrowdAgent* last = nullptr,
                                  unsigned interval = 1) const {
        dtCrowdAgentParams p{};
        p.radius = crowd_radius(a);
        p.height = std::max(a.height, 0.01f);
        const float acceleration = std::max(a.acceleration, 0.0f);
        // Its velocity changes only on its turns, so each turn spends the acceleration of them all.
        p.maxAcceleration = acceleration * static_cast<float>(interval);
        p.maxSpeed = std::max(max_speed, 0.0f);
        p.collisionQueryRange = company_range(p.radius, std::max(largest_agent_radius, p.radius), last);
        p.pathOptimizationRange = shortcut_range(p.radius, p.maxSpeed);
        p.separationWeight = 2.0f;
        // Held still, avoidance could only choose to stand, and there is no walk to shorten.
        const bool walking = p.maxSpeed > 0.0f;
        bool avoid = walking && (!last || has_company(*last));
        if (avoid && last) {
            // Out of turn the crowd's own pick (the path's way plus separation) is not taken up:
            // with no acceleration the agent keeps the velocity of its last turn.
            const unsigned every =
                std::max(last->nneis > 0 ? kAvoidanceInterval : kWallAvoidanceInterval, interval);
            avoid = takes_turn(a, every);
            p.maxAcceleration = avoid ? acceleration * static_cast<float>(every) : 0.0f;
        }
        // The intervals are powers of two, so these turns fall on steering turns.
        const bool straighten = walking && last && takes_turn(a, std::max(kShortcutInterval, interval));
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_TOPO |
                        (avoid ? DT_CROWD_OBSTACLE_AVOIDANCE : 0) | (straighten ? DT_CROWD_OPTIMIZE_VIS : 0);
        p.obstacleAvoidanceType = 0;
        p.queryFilterType = 0;
        p.userData = nullptr;
        return p;
    }

    /// Whether it is the agent's turn at work done once in `interval` steps, the agents taking
    /// turns by crowd slot.
    [[nodiscard]] bool takes_turn(const NavAgent& a, unsigned interval) const {
        return (steps + static_cast<unsigned>(a.crowd_index_)) % interval == 0;
    }

    [[nodiscard]] const dtCrowdAgent* agent_of(const NavAgent& a) const {
        return crowd && a.crowd_index_ >= 0 ? crowd->getAgent(a.crowd_index_) : nullptr;
    }

    /// Moves the end of the agent's complete path to `pos` on polygon `ref` by walking the mesh
    /// from the old end; false, with the crowd to plan afresh, when the walk does not get there.
    bool shift_path_end(dtCrowdAgent& ag, dtPolyRef ref, const vec3& pos) {
        dtPathCorridor& corridor = ag.corridor;
        if (ag.targetState != DT_CROWDAGENT_TARGET_VALID || ag.partial || corridor.getPathCount() == 0 ||
            corridor.getLastPoly() != ag.targetRef)
            return false;
        if (!corridor.moveTargetPosition(raw(pos), query.get(), &filter) || corridor.getLastPoly() != ref ||
            dtVdist2DSqr(corridor.getTarget(), raw(pos)) > kArrivalTolerance * kArrivalTolerance)
            return false;
        // The walk keeps the height it started at; the end goes on the surface, where the
        // nearest-point search put it.
        corridor_scratch.assign(corridor.getPath(), corridor.getPath() + corridor.getPathCount());
        corridor.setCorridor(raw(pos), corridor_scratch.data(), static_cast<int>(corridor_scratch.size()));
        ag.targetRef = ref;
        dtVcopy(ag.targetPos, raw(pos));
        return true;
    }

    /// Sets the agent aside for this step: the crowd steps only walking agents, and still
    /// counts this one among the others' neighbours where it stands.
    void set_aside(dtCrowdAgent& ag, int slot) {
        ag.state = DT_CROWDAGENT_STATE_OFFMESH;
        gliding.push_back(slot);
        set_aside_now[static_cast<std::size_t>(slot)] = 1;
    }

    /// Forgets which agents the last step set aside.
    void end_gliding() {
        for (const int slot : gliding) set_aside_now[static_cast<std::size_t>(slot)] = 0;
        gliding.clear();
    }

    /// Moves each agent set aside on along the mesh at its velocity for `dt` seconds and gives
    /// it back to the crowd.
    void glide_set_aside(float dt) {
        for (const int slot : gliding) {
            dtCrowdAgent& ag = *crowd->getEditableAgent(slot);
            ag.state = DT_CROWDAGENT_STATE_WALKING;
            if (dtVlenSqr(ag.vel) == 0.0f) continue;
            float to[3];
            dtVmad(to, ag.npos, ag.vel, dt);
            ag.corridor.movePosition(to, query.get(), &filter);
            dtVcopy(ag.npos, ag.corridor.getPos());
        }
    }

    /// Marks the agent arrived once it is within its stopping distance of the path's end.
    void check_arrival(NavAgent& a, const dtCrowdAgent& ag, float dt) const {
        float threshold = std::max(a.stopping_distance, kArrivalTolerance);
        // Without braking the agent would pass the point before the next frame.
        if (!a.auto_braking) threshold = std::max(threshold, dtVlen(ag.vel) * dt);
        bool reaches_end = false;
        const float along_corners = corner_distance(ag, reaches_end);
        if (along_corners > threshold) return;
        if ((reaches_end ? along_corners : path_length(ag)) <= threshold) a.arrived_ = true;
    }

    /// Straight-path length from the agent to its corridor's target.
    float path_length(const dtCrowdAgent& ag) const {
        float points[kMaxStraightPoints * 3];
        int count = 0;
        const dtPathCorridor& c = ag.corridor;
        if (dtStatusFailed(query->findStraightPath(ag.npos, c.getTarget(), c.getPath(), c.getPathCount(), points,
                                                   nullptr, nullptr, &count, kMaxStraightPoints)) ||
            count == 0)
            return dtVdist(ag.npos, c.getTarget());
        float sum = 0.0f;
        for (int i = 1; i < count; ++i) sum += dtVdist(&points[(i - 1) * 3], &points[i * 3]);
        // A path longer than the buffer: the rest is at least the straight distance.
        if (count == kMaxStraightPoints) sum += dtVdist(&points[(count - 1) * 3], c.getTarget());
        return sum;
    }
};

Navigation::Navigation(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    build_pending_ = engine.scenes().active_index() >= 0;
}

Navigation::~Navigation() {
    for (NavAgent* a : agents_) {
        a->crowd_index_ = -1;
        a->navigation_ = nullptr;
    }
}

bool Navigation::has_mesh() const { return impl_->mesh != nullptr; }
int Navigation::polygon_count() const { return impl_->polygons; }

// ---- building -------------------------------------------------------------------------

NavBuildReport Navigation::build(const NavGeometry& geometry, const NavBuildSettings& settings) {
    assert(settings.cell_size > 0.0f && settings.cell_height > 0.0f && "NAV: cell sizes must be positive");
    assert(settings.agent_height > 0.0f && settings.agent_radius >= 0.0f && "NAV: agent size must be positive");
    build_pending_ = false;
    clear();
    NavBuildReport report;
    report.triangles = geometry.triangle_count();
    if (geometry.empty()) {
        report.error = "no geometry to build a navigation mesh from";
    } else if (std::string problem = geometry_problem(geometry); !problem.empty()) {
        report.error = "bad geometry: " + problem;
    } else {
        const auto start = std::chrono::steady_clock::now();
        BuiltMesh built;
        if (const CachedMesh* c = impl_->cached(geometry, settings)) {
            warn_if_cell_size_raised(make_config(geometry, settings), settings, engine_.log());
            built.mesh = load_packed(c->packed, report.error);
            built.polygons = built.mesh ? c->polygons : 0;
        } else {
            built = build_mesh(geometry, settings, engine_.log(), report.error);
            if (built.mesh) impl_->remember(geometry, settings, std::move(built.packed), built.polygons);
        }
        report.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (built.mesh) {
            impl_->query.reset(dtAllocNavMeshQuery());
            if (!impl_->query || dtStatusFailed(impl_->query->init(built.mesh.get(), kQueryNodes))) {
                impl_->query.reset();
                report.error = "cannot set up mesh queries";
            } else {
                impl_->mesh = std::move(built.mesh);
                impl_->polygons = built.polygons;
                report.built = true;
                report.polygons = built.polygons;
            }
        }
    }
    if (!report.built) {
        clear();
        engine_.log().error("NAV: " + report.error + "; agents will stand still");
        return report;
    }
    engine_.log().info("NAV: built navigation mesh from " + std::to_string(report.triangles) + " triangles: " +
                       std::to_string(report.polygons) + " polygons in " + format_ms(report.milliseconds) + " ms");
    recreate_crowd(std::max(kInitialCrowdCapacity, static_cast<int>(agents_.size())));
    return report;
}

NavBuildReport Navigation::build_from_scene() {
    build_pending_ = false;
    const NavGeometry geometry = gather_static_geometry(engine_, settings_.layer_mask);
    if (geometry.empty() && agents_.empty()) {
        // A menu or loading scene: nothing to walk on and nobody to walk.
        clear();
        engine_.log().info("NAV: no static colliders in this scene; no navigation mesh");
        NavBuildReport report;
        report.error = "no static colliders";
        return report;
    }
    return build(geometry, settings_);
}

void Navigation::clear() {
    for (NavAgent* a : agents_) a->crowd_index_ = -1;
    impl_->crowd.reset();
    impl_->query.reset();
    impl_->mesh.reset();
    impl_->polygons = 0;
    impl_->crowd_capacity = 0;
}

void Navigation::ensure_built() {
    if (build_pending_) build_from_scene();
}

void Navigation::scene_loaded(int /*build_index*/) { build_from_scene(); }

// ---- queries --------------------------------------------------------------------------

std::vector<vec3> Navigation::find_path(const vec3& from, const vec3& to) {
    ensure_built();
    std::vector<vec3> out;
    vec3 start{0.0f};
    vec3 end{0.0f};
    const dtPolyRef start_ref = impl_->nearest(from, kSnapExtents, start);
    const dtPolyRef end_ref = impl_->nearest(to, kSnapExtents, end);
    if (!start_ref || !end_ref) return out;
    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int npolys = 0;
    impl_->query->findPath(start_ref, end_ref, raw(start), raw(end), &impl_->filter, polys.data(), &npolys,
                           kMaxPathPolys);
    if (npolys == 0) return out;
    if (polys[static_cast<std::size_t>(npolys - 1)] != end_ref) {
        float closest[3];
        if (dtStatusSucceed(impl_->query->closestPointOnPoly(polys[static_cast<std::size_t>(npolys - 1)], raw(end),
                                                             closest, nullptr)))
            end = to_vec3(closest);
    }
    std::vector<float> points(kMaxStraightPoints * 3);
    int count = 0;
    impl_->query->findStraightPath(raw(start), raw(end), polys.data(), npolys, points.data(), nullptr, nullptr,
                                   &count, kMaxStraightPoints);
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(to_vec3(&points[static_cast<std::size_t>(i) * 3]));
    return out;
}

std::optional<vec3> Navigation::sample_position(const vec3& point, float max_distance) {
    ensure_built();
    const float extents[3] = {max_distance, max_distance, max_distance};
    vec3 on_mesh{0.0f};
    if (max_distance < 0.0f || !impl_->nearest(point, extents, on_mesh)) return std::nullopt;
    // The nearest polygon is found by its bounds, so its closest point may lie farther out.
    if (glm::distance(point, on_mesh) > max_distance) return std::nullopt;
    return on_mesh;
}

std::optional<NavRaycastHit> Navigation::raycast(const vec3& from, const vec3& to) {
    ensure_built();
    vec3 start{0.0f};
    const dtPolyRef ref = impl_->nearest(from, kSnapExtents, start);
    if (!ref) return std::nullopt;
    float t = 0.0f;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    dtPolyRef path[kMaxPathPolys];
    int npath = 0;
    if (dtStatusFailed(impl_->query->raycast(ref, raw(start), raw(to), &impl_->filter, &t, normal, path, &npath,
                                             kMaxPathPolys)))
        return std::nullopt;
    NavRaycastHit hit;
    hit.hit = t <= 1.0f;
    const float f = hit.hit ? t : 1.0f;
    hit.position = start + (to - start) * f;
    if (npath > 0) {
        float h = 0.0f;
        if (dtStatusSucceed(impl_->query->getPolyHeight(path[npath - 1], raw(hit.position), &h))) hit.position.y = h;
    }
    if (hit.hit) hit.normal = to_vec3(normal);
    hit.distance = glm::length(hit.position - start);
    return hit;
}

// ---- the crowd ------------------------------------------------------------------------

void Navigation::recreate_crowd(int capacity) {
    for (NavAgent* a : agents_) a->crowd_index_ = -1;
    impl_->gliding.clear();
    impl_->set_aside_now.assign(static_cast<std::size_t>(capacity), 0);
    impl_->crowd.reset();
    if (!impl_->mesh) return;
    const float radius = largest_radius(agents_);
    impl_->crowd.reset(dtAllocCrowd());
    if (!impl_->crowd || !impl_->crowd->init(capacity, radius, impl_->mesh.get())) {
        impl_->crowd.reset();
        engine_.log().error("NAV: cannot set up the crowd for " + std::to_string(capacity) + " agents");
        return;
    }
    dtObstacleAvoidanceParams avoidance = *impl_->crowd->getObstacleAvoidanceParams(0);
    avoidance.adaptiveDivs = kAvoidanceDirections;
    avoidance.adaptiveRings = kAvoidanceRings;
    avoidance.adaptiveDepth = kAvoidanceRefinements;
    impl_->crowd->setObstacleAvoidanceParams(0, &avoidance);
    impl_->crowd_capacity = capacity;
    impl_->end_shifted.assign(static_cast<std::size_t>(capacity), 0.0f);
    impl_->sized_radius = radius;
    impl_->largest_agent_radius = radius;
    place_all_agents();
}

void Navigation::place_all_agents() {
    for (NavAgent* a : agents_)
        if (a->crowd_index_ < 0) place_agent(*a, a->transform().position());
}

void Navigation::add_agent(NavAgent& agent) {
    assert(std::find(agents_.begin(), agents_.end(), &agent) == agents_.end() && "NAV: agent added twice");
    agents_.push_back(&agent);
    agent.navigation_ = this;
    agent.crowd_index_ = -1;
    agent.warned_off_mesh_ = false;
    if (impl_->crowd) place_agent(agent, agent.transform().position());
}

void Navigation::remove_agent(NavAgent& agent) {
    unplace_agent(agent);
    agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
    agent.navigation_ = nullptr;
}

bool Navigation::place_agent(NavAgent& agent, const vec3& position) {
    if (!impl_->crowd) return false;
    vec3 on_mesh{0.0f};
    if (!impl_->nearest(position, kSnapExtents, on_mesh)) return false;
    int placed = 0;
    for (const NavAgent* a : agents_) placed += a->crowd_index_ >= 0 ? 1 : 0;
    const bool full = placed >= impl_->crowd_capacity;
    if (full || crowd_radius(agent) > impl_->sized_radius) {
        // Recreating re-places every agent, this one included.
        recreate_crowd(full ? std::max(impl_->crowd_capacity * 2, static_cast<int>(agents_.size()))
                            : impl_->crowd_capacity);
        return agent.crowd_index_ >= 0;
    }
    const dtCrowdAgentParams params = impl_->params_for(agent, agent.is_stopped ? 0.0f : agent.speed);
    const int index = impl_->crowd->addAgent(raw(on_mesh), &params);
    if (index < 0) return false;
    agent.crowd_index_ = index;
    impl_->end_shifted[static_cast<std::size_t>(index)] = 0.0f;
    agent.applied_stopped_ = agent.is_stopped;
    agent.arrived_ = false;
    // The object joins its agent at the next crowd step, not now: during a scene load the
    // mesh may still be the previous scene's, and the rebuild places agents from their objects.
    agent.synced_position_ = agent.transform().position();
    if (agent.has_destination_) request_destination(agent, agent.requested_destination_);
    return true;
}

void Navigation::unplace_agent(NavAgent& agent) {
    if (impl_->crowd && agent.crowd_index_ >= 0) impl_->crowd->removeAgent(agent.crowd_index_);
    agent.crowd_index_ = -1;
}

bool Navigation::request_destination(NavAgent& agent, const vec3& target) {
    if (!impl_->crowd || agent.crowd_index_ < 0) return false;
    vec3 on_mesh{0.0f};
    const dtPolyRef ref = impl_->nearest(target, kSnapExtents, on_mesh);
    if (!ref) return false;
    dtCrowdAgent& ag = *impl_->crowd->getEditableAgent(agent.crowd_index_);
    const float moved = agent.has_destination_ ? glm::distance(on_mesh, agent.destination_)
                                               : std::numeric_limits<float>::infinity();
    // Callers chasing a target ask every frame; the same point keeps the path it has.
    if (moved < kSameDestination && (ag.targetState == DT_CROWDAGENT_TARGET_VALID || target_pending(ag.targetState))) {
        agent.requested_destination_ = target;
        return true;
    }
    // A chased target edging along moves the end of the path with it; planning anew would
    // also drop the agent's gathered walls and queue it behind the crowd's other searches.
    float& shifted = impl_->end_shifted[static_cast<std::size_t>(agent.crowd_index_)];
    if (shifted + moved <= kPathEndShift && impl_->shift_path_end(ag, ref, on_mesh)) {
        shifted += moved;
    } else {
        if (!impl_->crowd->requestMoveTarget(agent.crowd_index_, ref, raw(on_mesh))) return false;
        shifted = 0.0f;
    }
    agent.has_destination_ = true;
    agent.requested_destination_ = target;
    agent.destination_ = on_mesh;
    agent.arrived_ = false;
    return true;
}

void Navigation::drop_destination(NavAgent& agent) {
    agent.has_destination_ = false;
    agent.arrived_ = false;
    if (!impl_->crowd || agent.crowd_index_ < 0) return;
    impl_->crowd->resetMoveTarget(agent.crowd_index_);
}

bool Navigation::warp_agent(NavAgent& agent, const vec3& position) {
    ensure_built();
    vec3 on_mesh{0.0f};
    if (!impl_->crowd || !impl_->nearest(position, kSnapExtents, on_mesh)) return false;
    drop_destination(agent);
    unplace_agent(agent);
    agent.transform().set_position(on_mesh);
    return place_agent(agent, on_mesh);
}

void Navigation::stop_agent_now(NavAgent& agent) {
    agent.applied_stopped_ = true;
    if (!impl_->crowd || agent.crowd_index_ < 0) return;
    dtCrowdAgent* ag = impl_->crowd->getEditableAgent(agent.crowd_index_);
    dtVset(ag->vel, 0.0f, 0.0f, 0.0f);
    dtVset(ag->nvel, 0.0f, 0.0f, 0.0f);
    dtVset(ag->dvel, 0.0f, 0.0f, 0.0f);
    const dtCrowdAgentParams params = impl_->params_for(agent, 0.0f);
    impl_->crowd->updateAgentParameters(agent.crowd_index_, &params);
}

vec3 Navigation::agent_velocity(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    return ag ? to_vec3(ag->vel) : vec3(0.0f);
}

bool Navigation::agent_path_pending(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    return ag && agent.has_destination_ && target_pending(ag->targetState);
}

bool Navigation::agent_has_path(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    return ag && agent.has_destination_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool Navigation::agent_path_partial(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    return agent_has_path(agent) && ag->partial;
}

float Navigation::agent_remaining_distance(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    if (!agent.has_destination_) return std::numeric_limits<float>::infinity();
    if (!ag) return glm::distance(agent.transform().position(), agent.requested_destination_);
    if (target_pending(ag->targetState)) return glm::distance(to_vec3(ag->npos), agent.destination_);
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) return std::numeric_limits<float>::infinity();
    return impl_->path_length(*ag);
}

bool Navigation::agent_on_mesh(const NavAgent& agent) const {
    const dtCrowdAgent* ag = impl_->agent_of(agent);
    return ag && ag->state != DT_CROWDAGENT_STATE_INVALID;
}

// ---- the frame ------------------------------------------------------------------------

void Navigation::animate(double delta) {
    if (delta <= 0.0) return;
    ensure_built();
    if (!impl_->crowd) return;
    const auto dt = static_cast<float>(delta);
    place_waiting_agents();
    steer_agents();
    if (!impl_->crowd) return;  // remaking it for a wider agent failed
    impl_->crowd->update(dt, nullptr);
    impl_->glide_set_aside(dt);
    ++impl_->steps;
    follow_agents(dt);
}

void Navigation::place_waiting_agents() {
    for (std::size_t i = 0; i < agents_.size(); ++i) {
        NavAgent& a = *agents_[i];
        if (a.crowd_index_ >= 0 || place_agent(a, a.transform().position()) || a.warned_off_mesh_) continue;
        a.warned_off_mesh_ = true;
        engine_.log().warning("NAV: agent " + a.game_object().path() +
                              " is not near the navigation mesh; it stands still");
    }
}

void Navigation::set_focus(const vec3& point) {
    focus_ = point;
    focus_frame_ = engine_.time().frame_count();
    has_focus_ = true;
}

bool Navigation::replace_if_moved(NavAgent& agent) {
    if (glm::distance(agent.transform().position(), agent.synced_position_) <= kMovedTolerance) return true;
    // Moved by someone else: start again from there, keeping the destination.
    unplace_agent(agent);
    return place_agent(agent, agent.transform().position());
}

void Navigation::steer_agents() {
    impl_->largest_agent_radius = largest_radius(agents_);
    // An agent grown past what the crowd was made for: make it again (re-placing everyone).
    if (impl_->largest_agent_radius > impl_->sized_radius) recreate_crowd(impl_->crowd_capacity);
    impl_->end_gliding();
    const bool focused = has_focus_ && focus_frame_ == engine_.time().frame_count();
    for (NavAgent* a : agents_) {
        if (a->crowd_index_ < 0 || !replace_if_moved(*a)) continue;
        if (a->is_stopped && !a->applied_stopped_) stop_agent_now(*a);
        a->applied_stopped_ = a->is_stopped;
        dtCrowdAgent& ag = *impl_->crowd->getEditableAgent(a->crowd_index_);
        const unsigned interval = focused ? steering_interval(glm::distance(to_vec3(ag.npos), focus_)) : 1;
        if (interval > 1 && !impl_->takes_turn(*a, interval) && ag.state == DT_CROWDAGENT_STATE_WALKING) {
            impl_->set_aside(ag, a->crowd_index_);
            continue;
        }
        float max_speed = a->speed;
        if (a->is_stopped || a->arrived_) max_speed = 0.0f;
        else if (!a->auto_braking) max_speed *= brake_cancel(ag);
        const dtCrowdAgentParams params = impl_->params_for(*a, max_speed, &ag, interval);
        impl_->crowd->updateAgentParameters(a->crowd_index_, &params);
    }
}

void Navigation::follow_agents(float dt) {
    for (NavAgent* a : agents_) {
        if (a->crowd_index_ < 0) continue;
        const dtCrowdAgent& ag = *impl_->crowd->getAgent(a->crowd_index_);
        // Arrival is judged on steering turns, by corners found this step.
        const bool steered = !impl_->set_aside_now[static_cast<std::size_t>(a->crowd_index_)];
        if (steered && a->has_destination_ && !a->arrived_ && ag.targetState == DT_CROWDAGENT_TARGET_VALID)
            impl_->check_arrival(*a, ag, dt);
        Transform& t = a->transform();
        // An agent standing still leaves its object (and the parts under it) untouched.
        if (const vec3 now = to_vec3(ag.npos); now != a->synced_position_) {
            t.set_position(now);
            a->synced_position_ = t.position();
        }
        turn_toward(*a, to_vec3(ag.vel), dt);
    }
}


// ---- scene geometry -------------------------------------------------------------------

namespace {

/// Static, solid, on the mask, and not belonging to something that moves (a body, a mover, an
/// agent's own hit shapes).
bool is_static_obstacle(const Collider& c, std::uint32_t layer_mask) {
    if (!c.is_active_and_enabled() || c.is_trigger) return false;
    if (dynamic_cast<const CharacterMover*>(&c)) return false;
    const GameObject& o = c.game_object();
    if (!(layer_mask & (1u << static_cast<unsigned>(o.layer())))) return false;
    return !o.get_component_in_parent<RigidBody>() && !o.get_component_in_parent<NavAgent>();
}

}  // namespace

NavGeometry gather_static_geometry(Engine& engine, std::uint32_t layer_mask) {
    NavGeometry g;
    for (const Collider* c : engine.find_objects_of_type<Collider>()) {
        if (!is_static_obstacle(*c, layer_mask)) continue;
        const int first = static_cast<int>(g.indices.size());
        c->append_triangles(g.vertices, g.indices);
        const int count = static_cast<int>(g.indices.size()) - first;
        if (count > 0 && !dynamic_cast<const TerrainCollider*>(c)) g.solids.push_back({first, count});
    }
    return g;
}

}  // namespace engine
