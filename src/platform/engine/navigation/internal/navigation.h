#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Engine;
class NavAgent;

/// Triangles [first_index, first_index + index_count) of a NavGeometry that close a convex
/// solid (a box, a rock, a tree trunk). Ground inside a solid is never walkable.
struct NavSolid {
    int first_index = 0;
    int index_count = 0;
};

/// World-space triangle soup the navigation mesh is built from, in metres. Front faces have
/// cross(v1 - v0, v2 - v0) pointing out of the shape (up for ground).
struct NavGeometry {
    std::vector<vec3> vertices;
    /// Three indices into `vertices` per triangle.
    std::vector<int> indices;
    std::vector<NavSolid> solids;

    [[nodiscard]] int triangle_count() const { return static_cast<int>(indices.size() / 3); }
    [[nodiscard]] bool empty() const { return indices.empty(); }
};

/// How the navigation mesh is built. Lengths in metres, angles in degrees. The defaults suit
/// human- to dinosaur-sized agents on levels up to about 400 m square.
struct NavBuildSettings {
    /// The mesh keeps this far from walls and obstacles.
    float agent_radius = 0.5f;
    /// Clearance needed under overhangs.
    float agent_height = 2.0f;
    /// Tallest step an agent walks up or down.
    float max_climb = 0.5f;
    /// Steepest walkable slope.
    float max_slope = 45.0f;
    /// Horizontal voxel size; raised automatically (with a warning) for levels too large for
    /// one tile at this size. Solids are cut out by their own outline grown by the agent
    /// radius, so this bounds only how closely the mesh follows the ground's own edges (the
    /// rim of steep or enclosed ground) and the build time, which grows with the cell count.
    float cell_size = 0.6f;
    /// Vertical voxel size.
    float cell_height = 0.1f;
    /// Walkable islands smaller than this (square metres) are dropped (tops of small rocks).
    float min_region_area = 6.0f;
    /// Layers (bit n = layer n) whose static colliders the scene build gathers.
    std::uint32_t layer_mask = 0xffffffffu;
};

/// What a navigation raycast met.
struct NavRaycastHit {
    /// The segment left the mesh (met a wall or obstacle edge) before its end.
    bool hit = false;
    /// Where the walk stopped: the hit point, or the segment's end projected on the mesh.
    vec3 position{0.0f};
    /// Horizontal normal of the edge met; zero without a hit.
    vec3 normal{0.0f};
    /// Metres walked from the start.
    float distance = 0.0f;
};

/// Outcome of a navigation mesh build.
struct NavBuildReport {
    bool built = false;
    int triangles = 0;
    int polygons = 0;
    double milliseconds = 0.0;
    /// What went wrong when `built` is false.
    std::string error;
};

/// The engine's navigation mesh and its crowd of agents (obtain it with
/// `engine.service<Navigation>()`). One mesh at a time, a single tile.
///
/// At every scene load the mesh is rebuilt from the scene's static colliders (non-trigger,
/// no rigid body on the object or its ancestors, not on a NavAgent's object, on
/// `settings().layer_mask`), and agents are placed on it from where their objects stand.
/// Each frame (phase 6) the crowd steps by the scaled delta and every agent's object is moved
/// to its agent. The build log line carries the build time, so it differs between runs.
/// Queries may be called in any frame phase; without a mesh they find nothing. A service
/// first used after a scene has loaded builds that scene's mesh at its first query or frame.
/// The crowd is made for its widest agent; one wider joining, or growing, makes it anew: every
/// agent is placed again where it stands and asks again for its destination. A destination
/// edging along (a chased target) moves the end of a complete path at once, nothing pending,
/// until it has moved 2 m in all since the path was planned or a wall stands in the way; then
/// the path is planned anew.
///
/// Agents far from the frame's focus (`set_focus`: where the player is) steer at a lower rate:
/// beyond 20 m once in two frames, beyond 40 m once in four, the agents taking turns. In
/// between they glide on along the mesh at the velocity of their last turn, and the others
/// still meet them where they are.
class Navigation final : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Navigation;
    explicit Navigation(Engine& engine);
    ~Navigation() override;
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    /// Replaces the mesh with one built from `geometry`, logs the result ("NAV: ...") and
    /// places every enabled agent on the new mesh (each asks again for the destination it
    /// had). On failure the mesh is empty and agents stand still. Any phase but phase 6.
    NavBuildReport build(const NavGeometry& geometry, const NavBuildSettings& settings);
    /// Builds from the scene's static colliders with `settings()`, as a scene load does.
    NavBuildReport build_from_scene();
    /// Drops the mesh; agents stand still until the next build.
    void clear();

    /// Settings used by scene-load builds.
    [[nodiscard]] const NavBuildSettings& settings() const { return settings_; }
    void set_settings(const NavBuildSettings& settings) { settings_ = settings; }

    [[nodiscard]] bool has_mesh() const;
    [[nodiscard]] int polygon_count() const;

    /// Corner points of the shortest walk from `from` to `to`, both snapped to the mesh
    /// (within 2 m sideways, 4 m vertically). Empty when either end is off the mesh. When
    /// `to` cannot be reached the path ends at the closest reachable point.
    [[nodiscard]] std::vector<vec3> find_path(const vec3& from, const vec3& to);
    /// The mesh point nearest `point`, when it lies within `max_distance` metres.
    [[nodiscard]] std::optional<vec3> sample_position(const vec3& point, float max_distance);
    /// Walks the straight line from `from` (snapped to the mesh) toward `to` along the mesh
    /// surface; reports where it is blocked. nullopt when `from` is off the mesh.
    [[nodiscard]] std::optional<NavRaycastHit> raycast(const vec3& from, const vec3& to);

    /// Where the player is, for this frame only: agents far from it steer at a lower rate (see
    /// the class comment). Call it every frame before phase 6; a frame without it steers every
    /// agent every frame.
    void set_focus(const vec3& point);

    /// Agents enabled now (on the mesh or waiting for one).
    [[nodiscard]] std::size_t agent_count() const { return agents_.size(); }

    /// Phase 6: steps the crowd by `delta` scaled seconds (nothing when 0) and moves the
    /// agents' objects.
    void animate(double delta) override;
    /// Rebuilds the mesh from the new scene.
    void scene_loaded(int build_index) override;

private:
    friend class NavAgent;
    struct Impl;

    void add_agent(NavAgent& agent);
    void remove_agent(NavAgent& agent);
    /// Puts the agent into the crowd at the mesh point nearest `position`; false when none.
    bool place_agent(NavAgent& agent, const vec3& position);
    void unplace_agent(NavAgent& agent);
    /// Asks the crowd for a path to the mesh point nearest `target`, or moves the end of the
    /// agent's path there (see the class comment); false when there is no such point.
    bool request_destination(NavAgent& agent, const vec3& target);
    void drop_destination(NavAgent& agent);
    /// Re-places the agent near `position` without a path; false, changing nothing, when
    /// no mesh point is near.
    bool warp_agent(NavAgent& agent, const vec3& position);
    void stop_agent_now(NavAgent& agent);
    [[nodiscard]] vec3 agent_velocity(const NavAgent& agent) const;
    [[nodiscard]] bool agent_path_pending(const NavAgent& agent) const;
    [[nodiscard]] bool agent_has_path(const NavAgent& agent) const;
    [[nodiscard]] bool agent_path_partial(const NavAgent& agent) const;
    [[nodiscard]] float agent_remaining_distance(const NavAgent& agent) const;
    [[nodiscard]] bool agent_on_mesh(const NavAgent& agent) const;

    /// Builds from the scene when this service missed the scene load.
    void ensure_built();
    void place_all_agents();
    /// Recreates the crowd for `capacity` agents and places every agent again (their paths
    /// are asked for anew).
    void recreate_crowd(int capacity);
    /// Retries agents that are not in the crowd; warns once about each that stays off.
    void place_waiting_agents();
    /// Before the crowd step: picks up moved objects and field changes, and sets aside the far
    /// agents whose turn it is not.
    void steer_agents();
    /// The agent's object was moved from elsewhere: places it again there; false when it is
    /// off the mesh now.
    bool replace_if_moved(NavAgent& agent);
    /// After the crowd step: arrival, then the objects follow their agents.
    void follow_agents(float delta);

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    NavBuildSettings settings_;
    std::vector<NavAgent*> agents_;
    vec3 focus_{0.0f};
    /// The frame `focus_` was given for; it holds for that frame only.
    std::uint64_t focus_frame_ = 0;
    bool has_focus_ = false;
    /// Set when this service came to life after a scene had loaded: build at first need.
    bool build_pending_ = false;
};

/// The scene's static, solid colliders as triangles (see Navigation), on `layer_mask`.
/// Every shape but a terrain is recorded as a solid.
[[nodiscard]] NavGeometry gather_static_geometry(Engine& engine, std::uint32_t layer_mask);

/// Registers NavAgent. Safe to call more than once.
void register_navigation_types();

}  // namespace engine
