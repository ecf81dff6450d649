#pragma once

// The physics service's private state, shared by its parts (world, bodies, contacts, queries,
// mover support). Only the physics internals include this: it brings in the physics library.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/core/internal/transform.h"
#include "platform/engine/physics/internal/character_mover.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/physics/internal/physics.h"
#include "platform/engine/physics/internal/reserving_solver.h"
#include "platform/engine/physics/internal/rigid_body.h"
#include "platform/engine/physics/internal/shape_overlap.h"
#include "platform/engine/physics/internal/split_broadphase.h"

namespace engine::detail {

// Broad-phase groups. Bit 0 is left to queries: every object's mask has it, so a plain ray
// callback sees everything, and no object is in that group.
inline constexpr int kQueryBit = btBroadphaseProxy::DefaultFilter;
inline constexpr int kGroupStatic = 1 << 6;
inline constexpr int kGroupDynamic = 1 << 7;
inline constexpr int kGroupKinematic = 1 << 8;  // kinematic bodies and movers
inline constexpr int kGroupStaticTrigger = 1 << 9;
inline constexpr int kGroupMovingTrigger = 1 << 10;  // triggers that belong to a rigid body
inline constexpr int kGroupDebris = 1 << 11;         // dynamic bodies marked debris
// Static-static pairs never form; kinematic solids only meet dynamic bodies and triggers;
// debris meets only static solids and triggers.
inline constexpr int kMaskStatic = kQueryBit | kGroupDynamic | kGroupMovingTrigger | kGroupDebris;
inline constexpr int kMaskDynamic = -1 & ~kGroupDebris;
inline constexpr int kMaskKinematic = kQueryBit | kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
inline constexpr int kMaskStaticTrigger =
    kQueryBit | kGroupDynamic | kGroupKinematic | kGroupMovingTrigger | kGroupDebris;
inline constexpr int kMaskMovingTrigger = kQueryBit | kGroupStatic | kGroupDynamic | kGroupKinematic |
                                          kGroupStaticTrigger | kGroupMovingTrigger | kGroupDebris;
inline constexpr int kMaskDebris = kQueryBit | kGroupStatic | kGroupStaticTrigger | kGroupMovingTrigger;
inline constexpr int kTriggerGroups = kGroupStaticTrigger | kGroupMovingTrigger;

// A pair starts touching at this contact distance and stays touching while its manifold keeps
// any point, so resting contacts do not flicker between enter and exit. A trigger pair, which
// has no manifold, stays touching up to the distance at which a manifold drops its points.
inline constexpr float kTouchStart = 0.005f;
inline constexpr float kTriggerTouchKeep = 0.02f;

inline btVector3 bt(const vec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion bt(const quat& q) { return {q.x, q.y, q.z, q.w}; }
inline vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline quat to_quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
inline btTransform bt_pose(const vec3& p, const quat& r) { return btTransform(bt(r), bt(p)); }

/// What a collider's shape was built from; any difference rebuilds it.
struct ShapeKey {
    ColliderShape shape = ColliderShape::Box;
    vec3 center{0.0f};
    vec3 dims{0.0f};
    float radius = 0.0f;
    float height = 0.0f;
    int direction = 0;
    vec3 scale{1.0f};
    bool trigger = false;
    const float* heights = nullptr;
    std::size_t heights_size = 0;
    int resolution = 0;
    std::uint64_t revision = 0;
    friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
};

/// The key of a collider's fields, read as the kind of shape it is, with its object's world
/// scale as given: a sync passes the kind and scale it already has, sparing a virtual call
/// and, when the transform has not moved since, a read of the scale.
inline ShapeKey key_of(const Collider& c, ColliderShape shape, const vec3& scale) {
    ShapeKey k;
    k.shape = shape;
    k.center = c.center;
    k.trigger = c.is_trigger;
    switch (k.shape) {
        case ColliderShape::Box:
            k.dims = static_cast<const BoxCollider&>(c).size;
            k.scale = scale;
            break;
        case ColliderShape::Sphere:
            k.radius = static_cast<const SphereCollider&>(c).radius;
            k.scale = scale;
            break;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            k.radius = cap.radius;
            k.height = cap.height;
            k.direction = cap.direction;
            k.scale = scale;
            break;
        }
        case ColliderShape::Terrain: {
            const auto& t = static_cast<const TerrainCollider&>(c);
            k.dims = t.size;
            k.heights = t.heights.data();
            k.heights_size = t.heights.size();
            k.resolution = t.resolution;
            k.revision = t.revision();
            break;
        }
        case ColliderShape::Mover: {
            const auto& m = static_cast<const CharacterMover&>(c);
            k.radius = m.radius;
            k.height = m.height;
            k.trigger = false;
            break;
        }
    }
    return k;
}

inline ShapeKey key_of(const Collider& c) { return key_of(c, c.shape(), c.transform().lossy_scale()); }

/// Whether `key_of(c, key.shape, scale) == key` for a key that key_of made, without building
/// the key: every step asks it of every collider, and nearly always the answer is yes.
inline bool key_matches(const Collider& c, const ShapeKey& key, const vec3& scale) {
    if (c.center != key.center) return false;
    switch (key.shape) {
        case ColliderShape::Box:
            return c.is_trigger == key.trigger && scale == key.scale && static_cast<const BoxCollider&>(c).size == key.dims;
        case ColliderShape::Sphere:
            return c.is_trigger == key.trigger && scale == key.scale &&
                   static_cast<const SphereCollider&>(c).radius == key.radius;
        case ColliderShape::Capsule: {
            const auto& cap = static_cast<const CapsuleCollider&>(c);
            return c.is_trigger == key.trigger && scale == key.scale && cap.radius == key.radius &&
                   cap.height == key.height && cap.direction == key.direction;
        }
        case ColliderShape::Terrain: {
            const auto& t = static_cast<const TerrainCollider&>(c);
            return c.is_trigger == key.trigger && t.size == key.dims && t.heights.data() == key.heights &&
                   t.heights.size() == key.heights_size && t.resolution == key.resolution &&
                   t.revision() == key.revision;
        }
        case ColliderShape::Mover: {
            const auto& m = static_cast<const CharacterMover&>(c);
            return m.radius == key.radius && m.height == key.height;
        }
    }
    return false;
}

/// The sizes of the library shape a convex collider's key makes. The world's shapes and a
/// query's stand-in for a collider changed since the last step are both built from it.
struct ConvexSize {
    ColliderShape shape = ColliderShape::Box;
    vec3 half{0.0f};        ///< a box's half extents
    float radius = 0.0f;    ///< a sphere's, capsule's or mover's
    float cylinder = 0.0f;  ///< a capsule's or mover's straight part between its caps
    int axis = 1;           ///< a capsule's long axis (0 x, 1 y, 2 z)
};
ConvexSize convex_size(const ShapeKey& k);

/// A box's collision margin lives inside it; keep it from swallowing thin boxes.
inline void keep_margin_inside(btBoxShape& box, const vec3& half) {
    box.setMargin(std::min(box.getMargin(), std::min({half.x, half.y, half.z})));
}

struct Pose {
    vec3 position{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    friend bool operator==(const Pose&, const Pose&) = default;
};

inline Pose world_pose(const Transform& t) { return {t.position(), t.rotation()}; }

/// The body settings last handed to the simulation.
struct BodySettings {
    float mass = 0.0f;
    bool use_gravity = true;
    bool kinematic = false;
    bool freeze_rotation = false;
    bool debris = false;
    friend bool operator==(const BodySettings&, const BodySettings&) = default;
};

inline BodySettings settings_of(const RigidBody& b) {
    return {b.mass, b.use_gravity, b.is_kinematic, b.freeze_rotation, b.debris};
}

inline std::uint64_t ordered_pair(std::uint64_t a, std::uint64_t b) {
    // Serials stay far below 2^32 in any real run; the pair packs into one key.
    return a < b ? (a << 32) | b : (b << 32) | a;
}

// A rig: the kinematic bodies below one object, gathered into one compound object of the world
// (see physics_rigs.cpp). Its members' own entries wait inside it, out of the world.
enum class EntryKind { Static, Trigger, Body, Mover, Rig };

/// What an entry's sync checks of one of its colliders, kept with the transform it reads so
/// the check follows no chain of pointers.
struct ColliderRecord {
    const Transform* transform = nullptr;  // the collider's
    ShapeKey key;                          // the fields (and scale) its shape was built from
    // Transform::world_version when the key and compound pose were read (colliders of bodies).
    std::uint32_t version = 0;
};

/// One object of the simulation: a static collider, a trigger, a mover, or a rigid body
/// with the colliders that make its shape.
struct PhysicsEntry {
    // What every step's sync reads comes first, so an unchanged entry costs few cache lines.
    EntryKind kind = EntryKind::Static;
    bool compound = false;
    bool terrain = false;
    bool in_world = false;
    // A body's entry kept while its object is inactive (in World::parked, out of the world);
    // `settling` after it resumed until a sync dropped the colliders that did not come back;
    // `shape_stale` when a collider left while it was parked.
    bool parked = false;
    bool settling = false;
    bool shape_stale = false;
    // Transform::world_version of `transform` when `pose` was read: an unchanged version is an
    // unmoved transform, whose pose need not be read again.
    std::uint32_t version = 0;
    const Transform* transform = nullptr;  // the body's for a body, else the single collider's
    RigidBody* body = nullptr;  // the body of a Body entry, or the body a trigger rides on
    std::vector<Collider*> colliders;
    std::vector<ColliderRecord> records;  // one per collider, in the same order
    Pose pose;                            // the object's world pose when last synced or written
    std::uint32_t moved_serial = 0;       // World::change_serial when it last moved or changed
    BodySettings settings;
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
    std::unique_ptr<btCollisionShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> child_shapes;  // a body's compound children
    std::vector<Pose> child_poses;  // each compound child's pose relative to the body
    std::vector<float> heights;     // a terrain's samples in metres (the shape reads them)
    float terrain_mid = 0.0f;       // half way between the terrain's lowest and highest point
    int layer = 0;
    std::uint32_t layer_bits = 0;
    std::size_t index = 0;  // in World::entries, or World::parked while parked
    // A single convex collider's world shape as the trigger pass numbered `shape_pass` read it:
    // an entry in many trigger pairs is read once per pass.
    overlap::Convex pass_shape;
    bool pass_shape_known = false;
    std::uint32_t shape_pass = 0;
    vec3 pre_step_velocity{0.0f};

    // A body folded into a rig: the rig, the body's local pose when the rig last read it, and
    // where its colliders start among the rig's children.
    PhysicsEntry* rig = nullptr;
    vec3 rig_local_position{0.0f};
    quat rig_local_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 rig_local_scale{1.0f};
    std::size_t rig_first_child = 0;
    // A rig: its folded bodies' entries (each `index` is its place here), the world scale of
    // its object when its children were placed, and whether a member left or joined since.
    std::vector<std::unique_ptr<PhysicsEntry>> members;
    vec3 rig_scale{1.0f};
    bool rig_stale = false;

    [[nodiscard]] btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

using EntryList = std::vector<std::unique_ptr<PhysicsEntry>>;

/// Takes an entry out of its list (the last one filling its place).
inline std::unique_ptr<PhysicsEntry> take_entry(EntryList& list, PhysicsEntry& e) {
    const std::size_t i = e.index;
    std::unique_ptr<PhysicsEntry> owned = std::move(list[i]);
    if (i + 1 != list.size()) {
        list[i] = std::move(list.back());
        list[i]->index = i;
    }
    list.pop_back();
    return owned;
}

inline void move_entry(EntryList& from, EntryList& to, PhysicsEntry& e) {
    std::unique_ptr<PhysicsEntry> owned = take_entry(from, e);
    e.index = to.size();
    to.push_back(std::move(owned));
}

/// Drops one collider from a body's entry, its record with it.
inline void erase_member(PhysicsEntry& e, const Collider& c) {
    const auto at = std::find(e.colliders.begin(), e.colliders.end(), &c) - e.colliders.begin();
    if (at == static_cast<std::ptrdiff_t>(e.colliders.size())) return;
    e.colliders.erase(e.colliders.begin() + at);
    e.records.erase(e.records.begin() + at);
}

/// Calls `visit` with every collider on the object and its descendants, active or not,
/// without building a list.
template <class Visit>
void for_each_collider_below(GameObject& o, Visit&& visit) {
    for (const auto& comp : o.components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && !c->is_destroyed()) visit(*c);
    for (Transform* child : o.transform().children()) for_each_collider_below(child->game_object(), visit);
}

/// Reads the object's world pose into the entry, with the version it was read at.
inline void remember_pose(PhysicsEntry& e, const Transform& t) {
    e.pose = world_pose(t);
    e.version = t.world_version();
}

inline PhysicsEntry* entry_of(const btCollisionObject* o) {
    return o ? static_cast<PhysicsEntry*>(o->getUserPointer()) : nullptr;
}

// Queries filter on the collision object itself, which the broad phase has just loaded: its
// user index holds the layer bits, its second user index these flags.
inline constexpr int kFlagTrigger = 1;
inline constexpr int kFlagTerrain = 2;
inline constexpr int kFlagCompound = 4;

inline void publish_filter(PhysicsEntry& e) {
    e.object->setUserIndex(static_cast<int>(e.layer_bits));
    e.object->setUserIndex2((e.kind == EntryKind::Trigger ? kFlagTrigger : 0) | (e.terrain ? kFlagTerrain : 0) |
                            (e.compound ? kFlagCompound : 0));
}

inline Collider* collider_at(const PhysicsEntry& e, int child) {
    if (e.colliders.empty()) return nullptr;
    if (e.compound && child >= 0 && child < static_cast<int>(e.colliders.size())) return e.colliders[child];
    return e.colliders.front();
}

/// Builds contact manifolds for solid pairs only: whether a trigger overlaps something is a
/// yes or no that the trigger pass decides itself, without contact points.
class SolidPairDispatcher final : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if ((a->getUserIndex2() | b->getUserIndex2()) & kFlagTrigger) return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

/// Whether a trigger touch of the collider reaches any component: those of its object and of
/// its body's object hear it (see deliver_to).
inline bool hears_triggers(const PhysicsEntry& e, const Collider& c) {
    std::uint8_t hooks = c.game_object().component_hooks();
    // A rig's colliders hear through their own bodies.
    const RigidBody* body = e.kind == EntryKind::Rig ? c.attached_rigid_body() : e.body;
    if (body) hooks |= body->game_object().component_hooks();
    return (hooks & kTriggerHooks) != 0;
}

/// Pairs across the broad phase's trees: a dynamic body meets kinematic solids (they push it)
/// and triggers, anything else (debris too) only where one side hears trigger touches.
class CrossSeeker final : public SplitBroadphase::Seeker {
public:
    explicit CrossSeeker(const Engine& engine) : engine_(engine) {}
    [[nodiscard]] bool seeks_across(const btBroadphaseProxy& proxy) const override {
        const PhysicsEntry* e = entry_of(static_cast<const btCollisionObject*>(proxy.m_clientObject));
        if (!e || proxy.m_collisionFilterGroup == kGroupDynamic) return true;
        return std::any_of(e->colliders.begin(), e->colliders.end(),
                           [e](const Collider* c) { return hears_triggers(*e, *c); });
    }
    /// Whether an object hears depends only on the hooks of its components (and its body's),
    /// and an object changing its colliders or body comes into the broad phase anew.
    [[nodiscard]] std::uint64_t answers_serial() const override { return engine_.trigger_listeners_serial(); }

private:
    const Engine& engine_;
};

/// Keeps pairs that can report nothing (a body's own parts, one object's colliders, ignored
/// layers and pairs) out of the pair cache altogether: they are refused once, when their
/// bounds first meet, instead of at every step.
class PairFilter final : public btOverlapFilterCallback {
public:
    explicit PairFilter(const Physics::World& world) : world_(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

private:
    const Physics::World& world_;
};

/// A sorted set of collider pair keys: lookups by binary search, and inserts that reuse the
/// storage once it has grown, so ignoring a pair in play allocates nothing.
class KeySet {
public:
    /// False when the key was there already.
    bool insert(std::uint64_t key) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it != keys_.end() && *it == key) return false;
        keys_.insert(it, key);
        return true;
    }
    void erase(std::uint64_t key) {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it != keys_.end() && *it == key) keys_.erase(it);
    }
    [[nodiscard]] bool contains(std::uint64_t key) const { return std::binary_search(keys_.begin(), keys_.end(), key); }
    /// Whether any pair holds the serial (a scan of them all).
    [[nodiscard]] bool involves(std::uint64_t serial) const {
        return std::any_of(keys_.begin(), keys_.end(),
                           [serial](std::uint64_t k) { return (k >> 32) == serial || (k & 0xffffffffu) == serial; });
    }
    [[nodiscard]] bool empty() const { return keys_.empty(); }
    template <typename Pred>
    void erase_if(Pred pred) {
        std::erase_if(keys_, pred);
    }

private:
    std::vector<std::uint64_t> keys_;
};

/// Room for the contact pairs of a big hunt: a thousand dinosaurs among the ragdolls of those
/// that fell hold over ten thousand pairs, and every pair beyond the pools' room would be a
/// heap call of its own (the library's defaults hold 4096). The pools cost about 16 MiB a world.
inline btDefaultCollisionConstructionInfo collision_pools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 16384;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 16384;
    return info;
}

/// World pose of a single-collider entry's object.
[[nodiscard]] btTransform single_pose(const Collider& c, const PhysicsEntry& e);
/// A compound child's pose relative to its body's object.
[[nodiscard]] Pose child_pose(const Collider& c, const Transform& body);
/// The nearest registered rigid body at or above the collider's object; terrains and movers
/// never join one.
[[nodiscard]] RigidBody* find_body(const Collider& c);

}  // namespace engine::detail

namespace engine {

struct Physics::World {
    using PhysicsEntry = detail::PhysicsEntry;

    explicit World(Engine& engine) : engine(engine) { layer_collides.fill(0xffffffffu); }

    Engine& engine;
    btDefaultCollisionConfiguration config{detail::collision_pools()};
    detail::SolidPairDispatcher dispatcher{&config};
    detail::PairFilter pair_filter{*this};
    detail::CrossSeeker seeker{engine};
    // Static objects pair with none of their own either, but the shared tree already keeps
    // unmoving objects in a set of their own.
    SplitBroadphase broadphase{{detail::kGroupKinematic, detail::kGroupStaticTrigger}, seeker};
    detail::ReservingSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsEntry>> entries;
    /// Entries of bodies whose objects are inactive, kept for their next activation.
    std::vector<std::unique_ptr<PhysicsEntry>> parked;
    /// The terrains among them, which sphere casts sweep apart.
    std::vector<PhysicsEntry*> terrains;
    /// Bit b of layer_collides[a]: layers a and b collide.
    std::array<std::uint32_t, 32> layer_collides{};
    /// Collider serial pairs that do not collide.
    detail::KeySet ignored;
    std::vector<Collider*> fresh_colliders;
    std::vector<RigidBody*> fresh_bodies;

    struct Touch {
        std::uint64_t key = 0;
        Collider* a = nullptr;
        Collider* b = nullptr;
        bool trigger = false;
        // Contact data for collision enter, from a's side.
        vec3 point{0.0f};
        vec3 normal{0.0f};  // from b toward a
        vec3 velocity_a{0.0f};
        vec3 velocity_b{0.0f};
        // Place among the step's manifolds: the tie-break that keeps the first of equal keys.
        std::uint32_t order = 0;
    };
    std::vector<Touch> touching;  // sorted by key
    std::vector<Touch> current;   // scratch of the step
    enum class EventType { TriggerEnter, TriggerExit, CollisionEnter };
    struct Event {
        EventType type;
        Touch touch;
    };
    std::vector<Event> events;
    // The list being delivered lends its storage back here, so steady steps allocate nothing.
    std::vector<Event> spare_events;
    std::vector<Component*> spare_targets;
    std::vector<std::pair<int, PhysicsEntry*>> write_order;
    std::vector<btCollisionObject*> mover_crowd;  // scratch of mover_depenetrate
    std::vector<PhysicsEntry*> query_fresh;       // scratch of the queries: the fresh entries
    std::uint32_t trigger_passes = 0;
    std::vector<Collider*> resync;
    /// Rigs by the transform of the object whose kinematic bodies they gather.
    std::unordered_map<const Transform*, PhysicsEntry*> rigs;
    /// Kinematic bodies that may fold into a rig at the next sync.
    std::vector<RigidBody*> fold_candidates;
    /// Rigs left without members, destroyed at the next sync (never in the middle of one).
    std::vector<PhysicsEntry*> empty_rigs;

    [[nodiscard]] bool pair_allowed(const PhysicsEntry& a, const PhysicsEntry& b) const {
        if (!(layer_collides[a.layer] & (1u << b.layer))) return false;
        if (a.body && a.body == b.body) return false;  // a body's triggers and its own shape
        if (rig_holds(a, b.body) || rig_holds(b, a.body)) return false;
        // Colliders of one object (a mover and a trigger on the player) leave each other be.
        if (a.colliders.size() == 1 && b.colliders.size() == 1 &&
            &a.colliders[0]->game_object() == &b.colliders[0]->game_object())
            return false;
        if (ignored.empty()) return true;
        for (const Collider* ca : a.colliders)
            for (const Collider* cb : b.colliders)
                if (!ignored.contains(detail::ordered_pair(ca->serial(), cb->serial()))) return true;
        return a.colliders.empty() || b.colliders.empty();
    }

    /// Whether `rig` is a rig that holds the body.
    [[nodiscard]] static bool rig_holds(const PhysicsEntry& rig, const RigidBody* body) {
        return body && rig.kind == detail::EntryKind::Rig &&
               std::any_of(rig.members.begin(), rig.members.end(), [body](const auto& m) { return m->body == body; });
    }

    [[nodiscard]] bool was_touching(std::uint64_t key) const {
        auto it = std::lower_bound(touching.begin(), touching.end(), key,
                                   [](const Touch& t, std::uint64_t k) { return t.key < k; });
        return it != touching.end() && it->key == key;
    }

    void add(PhysicsEntry& e, int group, int mask) {
        if (auto* rb = e.rigid()) dynamics.addRigidBody(rb, group, mask);
        else dynamics.addCollisionObject(e.object.get(), group, mask);
        e.in_world = true;
        structure_serial = ++change_serial;
    }
    void remove(PhysicsEntry& e) {
        if (!e.in_world) return;
        dynamics.removeCollisionObject(e.object.get());
        e.in_world = false;
        structure_serial = ++change_serial;
    }

    /// Counts every change a mover's surroundings can show: an object moving or changing
    /// (stamped on its entry) and objects or pair rules coming and going (structure_serial).
    std::uint32_t change_serial = 0;
    std::uint32_t structure_serial = 0;
    void stamp(PhysicsEntry& e) { e.moved_serial = ++change_serial; }

    /// Wakes the dynamic bodies whose bounds meet an object's, so nothing sleeps in mid-air
    /// after what held it moved or went away.
    void wake_around(const btCollisionObject& o) {
        struct Waker final : btBroadphaseAabbCallback {
            bool process(const btBroadphaseProxy* proxy) override {
                if (auto* rb = btRigidBody::upcast(static_cast<btCollisionObject*>(proxy->m_clientObject)))
                    if (!rb->isStaticOrKinematicObject()) rb->activate();
                return true;
            }
        } waker;
        btVector3 lo, hi;
        o.getCollisionShape()->getAabb(o.getWorldTransform(), lo, hi);
        broadphase.aabbTest(lo, hi, waker);
    }

    /// Registers an object again so the pair filter judges each of its pairs afresh.
    /// Drops the cached pair of two entries that may no longer pair, waking both; what stays
    /// allowed is left alone. No proxy is made anew, so nothing is allocated.
    void forget_refused_pair(PhysicsEntry& a, PhysicsEntry& b) {
        if (&a == &b || !a.in_world || !b.in_world || pair_allowed(a, b)) return;
        broadphase.getOverlappingPairCache()->removeOverlappingPair(a.object->getBroadphaseHandle(),
                                                                    b.object->getBroadphaseHandle(), &dispatcher);
        for (PhysicsEntry* e : {&a, &b})
            if (auto* rb = e->rigid()) rb->activate();
        structure_serial = ++change_serial;
    }

    void refilter(PhysicsEntry& e) {
        if (!e.in_world) return;
        const btBroadphaseProxy& proxy = *e.object->getBroadphaseHandle();
        const int group = proxy.m_collisionFilterGroup, mask = proxy.m_collisionFilterMask;
        remove(e);
        add(e, group, mask);
        if (auto* rb = e.rigid()) rb->activate();
        wake_around(*e.object);
    }
};

inline bool detail::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const PhysicsEntry* a = entry_of(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const PhysicsEntry* b = entry_of(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return !a || !b || world_.pair_allowed(*a, *b);
}

}  // namespace engine
