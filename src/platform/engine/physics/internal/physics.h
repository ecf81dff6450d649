#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/physics/internal/collision.h"
#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/physics/internal/rigid_body.h"

namespace engine {

class Engine;
class Collider;
class RigidBody;
class CharacterMover;
struct Bounds;

namespace detail {
struct PhysicsEntry;
}  // namespace detail

/// Whether a query reports trigger colliders.
enum class QueryTriggers { Ignore, Collide };

/// Layer mask with every layer's bit set.
inline constexpr std::uint32_t kAllLayers = 0xffffffffu;
/// Queries reach at most this far (metres); longer or infinite distances are cut to it.
inline constexpr float kMaxQueryDistance = 10000.0f;

/// The engine's physics world: colliders, rigid bodies and movers register with it, it steps
/// the simulation once per fixed step (frame phase 3) and then delivers trigger and collision
/// callbacks to the components of both objects involved. Obtain it with
/// `engine.service<Physics>()`.
///
/// Queries may be called in any frame phase; they see colliders as of the last fixed step
/// (or `sync_transforms`), plus colliders added since where they are now. A query changes
/// nothing in the simulation. Layer masks have one bit per layer (bit n = layer n).
class Physics final : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Physics;
    explicit Physics(Engine& engine);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    /// m/s²; default (0, -9.81, 0).
    [[nodiscard]] vec3 gravity() const;
    void set_gravity(const vec3& gravity);

    /// Closest hit along a ray. `direction` need not be unit length but must not be zero.
    [[nodiscard]] std::optional<RaycastHit> raycast(const vec3& origin, const vec3& direction,
                                                    float max_distance = std::numeric_limits<float>::infinity(),
                                                    std::uint32_t layer_mask = kAllLayers,
                                                    QueryTriggers triggers = QueryTriggers::Ignore);
    /// Every hit along a ray, in the order the broad phase finds them (not sorted by distance).
    [[nodiscard]] std::vector<RaycastHit> raycast_all(const vec3& origin, const vec3& direction,
                                                      float max_distance = std::numeric_limits<float>::infinity(),
                                                      std::uint32_t layer_mask = kAllLayers,
                                                      QueryTriggers triggers = QueryTriggers::Ignore);
    /// As above into a caller-owned vector, which is cleared first (no allocation once it has
    /// grown). Returns the number of hits.
    std::size_t raycast_all(std::vector<RaycastHit>& hits, const vec3& origin, const vec3& direction,
                            float max_distance = std::numeric_limits<float>::infinity(),
                            std::uint32_t layer_mask = kAllLayers,
                            QueryTriggers triggers = QueryTriggers::Ignore);
    /// Closest collider met by a sphere of `radius` swept along the ray; the hit's distance is
    /// how far the centre travelled, its point where the sphere touched. Colliders that already
    /// overlap the sphere at `origin` are not reported.
    [[nodiscard]] std::optional<RaycastHit> sphere_cast(const vec3& origin, float radius, const vec3& direction,
                                                        float max_distance = std::numeric_limits<float>::infinity(),
                                                        std::uint32_t layer_mask = kAllLayers,
                                                        QueryTriggers triggers = QueryTriggers::Ignore);
    /// Closest hit on the segment from `from` to `to`.
    [[nodiscard]] std::optional<RaycastHit> linecast(const vec3& from, const vec3& to,
                                                     std::uint32_t layer_mask = kAllLayers,
                                                     QueryTriggers triggers = QueryTriggers::Ignore);
    /// Colliders touching or inside the sphere, each once, in broad-phase order.
    [[nodiscard]] std::vector<Collider*> overlap_sphere(const vec3& center, float radius,
                                                        std::uint32_t layer_mask = kAllLayers,
                                                        QueryTriggers triggers = QueryTriggers::Ignore);
    /// As above, into `out` (cleared first), so a caller asking every frame reuses its buffer.
    void overlap_sphere(const vec3& center, float radius, std::vector<Collider*>& out,
                        std::uint32_t layer_mask = kAllLayers, QueryTriggers triggers = QueryTriggers::Ignore);

    /// Stops (or resumes) contacts and trigger reports between two colliders; takes effect at
    /// the next fixed step. When a collider is part of a body with several colliders, the two
    /// bodies stop colliding only once every collider pair between them is ignored. Forgotten
    /// when either collider is disabled.
    void ignore_collision(Collider& a, Collider& b, bool ignore = true);
    [[nodiscard]] bool is_ignoring_collision(const Collider& a, const Collider& b) const;
    /// Stops (or resumes) contacts and trigger reports between two layers (0..31). Queries
    /// are not affected: they use their own mask.
    void ignore_layer_collision(int layer_a, int layer_b, bool ignore = true);
    [[nodiscard]] bool is_ignoring_layer_collision(int layer_a, int layer_b) const;

    /// Pushes every collider's current transform and fields to the world now, as the start of
    /// each fixed step does (after teleporting objects and querying in the same frame).
    void sync_transforms();

    /// Frame phase 3: syncs the world, steps it by exactly `fixed_delta` seconds, writes the
    /// bodies' poses to their transforms, then delivers the step's callbacks to the enabled
    /// components of both objects (and of a body's object when the collider sits below it):
    /// on_trigger_enter once per entry, on_trigger_exit when the overlap ends, and
    /// on_collision_enter when two solid colliders start touching. Rigid bodies and movers
    /// report against everything; two static colliders never meet. A collider that is disabled
    /// or destroyed leaves without exit calls. Hooks may destroy objects (deferred as usual);
    /// exceptions they throw are logged.
    void fixed_step(double fixed_delta) override;

    /// For benchmarks only: the underlying dynamics world, a `btDiscreteDynamicsWorld*`.
    [[nodiscard]] void* native_world_for_benchmark();

    /// The simulation's state; opaque outside the physics internals.
    struct World;

private:
    friend class Collider;
    friend class RigidBody;
    friend class CharacterMover;
    using Entry = detail::PhysicsEntry;
    struct SweepResult {
        float distance = 0.0f;
        vec3 point{0.0f};
        vec3 normal{0.0f};
    };

    [[nodiscard]] static RigidBody* body_of(const Collider& collider);
    void add_collider(Collider& collider);
    void remove_collider(Collider& collider, bool disabling);
    void add_body(RigidBody& body);
    void remove_body(RigidBody& body);
    /// A body whose object goes inactive leaves the world but keeps its entry, library body
    /// and shape for its next activation, so a pooled body comes and goes without the heap.
    void park_body(RigidBody& body);
    void resume_body(RigidBody& body);
    /// A parked body destroyed (or its physics gone): frees the entry it kept.
    void release_parked(RigidBody& body);
    /// A collider of a body that is parked, or about to be, waits in the body's entry.
    [[nodiscard]] bool sleep_collider(Collider& collider);
    /// A waiting collider enabled again: back in its entry when that is still its body's.
    [[nodiscard]] bool wake_collider(Collider& collider);
    /// A waiting collider destroyed, or no longer its body's: the entry drops it.
    void drop_waiting_collider(Collider& collider);
    /// After a resume: drops the colliders that did not come back with their body.
    void settle_members(Entry& entry);
    /// A collider leaves for good (disabled): its touches, ignores and fresh mark go.
    void forget_collider(Collider& collider);
    void destroy_entry(Entry& entry);
    /// Rebuilds a body's shape from its colliders, then its settings.
    void rebuild_body(Entry& entry);
    /// After a body's colliders changed: rebuilds it now, or when it resumes if parked.
    void reshape(Entry& entry);
    /// Takes the colliders at or below the body's object registered elsewhere into its entry.
    void adopt_colliders_below(RigidBody& body);
    void apply_body_settings(Entry& entry);

    /// A moved body is active, and a step refreshes the bounds of active objects first:
    /// before a step its bounds are left to it.
    enum class BoundsUpdate { Now, ByStep };
    void sync_single(Entry& entry);
    void sync_body(Entry& entry, BoundsUpdate bounds);
    /// After a body's colliders moved: re-reads their poses relative to the body.
    void sync_compound_children(Entry& entry);
    void sync_all(BoundsUpdate bounds);
    /// Re-registers the colliders whose fields changed shape during a sync.
    void resync_changed();
    /// Before a mover's move: re-reads colliders and bodies registered since the last full sync.
    void sync_fresh();
    /// The entries registered since the last full sync, in the order of the world's entries:
    /// queries test them apart where their components are now, changing nothing.
    [[nodiscard]] const std::vector<Entry*>& fresh_entries();
    void prepare_bodies(double dt);
    void write_back();
    void collect_contacts();
    /// Touches of the pairs with a trigger, decided by exact overlap tests on the pair cache.
    void collect_trigger_touches();
    void deliver_events();

    /// Rigs (physics_rigs.cpp): the kinematic bodies below one object move as one compound
    /// object of the world while they stay kinematic.
    void fold_pending();
    [[nodiscard]] const Transform* rig_parent(const Entry& body) const;
    void fold(Entry& body, const Transform& parent);
    /// When a rig that keeps members rebuilds after one left: at once, or (within its own sync,
    /// which then rebuilds it) once all that leave have left.
    enum class RigRebuild { Now, Later };
    /// Takes a folded body's entry out of its rig, back among the entries but not yet in the
    /// world, at its body's pose and with the rig's velocity there.
    void unfold(Entry& body, RigRebuild rebuild = RigRebuild::Now);
    /// Unfolds and puts the body in the world on its own.
    void unfold_and_place(Entry& body, RigRebuild rebuild);
    void rebuild_rig(Entry& rig);
    void sync_rig(Entry& rig, BoundsUpdate bounds);
    [[nodiscard]] bool stays_in_rig(const Entry& body, const Entry& rig) const;
    /// Every rig's bodies go back to the world on their own (the collision rules changed).
    void dissolve_rigs();
    /// The entry of the world that holds the collider: its own, or its body's rig.
    [[nodiscard]] static Entry* placed_entry(const Collider& collider);

    [[nodiscard]] vec3 body_velocity(const RigidBody& body) const;
    void set_body_velocity(RigidBody& body, const vec3& velocity);
    [[nodiscard]] vec3 body_angular_velocity(const RigidBody& body) const;
    void set_body_angular_velocity(RigidBody& body, const vec3& velocity);
    void body_force(RigidBody& body, const vec3& force, ForceMode mode, const vec3* world_point);
    void body_torque(RigidBody& body, const vec3& torque, ForceMode mode);
    [[nodiscard]] bool body_sleeping(const RigidBody& body) const;
    void body_wake(RigidBody& body);

    /// Mover support: a capsule sweep from the capsule centre (solid colliders only, and only
    /// surfaces it moves into); pushing the centre out until it is at least half a skin clear
    /// of everything; placing the capsule.
    [[nodiscard]] bool mover_sweep(const CharacterMover& mover, const vec3& from, const vec3& motion,
                                   SweepResult& hit);
    void mover_depenetrate(const CharacterMover& mover, vec3& center);
    /// A ray for the mover (its filter): the normal of the solid surface below `from`.
    [[nodiscard]] bool mover_probe(const CharacterMover& mover, const vec3& from, float length, vec3& normal);
    void mover_place(CharacterMover& mover, const vec3& center);
    /// A clock of the changes a mover can meet.
    [[nodiscard]] std::uint32_t mover_change_serial() const;
    /// What the mover collides with in `region`: how many objects, and whether any of them
    /// moved or changed, or any object or collision rule came or went, after the clock read
    /// `since` (after sync_fresh). One that left the region shows in the count.
    struct MoverSurroundings {
        int count = 0;
        bool changed = false;
    };
    [[nodiscard]] MoverSurroundings mover_surroundings(const CharacterMover& mover, const Bounds& region,
                                                       std::uint32_t since);

    Engine& engine_;
    std::unique_ptr<World> world_;
};

/// Registers every physics component type: Collider, BoxCollider, SphereCollider,
/// CapsuleCollider, TerrainCollider, RigidBody, CharacterMover. Safe to call more than once.
void register_physics_types();

}  // namespace engine
