#include "platform/engine/physics/internal/physics.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "platform/engine/physics/internal/character_mover.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/core/internal/engine.h"
#include "platform/engine/core/internal/game_object.h"
#include "platform/engine/core/internal/log.h"
#include "platform/engine/physics/internal/rigid_body.h"
#include "platform/engine/physics/internal/shape_overlap.h"
#include "platform/engine/physics/internal/split_broadphase.h"
#include "platform/engine/physics/internal/terrain_sweep.h"
#include "platform/engine/core/internal/transform.h"
#include "platform/engine/core/internal/type_registry.h"

namespace engine {

namespace {

// Broad-phase groups. Bit 0 is left to queries: every object's mask has it, so a plain ray
// callback sees everything, and no object is in that group.
constexpr int kQueryBit = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = 1 << 6;
constexpr int kGroupDynamic = 1 << 7;
constexpr int kGroupKinematic = 1 << 8;  // kinematic bodies and movers
constexpr int kGroupStaticTrigger = 1 << 9;
constexpr int kGroupMovingTrigger = 1 << 10;  // triggers that belong to a rigid body
// Static-static pairs never form; kinematic solids only meet dynamic bodies and triggers.
constexpr int kMaskStatic = kQueryBit | kGroupDynamic | kGroupMovingTrigger;
constexpr int kMaskDynamic = -1;
constexpr int kMaskKinematic = kQueryBit | kGroupDynamic | kGroupStaticTrigger | kGroupMovingTrigger;
constexpr int kMaskStaticTrigger = kQueryBit | kGroupDynamic | kGroupKinematic | kGroupMovingTrigger;
constexpr int kMaskMovingTrigger =
    kQueryBit | kGroupStatic | kGroupDynamic | kGroupKinematic | kGroupStaticTrigger | kGroupMovingTrigger;

// A pair starts touching at this contact distance and stays touching while its manifold keeps
// any point, so resting contacts do not flicker between enter and exit. A trigger pair, which
// has no manifold, stays touching up to the distance at which a manifold drops its points.
constexpr float kTouchStart = 0.005f;
constexpr float kTriggerTouchKeep = 0.02f;
constexpr float kMinScale = 1e-4f;
// Length of the pieces a sphere cast sweeps terrains in (m).
constexpr float kTerrainSweepPiece = 5.0f;

btVector3 bt(const vec3& v) { return {v.x, v.y, v.z}; }
btQuaternion bt(const quat& q) { return {q.x, q.y, q.z, q.w}; }
vec3 to_vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
quat to_quat(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }
btTransform bt_pose(const vec3& p, const quat& r) { return btTransform(bt(r), bt(p)); }

float max_abs(float a, float b) { return std::max(std::abs(a), std::abs(b)); }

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
ShapeKey key_of(const Collider& c, ColliderShape shape, const vec3& scale) {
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

ShapeKey key_of(const Collider& c) { return key_of(c, c.shape(), c.transform().lossy_scale()); }

struct Pose {
    vec3 position{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    friend bool operator==(const Pose&, const Pose&) = default;
};

Pose world_pose(const Transform& t) { return {t.position(), t.rotation()}; }

/// The body settings last handed to the simulation.
struct BodySettings {
    float mass = 0.0f;
    bool use_gravity = true;
    bool kinematic = false;
    bool freeze_rotation = false;
    friend bool operator==(const BodySettings&, const BodySettings&) = default;
};

BodySettings settings_of(const RigidBody& b) {
    return {b.mass, b.use_gravity, b.is_kinematic, b.freeze_rotation};
}

std::uint64_t ordered_pair(std::uint64_t a, std::uint64_t b) {
    // Serials stay far below 2^32 in any real run; the pair packs into one key.
    return a < b ? (a << 32) | b : (b << 32) | a;
}

}  // namespace

enum class EntryKind { Static, Trigger, Body, Mover };

namespace detail {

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
    std::size_t index = 0;  // in World::entries
    // A single convex collider's world shape as the trigger pass numbered `shape_pass` read it:
    // an entry in many trigger pairs is read once per pass.
    overlap::Convex pass_shape;
    bool pass_shape_known = false;
    std::uint32_t shape_pass = 0;
    vec3 pre_step_velocity{0.0f};

    [[nodiscard]] btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

}  // namespace detail

using detail::ColliderRecord;
using detail::PhysicsEntry;

namespace {

/// Reads the object's world pose into the entry, with the version it was read at.
void remember_pose(PhysicsEntry& e, const Transform& t) {
    e.pose = world_pose(t);
    e.version = t.world_version();
}

PhysicsEntry* entry_of(const btCollisionObject* o) {
    return o ? static_cast<PhysicsEntry*>(o->getUserPointer()) : nullptr;
}

// Queries filter on the collision object itself, which the broad phase has just loaded: its
// user index holds the layer bits, its second user index these flags.
constexpr int kFlagTrigger = 1;
constexpr int kFlagTerrain = 2;
constexpr int kFlagCompound = 4;

void publish_filter(PhysicsEntry& e) {
    e.object->setUserIndex(static_cast<int>(e.layer_bits));
    e.object->setUserIndex2((e.kind == EntryKind::Trigger ? kFlagTrigger : 0) | (e.terrain ? kFlagTerrain : 0) |
                            (e.compound ? kFlagCompound : 0));
}

Collider* collider_at(const PhysicsEntry& e, int child) {
    if (e.colliders.empty()) return nullptr;
    if (e.compound && child >= 0 && child < static_cast<int>(e.colliders.size())) return e.colliders[child];
    return e.colliders.front();
}

}  // namespace

// ---- the world ---------------------------------------------------------------------------

namespace {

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
bool hears_triggers(const PhysicsEntry& e, const Collider& c) {
    std::uint8_t hooks = c.game_object().component_hooks();
    if (e.body) hooks |= e.body->game_object().component_hooks();
    return (hooks & kTriggerHooks) != 0;
}

/// Pairs across the broad phase's trees: a dynamic body meets kinematic solids (they push it)
/// and triggers, anything else only where one side hears trigger touches.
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

}  // namespace

struct Physics::World {
    explicit World(Engine& engine) : engine(engine) { layer_collides.fill(0xffffffffu); }

    Engine& engine;
    btDefaultCollisionConfiguration config;
    SolidPairDispatcher dispatcher{&config};
    PairFilter pair_filter{*this};
    CrossSeeker seeker{engine};
    // Static objects pair with none of their own either, but the shared tree already keeps
    // unmoving objects in a set of their own.
    SplitBroadphase broadphase{{kGroupKinematic, kGroupStaticTrigger}, seeker};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<PhysicsEntry>> entries;
    /// The terrains among them, which sphere casts sweep apart.
    std::vector<PhysicsEntry*> terrains;
    /// Bit b of layer_collides[a]: layers a and b collide.
    std::array<std::uint32_t, 32> layer_collides{};
    /// Collider serial pairs that do not collide.
    std::unordered_set<std::uint64_t> ignored;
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
    std::uint32_t trigger_passes = 0;
    std::vector<Collider*> resync;

    [[nodiscard]] bool pair_allowed(const PhysicsEntry& a, const PhysicsEntry& b) const {
        if (!(layer_collides[a.layer] & (1u << b.layer))) return false;
        if (a.body && a.body == b.body) return false;  // a body's triggers and its own shape
        // Colliders of one object (a mover and a trigger on the player) leave each other be.
        if (a.colliders.size() == 1 && b.colliders.size() == 1 &&
            &a.colliders[0]->game_object() == &b.colliders[0]->game_object())
            return false;
        if (ignored.empty()) return true;
        for (const Collider* ca : a.colliders)
            for (const Collider* cb : b.colliders)
                if (!ignored.contains(ordered_pair(ca->serial(), cb->serial()))) return true;
        return a.colliders.empty() || b.colliders.empty();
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

namespace {

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const PhysicsEntry* a = entry_of(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const PhysicsEntry* b = entry_of(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return !a || !b || world_.pair_allowed(*a, *b);
}

/// Which objects a sweep looks at; terrains are swept apart, see sphere_cast.
enum class TerrainScope { All, Skip, Only };

/// What a query accepts: a layer mask and whether triggers count.
struct QueryFilter {
    std::uint32_t mask = kAllLayers;
    QueryTriggers triggers = QueryTriggers::Ignore;
    TerrainScope terrain = TerrainScope::All;

    [[nodiscard]] bool accepts(const btBroadphaseProxy* proxy) const {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!(static_cast<std::uint32_t>(o->getUserIndex()) & mask)) return false;
        const int flags = o->getUserIndex2();
        if (triggers == QueryTriggers::Ignore && (flags & kFlagTrigger)) return false;
        return terrain == TerrainScope::All || (terrain == TerrainScope::Only) == ((flags & kFlagTerrain) != 0);
    }
    /// A body's child collider may sit on another layer than the body's other colliders.
    [[nodiscard]] bool accepts_child(const btCollisionObject* o, int child) const {
        if (!(o->getUserIndex2() & kFlagCompound)) return true;
        const Collider* c = collider_at(*entry_of(o), child);
        return c && accepts_part(*c);
    }
    [[nodiscard]] bool accepts_part(const Collider& c) const { return (mask & (1u << c.game_object().layer())) != 0; }
};

int child_index(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

struct ClosestRay final : btCollisionWorld::ClosestRayResultCallback {
    ClosestRay(const btVector3& from, const btVector3& to, QueryFilter f)
        : ClosestRayResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.accepts(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const int c = child_index(r.m_localShapeInfo);
        if (!filter.accepts_child(r.m_collisionObject, c)) return m_closestHitFraction;
        child = c;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
    QueryFilter filter;
    int child = -1;
};

struct ClosestSweep : btCollisionWorld::ClosestConvexResultCallback {
    ClosestSweep(const btVector3& from, const btVector3& to, QueryFilter f)
        : ClosestConvexResultCallback(from, to), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.accepts(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const int c = child_index(r.m_localShapeInfo);
        if (!filter.accepts_child(r.m_hitCollisionObject, c)) return m_closestHitFraction;
        child = c;
        return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
    }
    QueryFilter filter;
    int child = -1;
};

}  // namespace

// ---- shapes ------------------------------------------------------------------------------

namespace {

vec3 safe_scale(const vec3& s) { return glm::max(glm::abs(s), vec3(kMinScale)); }

std::unique_ptr<btCollisionShape> make_convex(const Collider& c, const ShapeKey& k) {
    const vec3 scale = safe_scale(k.scale);
    switch (k.shape) {
        case ColliderShape::Box: {
            const vec3 half = glm::max(glm::abs(k.dims) * scale * 0.5f, vec3(1e-4f));
            auto box = std::make_unique<btBoxShape>(bt(half));
            // The margin lives inside the box; keep it from swallowing thin boxes.
            box->setMargin(std::min(box->getMargin(), std::min({half.x, half.y, half.z})));
            return box;
        }
        case ColliderShape::Sphere:
            return std::make_unique<btSphereShape>(std::max(std::abs(k.radius) * std::max({scale.x, scale.y, scale.z}), 1e-4f));
        case ColliderShape::Capsule: {
            const int d = std::clamp(k.direction, 0, 2);
            const float r = std::max(std::abs(k.radius) * max_abs(scale[(d + 1) % 3], scale[(d + 2) % 3]), 1e-4f);
            const float cylinder = std::max(0.0f, std::abs(k.height) * scale[d] - 2.0f * r);
            if (d == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
            if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
        case ColliderShape::Mover: {
            const float r = std::max(std::abs(k.radius), 1e-3f);
            return std::make_unique<btCapsuleShape>(r, std::max(0.0f, std::abs(k.height) - 2.0f * r));
        }
        case ColliderShape::Terrain: break;
    }
    (void)c;
    return nullptr;
}

std::unique_ptr<btCollisionShape> make_terrain(const TerrainCollider& t, PhysicsEntry& e, Log& log) {
    for (const std::string& problem : t.problems())
        log.error("PHYSICS: TerrainCollider on " + t.game_object().path() + ": " + problem);
    const int n = t.effective_resolution();
    e.heights.resize(static_cast<std::size_t>(n) * n);
    const float range = std::max(t.size.y, 0.0f);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) e.heights[static_cast<std::size_t>(z) * n + x] = t.sample(x, z) * range;
    const auto [lo, hi] = std::minmax_element(e.heights.begin(), e.heights.end());
    e.terrain_mid = (*lo + *hi) * 0.5f;
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, static_cast<const float*>(e.heights.data()),
                                                             btScalar(*lo), btScalar(*hi), 1, false);
    const float sx = std::max(t.size.x, 1e-3f) / (n - 1), sz = std::max(t.size.z, 1e-3f) / (n - 1);
    shape->setLocalScaling(btVector3(sx, 1.0f, sz));
    if (n > 16) shape->buildAccelerator();
    return shape;
}

/// World pose of a single-collider entry's object.
btTransform single_pose(const Collider& c, const PhysicsEntry& e) {
    switch (c.shape()) {
        case ColliderShape::Terrain: {
            const auto& t = static_cast<const TerrainCollider&>(c);
            const vec3 corner = t.origin();
            const vec3 mid = corner + vec3(std::max(t.size.x, 1e-3f) * 0.5f, e.terrain_mid, std::max(t.size.z, 1e-3f) * 0.5f);
            return bt_pose(mid, quat(1.0f, 0.0f, 0.0f, 0.0f));
        }
        case ColliderShape::Mover:
            return bt_pose(c.transform().position() + c.center, quat(1.0f, 0.0f, 0.0f, 0.0f));
        default: {
            const Transform& t = c.transform();
            const quat r = t.rotation();
            return bt_pose(t.position() + r * (c.center * t.lossy_scale()), r);
        }
    }
}

/// A compound child's pose relative to its body's object.
Pose child_pose(const Collider& c, const Transform& body) {
    const quat inv = glm::inverse(body.rotation());
    const Transform& t = c.transform();
    const quat r = t.rotation();
    const vec3 world = t.position() + r * (c.center * t.lossy_scale());
    return {inv * (world - body.position()), glm::normalize(inv * r)};
}

int depth_of(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

}  // namespace

// ---- service -------------------------------------------------------------------------------

Physics::Physics(Engine& engine) : engine_(engine), world_(std::make_unique<World>(engine)) {
    world_->broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&world_->pair_filter);
    world_->dynamics.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Static objects' bounds are refreshed when they move, not every step.
    world_->dynamics.setForceUpdateAllAabbs(false);
}

Physics::~Physics() {
    // The engine has destroyed every object by now, so every component has unregistered.
    for (auto& e : world_->entries) world_->remove(*e);
}

vec3 Physics::gravity() const { return to_vec(world_->dynamics.getGravity()); }

void Physics::set_gravity(const vec3& gravity) {
    world_->dynamics.setGravity(bt(gravity));
    for (auto& e : world_->entries)
        if (auto* rb = e->rigid(); rb && e->settings.use_gravity) {
            rb->setGravity(bt(gravity));
            rb->activate();
        }
}

void* Physics::native_world_for_benchmark() { return &world_->dynamics; }

RigidBody* Physics::body_of(const Collider& collider) { return collider.entry_ ? collider.entry_->body : nullptr; }

// ---- registration --------------------------------------------------------------------------

namespace {

/// The nearest registered rigid body at or above the collider's object; terrains and movers
/// never join one.
RigidBody* find_body(const Collider& c) {
    if (c.shape() == ColliderShape::Terrain || c.shape() == ColliderShape::Mover) return nullptr;
    for (const GameObject* o = &c.game_object(); o; o = o->parent_object())
        for (const auto& comp : o->components())
            if (auto* b = dynamic_cast<RigidBody*>(comp.get()); b && b->is_registered()) return b;
    return nullptr;
}

std::unique_ptr<PhysicsEntry> new_entry(EntryKind kind, int layer) {
    auto e = std::make_unique<PhysicsEntry>();
    e->kind = kind;
    e->layer = std::clamp(layer, 0, 31);
    return e;
}

}  // namespace

void Physics::add_collider(Collider& c) {
    assert(!c.entry_ && "collider registered twice");
    c.physics_ = this;
    World& w = *world_;
    if (!c.fresh_) {
        c.fresh_ = true;
        w.fresh_colliders.push_back(&c);
    }
    RigidBody* body = find_body(c);
    if (body && !c.is_trigger) {
        PhysicsEntry& e = *body->entry_;
        e.colliders.push_back(&c);
        e.records.push_back({&c.transform(), key_of(c)});
        c.entry_ = &e;
        rebuild_body(e);
        return;
    }
    const EntryKind kind = c.shape() == ColliderShape::Mover ? EntryKind::Mover
                           : c.is_trigger                    ? EntryKind::Trigger
                                                             : EntryKind::Static;
    auto owned = new_entry(kind, c.game_object().layer());
    PhysicsEntry& e = *owned;
    e.colliders = {&c};
    e.records = {{&c.transform(), key_of(c)}};
    e.transform = &c.transform();
    e.body = kind == EntryKind::Trigger ? body : nullptr;
    e.layer_bits = 1u << e.layer;
    e.terrain = c.shape() == ColliderShape::Terrain;
    e.shape = e.terrain ? make_terrain(static_cast<const TerrainCollider&>(c), e, engine_.log())
                        : make_convex(c, e.records.front().key);
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    e.object->setUserPointer(&e);
    e.object->setWorldTransform(single_pose(c, e));
    e.object->setInterpolationWorldTransform(e.object->getWorldTransform());
    remember_pose(e, c.transform());
    int group = kGroupStatic, mask = kMaskStatic;
    switch (kind) {
        case EntryKind::Static:
            e.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            break;
        case EntryKind::Trigger:
            if (e.body) {
                e.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
                group = kGroupMovingTrigger;
                mask = kMaskMovingTrigger;
            } else {
                e.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
                group = kGroupStaticTrigger;
                mask = kMaskStaticTrigger;
            }
            break;
        case EntryKind::Mover:
            e.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            group = kGroupKinematic;
            mask = kMaskKinematic;
            break;
        case EntryKind::Body: break;
    }
    // Static objects sleep so resting bodies next to them can sleep too; moving ones never do.
    e.object->forceActivationState(kind == EntryKind::Static || (kind == EntryKind::Trigger && !e.body)
                                       ? ISLAND_SLEEPING
                                       : DISABLE_DEACTIVATION);
    publish_filter(e);
    e.index = w.entries.size();
    w.entries.push_back(std::move(owned));
    w.add(e, group, mask);
    if (e.terrain) w.terrains.push_back(&e);
    c.entry_ = &e;
    if (kind == EntryKind::Static) w.wake_around(*e.object);
}

void Physics::remove_collider(Collider& c, bool disabling) {
    World& w = *world_;
    if (disabling) forget_collider(c);
    PhysicsEntry* e = c.entry_;
    if (!e) return;
    c.entry_ = nullptr;
    if (e->kind == EntryKind::Body) {
        const auto at = std::find(e->colliders.begin(), e->colliders.end(), &c) - e->colliders.begin();
        e->colliders.erase(e->colliders.begin() + at);
        e->records.erase(e->records.begin() + at);
        rebuild_body(*e);
        return;
    }
    if (e->kind == EntryKind::Static) w.wake_around(*e->object);
    destroy_entry(*e);
}

void Physics::forget_collider(Collider& c) {
    World& w = *world_;
    if (c.fresh_) {
        c.fresh_ = false;
        std::erase(w.fresh_colliders, &c);
    }
    std::erase_if(w.touching, [&c](const World::Touch& t) { return t.a == &c || t.b == &c; });
    if (!w.ignored.empty()) {
        const std::uint64_t s = c.serial();
        std::erase_if(w.ignored, [s](std::uint64_t key) { return (key >> 32) == s || (key & 0xffffffffu) == s; });
    }
}

void Physics::destroy_entry(PhysicsEntry& e) {
    World& w = *world_;
    w.remove(e);
    if (e.terrain) std::erase(w.terrains, &e);
    const std::size_t i = e.index;
    if (i + 1 != w.entries.size()) {
        std::swap(w.entries[i], w.entries.back());
        w.entries[i]->index = i;
    }
    w.entries.pop_back();
}

void Physics::add_body(RigidBody& b) {
    assert(!b.entry_ && "rigid body registered twice");
    World& w = *world_;
    b.physics_ = this;
    auto owned = new_entry(EntryKind::Body, b.game_object().layer());
    PhysicsEntry& e = *owned;
    e.body = &b;
    e.transform = &b.transform();
    e.settings = settings_of(b);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    e.object = std::make_unique<btRigidBody>(info);
    e.object->setUserPointer(&e);
    e.index = w.entries.size();
    w.entries.push_back(std::move(owned));
    b.entry_ = &e;
    w.fresh_bodies.push_back(&b);
    remember_pose(e, b.transform());
    e.rigid()->setWorldTransform(bt_pose(e.pose.position, e.pose.rotation));
    e.rigid()->setInterpolationWorldTransform(e.rigid()->getWorldTransform());
    // Colliders below that were static (or on an outer body) now belong to this body.
    for (Collider* c : b.game_object().get_components_in_children<Collider>(true))
        if (c->entry_ && c->entry_ != &e && find_body(*c) == &b) {
            remove_collider(*c, false);
            add_collider(*c);
        }
    rebuild_body(e);
    if (!b.is_kinematic) {
        e.rigid()->setLinearVelocity(bt(b.pending_velocity_));
        e.rigid()->setAngularVelocity(bt(b.pending_angular_velocity_));
    }
}

void Physics::remove_body(RigidBody& b) {
    World& w = *world_;
    PhysicsEntry* e = b.entry_;
    if (!e) return;
    b.pending_velocity_ = to_vec(e->rigid()->getLinearVelocity());
    b.pending_angular_velocity_ = to_vec(e->rigid()->getAngularVelocity());
    std::erase(w.fresh_bodies, &b);
    b.entry_ = nullptr;
    // Its colliders, and triggers riding on it, go to an outer body or become static, unless
    // they are being destroyed with it.
    std::vector<Collider*> movers = e->colliders;
    for (Collider* c : b.game_object().get_components_in_children<Collider>(true))
        if (c->entry_ && c->entry_->kind == EntryKind::Trigger && c->entry_->body == &b) movers.push_back(c);
    for (Collider* c : e->colliders) c->entry_ = nullptr;
    e->colliders.clear();
    w.wake_around(*e->object);
    destroy_entry(*e);
    for (Collider* c : movers) {
        if (c->entry_) remove_collider(*c, false);
        if (!c->is_destroyed()) add_collider(*c);
    }
}

void Physics::rebuild_body(PhysicsEntry& e) {
    World& w = *world_;
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    w.remove(e);
    std::vector<std::unique_ptr<btCollisionShape>> children;
    e.child_poses.clear();
    e.layer_bits = 0;
    const bool direct = e.colliders.size() == 1 && &e.colliders[0]->game_object() == &b.game_object() &&
                        e.colliders[0]->center == vec3(0.0f);
    for (std::size_t i = 0; i < e.colliders.size(); ++i) {
        e.records[i].key = key_of(*e.colliders[i]);
        e.records[i].version = e.records[i].transform->world_version();
    }
    std::unique_ptr<btCollisionShape> shape;
    if (e.colliders.empty()) {
        shape = std::make_unique<btEmptyShape>();
    } else if (direct) {
        shape = make_convex(*e.colliders[0], e.records[0].key);
    } else {
        auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(e.colliders.size()));
        for (std::size_t i = 0; i < e.colliders.size(); ++i) {
            const Pose p = child_pose(*e.colliders[i], b.transform());
            e.child_poses.push_back(p);
            children.push_back(make_convex(*e.colliders[i], e.records[i].key));
            compound->addChildShape(bt_pose(p.position, p.rotation), children.back().get());
        }
        shape = std::move(compound);
    }
    for (const Collider* c : e.colliders) e.layer_bits |= 1u << c->game_object().layer();
    e.compound = !e.colliders.empty() && !direct;
    publish_filter(e);
    rb.setCollisionShape(shape.get());
    // Only now that the body points at the new shapes may the old ones go.
    e.shape = std::move(shape);
    e.child_shapes = std::move(children);
    apply_body_settings(e);
}

void Physics::apply_body_settings(PhysicsEntry& e) {
    World& w = *world_;
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    w.remove(e);
    e.settings = settings_of(b);
    const bool kinematic = b.is_kinematic;
    if (kinematic) {
        // Zero mass marks a body static; the kinematic flag must win.
        rb.setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
        rb.setCollisionFlags((rb.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                             ~btCollisionObject::CF_STATIC_OBJECT);
        rb.setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
        rb.setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
        rb.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        const float mass = b.mass > 0.0f ? b.mass : 1.0f;
        if (!(b.mass > 0.0f))
            engine_.log().error("PHYSICS: RigidBody on " + b.game_object().path() + ": mass " + std::to_string(b.mass) +
                                " is not positive, using 1");
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (e.colliders.empty()) inertia = btVector3(0.1f, 0.1f, 0.1f) * mass;
        else e.shape->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        rb.setCollisionFlags(rb.getCollisionFlags() &
                             ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
        rb.forceActivationState(ACTIVE_TAG);
        rb.setDeactivationTime(0.0f);
    }
    rb.setAngularFactor(b.freeze_rotation ? 0.0f : 1.0f);
    rb.setDamping(0.0f, 0.0f);  // drag is applied per step, see fixed_step
    rb.setFlags(b.use_gravity ? rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY : rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.updateInertiaTensor();
    const int group = kinematic ? kGroupKinematic : kGroupDynamic;
    const int mask = e.colliders.empty() ? 0 : kinematic ? kMaskKinematic : kMaskDynamic;
    w.add(e, group, mask);
    // addRigidBody sets world gravity unless the body opts out; set its own gravity after it.
    rb.setGravity(b.use_gravity && !kinematic ? w.dynamics.getGravity() : btVector3(0.0f, 0.0f, 0.0f));
}

// ---- body access -------------------------------------------------------------------------

vec3 Physics::body_velocity(const RigidBody& b) const { return to_vec(b.entry_->rigid()->getLinearVelocity()); }

void Physics::set_body_velocity(RigidBody& b, const vec3& v) {
    btRigidBody& rb = *b.entry_->rigid();
    if (rb.isKinematicObject()) return;
    rb.setLinearVelocity(bt(v));
    rb.activate();
}

vec3 Physics::body_angular_velocity(const RigidBody& b) const {
    return to_vec(b.entry_->rigid()->getAngularVelocity());
}

void Physics::set_body_angular_velocity(RigidBody& b, const vec3& v) {
    btRigidBody& rb = *b.entry_->rigid();
    if (rb.isKinematicObject()) return;
    rb.setAngularVelocity(bt(v));
    rb.activate();
}

void Physics::body_force(RigidBody& b, const vec3& force, ForceMode mode, const vec3* world_point) {
    btRigidBody& rb = *b.entry_->rigid();
    if (rb.isKinematicObject() || rb.getInvMass() == 0.0f) return;
    const float mass = 1.0f / rb.getInvMass();
    const bool scaled = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
    const btVector3 f = bt(scaled ? force * mass : force);
    const bool instant = mode == ForceMode::Impulse || mode == ForceMode::VelocityChange;
    if (world_point) {
        const btVector3 rel = bt(*world_point) - rb.getCenterOfMassPosition();
        if (instant) rb.applyImpulse(f, rel);
        else rb.applyForce(f, rel);
    } else {
        if (instant) rb.applyCentralImpulse(f);
        else rb.applyCentralForce(f);
    }
    rb.activate();
}

void Physics::body_torque(RigidBody& b, const vec3& torque, ForceMode mode) {
    btRigidBody& rb = *b.entry_->rigid();
    if (rb.isKinematicObject() || rb.getInvMass() == 0.0f) return;
    btVector3 t = bt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // Scale by the inertia about the torque's axis, so the angular change is as asked.
        const btVector3 inv = rb.getInvInertiaTensorWorld() * t;
        const float inv_len = inv.length(), len = t.length();
        if (inv_len > 0.0f) t *= len / inv_len;
    }
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) rb.applyTorqueImpulse(t);
    else rb.applyTorque(t);
    rb.activate();
}

bool Physics::body_sleeping(const RigidBody& b) const {
    return b.entry_->rigid()->getActivationState() == ISLAND_SLEEPING;
}

void Physics::body_wake(RigidBody& b) { b.entry_->rigid()->activate(true); }

// ---- syncing -------------------------------------------------------------------------------

void Physics::sync_single(PhysicsEntry& e) {
    World& w = *world_;
    Collider& c = *e.colliders.front();
    const Transform& t = *e.transform;
    const ShapeKey& key = e.records.front().key;
    const bool moved = t.world_version() != e.version;
    if (key_of(c, key.shape, moved ? t.lossy_scale() : key.scale) != key) {
        w.resync.push_back(&c);
        return;
    }
    if (!moved) return;
    const Pose before = e.pose;
    remember_pose(e, t);
    if (e.pose == before) return;
    w.stamp(e);
    const bool solid = e.kind == EntryKind::Static;
    if (solid) w.wake_around(*e.object);
    e.object->setWorldTransform(single_pose(c, e));
    e.object->setInterpolationWorldTransform(e.object->getWorldTransform());
    w.dynamics.updateSingleAabb(e.object.get());
    if (solid) w.wake_around(*e.object);
}

void Physics::sync_body(PhysicsEntry& e, BoundsUpdate bounds) {
    World& w = *world_;
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    bool any_collider_moved = false;
    for (std::size_t i = 0; i < e.colliders.size(); ++i) {
        const ColliderRecord& r = e.records[i];
        const bool moved = r.transform->world_version() != r.version;
        any_collider_moved = any_collider_moved || moved;
        if (key_of(*e.colliders[i], r.key.shape, moved ? r.transform->lossy_scale() : r.key.scale) != r.key) {
            w.resync.push_back(e.colliders[i]);
            return;
        }
    }
    if (settings_of(b) != e.settings) apply_body_settings(e);
    if (any_collider_moved) sync_compound_children(e);
    const Transform& t = *e.transform;
    if (t.world_version() == e.version) return;
    const Pose before = e.pose;
    remember_pose(e, t);
    if (e.pose == before) return;
    w.stamp(e);
    const btTransform target = bt_pose(e.pose.position, e.pose.rotation);
    rb.setWorldTransform(target);
    // A kinematic body keeps its previous pose as the interpolation one: the step derives the
    // velocity it pushes with from the two. A dynamic body is simply teleported.
    if (!rb.isKinematicObject()) rb.setInterpolationWorldTransform(target);
    rb.activate();
    if (e.in_world && bounds == BoundsUpdate::Now) w.dynamics.updateSingleAabb(&rb);
}

void Physics::sync_compound_children(PhysicsEntry& e) {
    bool moved = false;
    for (std::size_t i = 0; i < e.colliders.size(); ++i) {
        const Transform& t = *e.records[i].transform;
        if (e.compound) {
            const Pose p = child_pose(*e.colliders[i], e.body->transform());
            if (p != e.child_poses[i]) {
                e.child_poses[i] = p;
                static_cast<btCompoundShape&>(*e.shape).updateChildTransform(static_cast<int>(i),
                                                                              bt_pose(p.position, p.rotation), false);
                moved = true;
            }
        }
        // Read after the pose (or the key's scale) was: a version taken from a transform that
        // has not been read since it changed would miss the next change.
        e.records[i].version = t.world_version();
    }
    if (moved) {
        static_cast<btCompoundShape&>(*e.shape).recalculateLocalAabb();
        e.rigid()->activate();
        world_->stamp(e);
    }
}

void Physics::sync_all(BoundsUpdate bounds) {
    World& w = *world_;
    w.resync.clear();
    for (std::size_t i = 0; i < w.entries.size(); ++i) {
        PhysicsEntry& e = *w.entries[i];
        if (e.kind == EntryKind::Body) sync_body(e, bounds);
        else sync_single(e);
    }
    resync_changed();
    for (Collider* c : w.fresh_colliders) c->fresh_ = false;
    w.fresh_colliders.clear();
    w.fresh_bodies.clear();
}

void Physics::resync_changed() {
    World& w = *world_;
    // Re-registering may queue more (a body adopting colliders); take the list first.
    std::vector<Collider*> changed;
    changed.swap(w.resync);
    for (Collider* c : changed)
        if (c->entry_) {
            remove_collider(*c, false);
            add_collider(*c);
        }
}

void Physics::sync_fresh() {
    World& w = *world_;
    if (w.fresh_colliders.empty() && w.fresh_bodies.empty()) return;
    w.resync.clear();
    const std::vector<Collider*> colliders = w.fresh_colliders;
    for (Collider* c : colliders) {
        if (!c->entry_) continue;
        if (c->entry_->kind == EntryKind::Body) sync_body(*c->entry_, BoundsUpdate::Now);
        else sync_single(*c->entry_);
    }
    const std::vector<RigidBody*> bodies = w.fresh_bodies;
    for (RigidBody* b : bodies)
        if (b->entry_) sync_body(*b->entry_, BoundsUpdate::Now);
    resync_changed();
}

void Physics::sync_transforms() { sync_all(BoundsUpdate::Now); }

// ---- stepping ------------------------------------------------------------------------------

void Physics::prepare_bodies(double dt) {
    for (auto& owned : world_->entries) {
        PhysicsEntry& e = *owned;
        if (e.kind != EntryKind::Body) continue;
        btRigidBody& rb = *e.rigid();
        if (rb.isKinematicObject()) {
            e.pre_step_velocity = to_vec(rb.getLinearVelocity());
            continue;
        }
        const RigidBody& b = *e.body;
        btVector3 v = rb.getLinearVelocity(), av = rb.getAngularVelocity();
        if (b.drag > 0.0f) v *= btScalar(1.0 / (1.0 + b.drag * dt));
        if (b.angular_drag > 0.0f) av *= btScalar(1.0 / (1.0 + b.angular_drag * dt));
        const float limit = std::max(b.max_angular_velocity, 0.0f);
        if (av.length2() > limit * limit) av *= limit / av.length();
        rb.setLinearVelocity(v);
        rb.setAngularVelocity(av);
        e.pre_step_velocity = to_vec(v);
    }
}

void Physics::write_back() {
    World& w = *world_;
    // Parents first: writing a parent moves its children, which are then set themselves.
    w.write_order.clear();
    for (auto& owned : w.entries) {
        PhysicsEntry& e = *owned;
        if (e.kind == EntryKind::Body && !e.rigid()->isKinematicObject() && e.rigid()->isActive())
            w.write_order.emplace_back(depth_of(e.body->transform()), &e);
    }
    std::stable_sort(w.write_order.begin(), w.write_order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [depth, e] : w.write_order) {
        const btTransform& t = e->rigid()->getWorldTransform();
        Transform& tr = e->body->transform();
        tr.set_position(to_vec(t.getOrigin()));
        tr.set_rotation(to_quat(t.getRotation()));
    }
    for (auto& [depth, e] : w.write_order) {
        remember_pose(*e, e->body->transform());
        w.stamp(*e);
    }
    // Triggers riding on bodies follow at once, so queries after the step see them there.
    for (auto& owned : w.entries)
        if (owned->kind == EntryKind::Trigger && owned->body) sync_single(*owned);
}

void Physics::fixed_step(double fixed_delta) {
    World& w = *world_;
    sync_all(BoundsUpdate::ByStep);
    prepare_bodies(fixed_delta);
    w.dynamics.stepSimulation(btScalar(fixed_delta), 0);
    write_back();
    collect_contacts();
    deliver_events();
}

// ---- contacts and callbacks ------------------------------------------------------------------

namespace {

vec3 entry_velocity(const PhysicsEntry& e) {
    if (e.kind == EntryKind::Body) return e.pre_step_velocity;
    if (e.kind == EntryKind::Mover) return static_cast<const CharacterMover*>(e.colliders.front())->velocity();
    return vec3(0.0f);
}

}  // namespace

// ---- the trigger pass ----------------------------------------------------------------------

namespace {

constexpr int kTriggerGroups = kGroupStaticTrigger | kGroupMovingTrigger;

/// One collider of an entry in world space, as the overlap tests take it.
struct Part {
    Collider* collider = nullptr;
    overlap::Convex convex;
    bool is_convex = false;
    const btConcaveShape* terrain = nullptr;
    vec3 terrain_origin{0.0f};
};

bool convex_of(const btCollisionShape& shape, const btTransform& pose, overlap::Convex& out) {
    const btMatrix3x3& basis = pose.getBasis();
    const vec3 origin = to_vec(pose.getOrigin());
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            out.kind = overlap::Convex::Kind::Box;
            out.box.center = origin;
            for (int i = 0; i < 3; ++i) out.box.axes[i] = to_vec(basis.getColumn(i));
            out.box.half = to_vec(static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin());
            return true;
        case SPHERE_SHAPE_PROXYTYPE:
            out.kind = overlap::Convex::Kind::Capsule;
            out.capsule = {origin, origin, static_cast<const btSphereShape&>(shape).getRadius()};
            return true;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(shape);
            const vec3 half = to_vec(basis.getColumn(capsule.getUpAxis())) * capsule.getHalfHeight();
            out.kind = overlap::Convex::Kind::Capsule;
            out.capsule = {origin + half, origin - half, capsule.getRadius()};
            return true;
        }
        default: return false;
    }
}

Part part_of(Collider* collider, const btCollisionShape& shape, const btTransform& pose) {
    Part p;
    p.collider = collider;
    if (shape.getShapeType() == TERRAIN_SHAPE_PROXYTYPE) {
        p.terrain = static_cast<const btConcaveShape*>(&shape);
        p.terrain_origin = to_vec(pose.getOrigin());  // terrains are never turned
    } else {
        p.is_convex = convex_of(shape, pose, p.convex);
    }
    return p;
}

/// Calls `visit` with each collider of an entry: a body's compound children one by one.
template <class Visit>
void for_each_part(const PhysicsEntry& e, Visit&& visit) {
    if (e.colliders.empty()) return;
    const btTransform& pose = e.object->getWorldTransform();
    if (!e.compound) {
        visit(part_of(e.colliders.front(), *e.shape, pose));
        return;
    }
    const auto& compound = static_cast<const btCompoundShape&>(*e.shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
        visit(part_of(e.colliders[i], *compound.getChildShape(i), pose * compound.getChildTransform(i)));
}

/// Any terrain triangle under the shape's bounds within `gap` of it.
bool terrain_within(const Part& terrain, const overlap::Convex& shape, float gap) {
    struct Probe final : btTriangleCallback {
        Probe(const overlap::Convex& s, const vec3& o, float g) : shape(s), origin(o), gap(g) {}
        void processTriangle(btVector3* v, int, int) override {
            if (hit) return;
            const overlap::Triangle t{{to_vec(v[0]) + origin, to_vec(v[1]) + origin, to_vec(v[2]) + origin}};
            hit = overlap::within(t, shape, gap);
        }
        const overlap::Convex& shape;
        vec3 origin;
        float gap;
        bool hit = false;
    } probe(shape, terrain.terrain_origin, gap);
    vec3 lo, hi;
    overlap::bounds_of(shape, lo, hi);
    terrain.terrain->processAllTriangles(&probe, bt(lo - vec3(gap) - terrain.terrain_origin),
                                         bt(hi + vec3(gap) - terrain.terrain_origin));
    return probe.hit;
}

bool parts_within(const Part& p, const Part& q, float gap) {
    if (p.terrain) return q.is_convex && terrain_within(p, q.convex, gap);
    if (q.terrain) return p.is_convex && terrain_within(q, p.convex, gap);
    return p.is_convex && q.is_convex && overlap::within(p.convex, q.convex, gap);
}

/// for_each_part for the trigger pass, reading a single convex collider's shape once a pass.
template <class Visit>
void for_each_pass_part(PhysicsEntry& e, std::uint32_t pass, Visit&& visit) {
    if (e.compound || e.terrain || e.colliders.empty()) {
        for_each_part(e, visit);
        return;
    }
    if (e.shape_pass != pass) {
        e.shape_pass = pass;
        e.pass_shape_known = convex_of(*e.shape, e.object->getWorldTransform(), e.pass_shape);
    }
    Part p;
    p.collider = e.colliders.front();
    p.convex = e.pass_shape;
    p.is_convex = e.pass_shape_known;
    visit(p);
}

}  // namespace

void Physics::collect_trigger_touches() {
    World& w = *world_;
    const std::uint32_t pass = ++w.trigger_passes;
    const btBroadphasePairArray& pairs = w.broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const btBroadphasePair& pair = pairs[i];
        const btBroadphaseProxy& p0 = *pair.m_pProxy0;
        const btBroadphaseProxy& p1 = *pair.m_pProxy1;
        if (!((p0.m_collisionFilterGroup | p1.m_collisionFilterGroup) & kTriggerGroups)) continue;
        // The cache keeps pairs whose enlarged bounds meet; most of them are apart already by
        // the bounds of the shapes themselves, which the proxies hold.
        if (!TestAabbAgainstAabb2(p0.m_aabbMin, p0.m_aabbMax, p1.m_aabbMin, p1.m_aabbMax)) continue;
        PhysicsEntry* e0 = entry_of(static_cast<const btCollisionObject*>(p0.m_clientObject));
        PhysicsEntry* e1 = entry_of(static_cast<const btCollisionObject*>(p1.m_clientObject));
        if (!e0 || !e1) continue;
        for_each_pass_part(*e0, pass, [&](const Part& p) {
            const bool p_hears = hears_triggers(*e0, *p.collider);
            for_each_pass_part(*e1, pass, [&](const Part& q) {
                // A touch nobody hears need not be known (a part of one creature inside
                // another's attack volume): a listener added later hears it enter then.
                if (!p_hears && !hears_triggers(*e1, *q.collider)) return;
                // Apart by more than a touch keeps: no need to look up whether it was touching.
                if (!parts_within(p, q, kTriggerTouchKeep)) return;
                const std::uint64_t key = ordered_pair(p.collider->serial(), q.collider->serial());
                if (!w.ignored.empty() && w.ignored.contains(key)) return;
                if (!parts_within(p, q, kTouchStart) && !w.was_touching(key)) return;
                World::Touch t;
                t.key = key;
                t.a = p.collider;
                t.b = q.collider;
                t.trigger = true;
                t.order = static_cast<std::uint32_t>(w.current.size());
                w.current.push_back(t);
            });
        });
    }
}

void Physics::collect_contacts() {
    World& w = *world_;
    w.current.clear();
    const int manifolds = w.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* m = w.dispatcher.getManifoldByIndexInternal(i);
        const int n = m->getNumContacts();
        if (n == 0) continue;
        const PhysicsEntry* e0 = entry_of(m->getBody0());
        const PhysicsEntry* e1 = entry_of(m->getBody1());
        if (!e0 || !e1) continue;
        int deepest = 0;
        for (int j = 1; j < n; ++j)
            if (m->getContactPoint(j).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = j;
        const btManifoldPoint& p = m->getContactPoint(deepest);
        Collider* a = collider_at(*e0, p.m_index0);
        Collider* b = collider_at(*e1, p.m_index1);
        if (!a || !b) continue;
        World::Touch t;
        t.key = ordered_pair(a->serial(), b->serial());
        if (p.getDistance() > kTouchStart && !w.was_touching(t.key)) continue;
        t.a = a;
        t.b = b;
        t.point = to_vec((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
        t.normal = to_vec(p.m_normalWorldOnB);
        t.velocity_a = entry_velocity(*e0);
        t.velocity_b = entry_velocity(*e1);
        t.order = static_cast<std::uint32_t>(w.current.size());
        w.current.push_back(t);
    }
    collect_trigger_touches();
    // Ordered as a stable sort by key would, without the buffer a stable sort allocates each step.
    std::sort(w.current.begin(), w.current.end(), [](const World::Touch& x, const World::Touch& y) {
        return x.key != y.key ? x.key < y.key : x.order < y.order;
    });
    w.current.erase(std::unique(w.current.begin(), w.current.end(),
                                [](const World::Touch& x, const World::Touch& y) { return x.key == y.key; }),
                    w.current.end());
    // Merge the sorted lists: new keys enter, vanished trigger keys exit.
    w.events.clear();
    auto prev = w.touching.begin();
    for (const World::Touch& t : w.current) {
        while (prev != w.touching.end() && prev->key < t.key) {
            if (prev->trigger) w.events.push_back({World::EventType::TriggerExit, *prev});
            ++prev;
        }
        if (prev != w.touching.end() && prev->key == t.key) {
            ++prev;
            continue;
        }
        w.events.push_back({t.trigger ? World::EventType::TriggerEnter : World::EventType::CollisionEnter, t});
    }
    for (; prev != w.touching.end(); ++prev)
        if (prev->trigger) w.events.push_back({World::EventType::TriggerExit, *prev});
    w.touching.swap(w.current);
}

namespace {

/// Calls `hook` on the enabled components of the receiver's object and, when the receiver is
/// part of a body on another object, of the body's object. Hooks may add or destroy
/// components and objects: the list is copied first and destroyed ones are skipped.
template <class Hook>
void deliver_to(Log& log, std::vector<Component*>& targets, Collider& receiver, const char* hook_name, Hook&& hook) {
    GameObject* objects[2] = {&receiver.game_object(), nullptr};
    if (RigidBody* body = receiver.attached_rigid_body(); body && &body->game_object() != objects[0])
        objects[1] = &body->game_object();
    for (GameObject* o : objects) {
        if (!o || o->is_destroyed()) continue;
        targets.clear();
        for (const auto& c : o->components()) targets.push_back(c.get());
        for (Component* c : targets) {
            if (c->is_destroyed() || !c->is_active_and_enabled()) continue;
            try {
                hook(*c);
            } catch (const std::exception& e) {
                log.exception(e, c->type_name() + "." + hook_name + " on " + o->path());
            }
        }
    }
}

}  // namespace

void Physics::deliver_events() {
    World& w = *world_;
    if (w.events.empty()) return;
    // Callbacks may register colliders, which may start a new event list: work on our own
    // (the spare buffer's storage; a nested delivery finds it empty and simply allocates).
    std::vector<World::Event> events = std::move(w.spare_events);
    events.clear();
    events.swap(w.events);
    std::vector<Component*> targets = std::move(w.spare_targets);  // the hooks' copy of a component list
    Log& log = engine_.log();
    for (const World::Event& ev : events) {
        Collider& a = *ev.touch.a;
        Collider& b = *ev.touch.b;
        switch (ev.type) {
            case World::EventType::TriggerEnter:
                for (auto [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                    if (self->is_destroyed() || other->is_destroyed()) continue;
                    Collider* const with = other;
                    deliver_to(log, targets, *self, "on_trigger_enter",
                               [with](Component& c) { c.on_trigger_enter(*with); });
                }
                break;
            case World::EventType::TriggerExit:
                for (auto [self, other] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
                    if (self->is_destroyed() || other->is_destroyed()) continue;
                    Collider* const with = other;
                    deliver_to(log, targets, *self, "on_trigger_exit",
                               [with](Component& c) { c.on_trigger_exit(*with); });
                }
                break;
            case World::EventType::CollisionEnter: {
                if (a.is_destroyed() || b.is_destroyed()) break;
                Collision for_a{&b, b.attached_rigid_body(), ev.touch.point, ev.touch.normal,
                                ev.touch.velocity_a - ev.touch.velocity_b};
                Collision for_b{&a, a.attached_rigid_body(), ev.touch.point, -ev.touch.normal,
                                ev.touch.velocity_b - ev.touch.velocity_a};
                deliver_to(log, targets, a, "on_collision_enter",
                           [&for_a](Component& c) { c.on_collision_enter(for_a); });
                if (!a.is_destroyed() && !b.is_destroyed())
                    deliver_to(log, targets, b, "on_collision_enter",
                               [&for_b](Component& c) { c.on_collision_enter(for_b); });
                break;
            }
        }
    }
    events.clear();
    if (events.capacity() > w.spare_events.capacity()) w.spare_events.swap(events);
    targets.clear();
    if (targets.capacity() > w.spare_targets.capacity()) w.spare_targets.swap(targets);
}

// ---- ignoring ------------------------------------------------------------------------------

void Physics::ignore_collision(Collider& a, Collider& b, bool ignore) {
    World& w = *world_;
    const std::uint64_t key = ordered_pair(a.serial(), b.serial());
    if (ignore) w.ignored.insert(key);
    else w.ignored.erase(key);
    if (a.entry_) w.refilter(*a.entry_);
    if (b.entry_ && b.entry_ != a.entry_) w.refilter(*b.entry_);
}

bool Physics::is_ignoring_collision(const Collider& a, const Collider& b) const {
    return world_->ignored.contains(ordered_pair(a.serial(), b.serial()));
}

void Physics::ignore_layer_collision(int layer_a, int layer_b, bool ignore) {
    assert(layer_a >= 0 && layer_a < 32 && layer_b >= 0 && layer_b < 32 && "layers are 0..31");
    World& w = *world_;
    auto set = [&](int x, int y) {
        if (ignore) w.layer_collides[x] &= ~(1u << y);
        else w.layer_collides[x] |= 1u << y;
    };
    set(layer_a, layer_b);
    set(layer_b, layer_a);
    for (auto& e : w.entries)
        if (e->layer == layer_a || e->layer == layer_b) w.refilter(*e);
}

bool Physics::is_ignoring_layer_collision(int layer_a, int layer_b) const {
    assert(layer_a >= 0 && layer_a < 32 && layer_b >= 0 && layer_b < 32 && "layers are 0..31");
    return !(world_->layer_collides[layer_a] & (1u << layer_b));
}

// ---- queries -------------------------------------------------------------------------------

namespace {

/// The unit direction and the reach of a cast; false for a cast that cannot hit anything.
bool cast_setup(const vec3& direction, float max_distance, vec3& unit, float& reach) {
    const float len = glm::length(direction);
    assert(len > 0.0f && "cast direction must not be zero");
    if (!(len > 0.0f) || !(max_distance > 0.0f)) return false;
    unit = direction / len;
    reach = std::min(max_distance, kMaxQueryDistance);
    return true;
}

RaycastHit make_hit(const PhysicsEntry& e, int child, const vec3& point, const vec3& normal, float distance) {
    RaycastHit hit;
    hit.point = point;
    const float n = glm::length(normal);
    hit.normal = n > 0.0f ? normal / n : vec3(0.0f);
    hit.distance = distance;
    hit.collider = collider_at(e, child);
    hit.rigid_body = e.body;
    if (hit.collider && hit.collider->shape() == ColliderShape::Terrain)
        hit.texture_coord = static_cast<const TerrainCollider*>(hit.collider)->texture_coord_at(point);
    return hit;
}

struct AllRays final : btCollisionWorld::RayResultCallback {
    AllRays(const vec3& o, const vec3& u, float r, QueryFilter f, std::vector<RaycastHit>& h)
        : origin(o), unit(u), reach(r), filter(f), hits(h) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return filter.accepts(proxy); }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const PhysicsEntry& e = *entry_of(r.m_collisionObject);
        const int child = child_index(r.m_localShapeInfo);
        if (!filter.accepts_child(r.m_collisionObject, child)) return m_closestHitFraction;
        m_collisionObject = r.m_collisionObject;
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        const float distance = r.m_hitFraction * reach;
        hits.push_back(make_hit(e, child, origin + unit * distance, to_vec(n), distance));
        return m_closestHitFraction;  // stays 1: keep collecting
    }
    vec3 origin, unit;
    float reach;
    QueryFilter filter;
    std::vector<RaycastHit>& hits;
};

}  // namespace

std::optional<RaycastHit> Physics::raycast(const vec3& origin, const vec3& direction, float max_distance,
                                           std::uint32_t layer_mask, QueryTriggers triggers) {
    vec3 unit;
    float reach;
    if (!cast_setup(direction, max_distance, unit, reach)) return std::nullopt;
    sync_fresh();
    const btVector3 from = bt(origin), to = bt(origin + unit * reach);
    ClosestRay cb(from, to, {layer_mask, triggers});
    world_->dynamics.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    const float distance = cb.m_closestHitFraction * reach;
    return make_hit(*entry_of(cb.m_collisionObject), cb.child, origin + unit * distance, to_vec(cb.m_hitNormalWorld),
                    distance);
}

std::vector<RaycastHit> Physics::raycast_all(const vec3& origin, const vec3& direction, float max_distance,
                                             std::uint32_t layer_mask, QueryTriggers triggers) {
    std::vector<RaycastHit> hits;
    raycast_all(hits, origin, direction, max_distance, layer_mask, triggers);
    return hits;
}

std::size_t Physics::raycast_all(std::vector<RaycastHit>& hits, const vec3& origin, const vec3& direction,
                                 float max_distance, std::uint32_t layer_mask, QueryTriggers triggers) {
    hits.clear();
    vec3 unit;
    float reach;
    if (!cast_setup(direction, max_distance, unit, reach)) return 0;
    sync_fresh();
    AllRays cb(origin, unit, reach, {layer_mask, triggers}, hits);
    world_->dynamics.rayTest(bt(origin), bt(origin + unit * reach), cb);
    return hits.size();
}

std::optional<RaycastHit> Physics::sphere_cast(const vec3& origin, float radius, const vec3& direction,
                                               float max_distance, std::uint32_t layer_mask, QueryTriggers triggers) {
    vec3 unit;
    float reach;
    if (!cast_setup(direction, max_distance, unit, reach)) return std::nullopt;
    sync_fresh();
    const btSphereShape sphere(std::max(radius, 1e-4f));
    const quat none(1.0f, 0.0f, 0.0f, 0.0f);
    auto sweep = [&](float from, float to, TerrainScope part) -> std::optional<RaycastHit> {
        const vec3 a = origin + unit * from, b = origin + unit * to;
        ClosestSweep cb(bt(a), bt(b), {layer_mask, triggers, part});
        world_->dynamics.convexSweepTest(&sphere, bt_pose(a, none), bt_pose(b, none), cb);
        if (!cb.hasHit()) return std::nullopt;
        return make_hit(*entry_of(cb.m_hitCollisionObject), cb.child, to_vec(cb.m_hitPointWorld),
                        to_vec(cb.m_hitNormalWorld), from + cb.m_closestHitFraction * (to - from));
    };
    // The sphere meets whatever its centre line meets, no later: that bounds the sweep.
    if (const auto ray = raycast(origin, unit, reach, layer_mask, triggers)) reach = std::min(reach, ray->distance + 1e-3f);
    std::optional<RaycastHit> hit = sweep(0.0f, reach, TerrainScope::Skip);
    // A sweep tests every terrain triangle under its whole path, so terrains are swept in
    // short pieces, nearest first, up to the nearest other hit; straight against each
    // terrain, as the broad phase has nothing to add there.
    const float end = hit ? hit->distance : reach;
    const float piece = std::max(4.0f * radius, kTerrainSweepPiece);
    const QueryFilter filter{layer_mask, triggers, TerrainScope::Only};
    for (float from = 0.0f; from < end && !world_->terrains.empty(); from += piece) {
        const float to = std::min(from + piece, end);
        const vec3 a = origin + unit * from, b = origin + unit * to;
        ClosestSweep cb(bt(a), bt(b), filter);
        for (PhysicsEntry* t : world_->terrains)
            if (filter.accepts(t->object->getBroadphaseHandle()))
                btCollisionWorld::objectQuerySingle(&sphere, bt_pose(a, none), bt_pose(b, none), t->object.get(),
                                                    t->shape.get(), t->object->getWorldTransform(), cb, 0.0f);
        if (cb.hasHit())
            return make_hit(*entry_of(cb.m_hitCollisionObject), cb.child, to_vec(cb.m_hitPointWorld),
                            to_vec(cb.m_hitNormalWorld), from + cb.m_closestHitFraction * (to - from));
    }
    return hit;
}

std::optional<RaycastHit> Physics::linecast(const vec3& from, const vec3& to, std::uint32_t layer_mask,
                                            QueryTriggers triggers) {
    const vec3 d = to - from;
    const float len = glm::length(d);
    if (!(len > 0.0f)) return std::nullopt;
    return raycast(from, d, len, layer_mask, triggers);
}

std::vector<Collider*> Physics::overlap_sphere(const vec3& center, float radius, std::uint32_t layer_mask,
                                               QueryTriggers triggers) {
    std::vector<Collider*> out;
    overlap_sphere(center, radius, out, layer_mask, triggers);
    return out;
}

void Physics::overlap_sphere(const vec3& center, float radius, std::vector<Collider*>& out, std::uint32_t layer_mask,
                             QueryTriggers triggers) {
    // An exact yes or no per collider under the sphere's bounds: no contact points are needed.
    struct Probe final : btBroadphaseAabbCallback {
        Probe(const Part& s, QueryFilter f, std::vector<Collider*>& o) : sphere(s), filter(f), out(o) {}
        bool process(const btBroadphaseProxy* proxy) override {
            if (!filter.accepts(proxy)) return true;
            const PhysicsEntry* e = entry_of(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            if (!e) return true;
            for_each_part(*e, [&](const Part& p) {
                if (e->compound && !filter.accepts_part(*p.collider)) return;
                if (std::find(out.begin(), out.end(), p.collider) == out.end() && parts_within(sphere, p, 0.0f))
                    out.push_back(p.collider);
            });
            return true;
        }
        const Part& sphere;
        QueryFilter filter;
        std::vector<Collider*>& out;
    };
    out.clear();
    sync_fresh();
    Part sphere;
    sphere.is_convex = true;
    sphere.convex.kind = overlap::Convex::Kind::Capsule;
    sphere.convex.capsule = {center, center, std::max(radius, 1e-4f)};
    Probe probe(sphere, {layer_mask, triggers}, out);
    const vec3 reach(sphere.convex.capsule.radius);
    world_->broadphase.aabbTest(bt(center - reach), bt(center + reach), probe);
}

// ---- mover support -------------------------------------------------------------------------

namespace {

/// The mover's own filter: solid colliders it may collide with, and hits it moves into.
struct MoverSweep final : btCollisionWorld::ClosestConvexResultCallback {
    MoverSweep(const btVector3& from, const btVector3& to, const PhysicsEntry& self, const Physics::World& world,
               const btVector3& dir)
        : ClosestConvexResultCallback(from, to), self(self), world(world), dir(dir) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                            : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces it moves along or away from do not stop it.
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
        return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
    }
    const PhysicsEntry& self;
    const Physics::World& world;
    btVector3 dir;
};

bool mover_accepts(const PhysicsEntry& self, const Physics::World& world, const btBroadphaseProxy* proxy) {
    // Every trigger is in a trigger group: turned away without touching the object.
    if (proxy->m_collisionFilterGroup & kTriggerGroups) return false;
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const PhysicsEntry* e = entry_of(o);
    return e && e != &self && e->layer_bits && world.pair_allowed(self, *e);
}

/// Fills `crowd` with the objects the mover collides with that lie within `gap` of its
/// capsule centred at `center`, by an exact yes or no on the shapes.
void find_crowd(const PhysicsEntry& self, Physics::World& world, const vec3& center, float gap,
                std::vector<btCollisionObject*>& crowd) {
    struct Probe final : btBroadphaseAabbCallback {
        Probe(const PhysicsEntry& s, const Physics::World& w, const Part& c, float g, std::vector<btCollisionObject*>& o)
            : self(s), world(w), capsule(c), gap(g), out(o) {}
        bool process(const btBroadphaseProxy* proxy) override {
            if (!mover_accepts(self, world, proxy)) return true;
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            bool near = false;
            for_each_part(*entry_of(o), [&](const Part& p) { near = near || parts_within(capsule, p, gap); });
            if (near) out.push_back(o);
            return true;
        }
        const PhysicsEntry& self;
        const Physics::World& world;
        const Part& capsule;
        float gap;
        std::vector<btCollisionObject*>& out;
    };
    crowd.clear();
    const Part capsule = part_of(self.colliders.front(), *self.shape, bt_pose(center, quat(1.0f, 0.0f, 0.0f, 0.0f)));
    Probe probe(self, world, capsule, gap, crowd);
    vec3 lo, hi;
    overlap::bounds_of(capsule.convex, lo, hi);
    world.broadphase.aabbTest(bt(lo - vec3(gap)), bt(hi + vec3(gap)), probe);
}

/// Counts the objects the mover collides with, and whether any moved or changed after `since`.
struct SurroundingsCheck final : btBroadphaseAabbCallback {
    SurroundingsCheck(const PhysicsEntry& s, const Physics::World& w, std::uint32_t t) : self(s), world(w), since(t) {}
    bool process(const btBroadphaseProxy* proxy) override {
        if (changed || !mover_accepts(self, world, proxy)) return !changed;
        ++count;
        changed = entry_of(static_cast<const btCollisionObject*>(proxy->m_clientObject))->moved_serial > since;
        return !changed;
    }
    const PhysicsEntry& self;
    const Physics::World& world;
    std::uint32_t since;
    int count = 0;
    bool changed = false;
};

// Terrains are swept apart, triangle by triangle (see sweep_terrains).
bool MoverSweep::needsCollision(btBroadphaseProxy* proxy) const {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return !(o->getUserIndex2() & kFlagTerrain) && mover_accepts(self, world, proxy);
}

/// A terrain entry's samples laid out in the world as its physics shape lays them (the shape
/// reads them as a square grid).
sweep::TerrainGrid terrain_grid(const PhysicsEntry& e) {
    const auto& shape = static_cast<const btHeightfieldTerrainShape&>(*e.shape);
    sweep::TerrainGrid grid;
    grid.samples = static_cast<int>(std::lround(std::sqrt(static_cast<double>(e.heights.size()))));
    if (grid.samples < 2) return grid;
    btVector3 first;
    shape.getVertex(0, 0, first);
    grid.corner = to_vec(e.object->getWorldTransform().getOrigin() + first) - vec3(0.0f, e.heights.front(), 0.0f);
    grid.cell_x = shape.getLocalScaling().x();
    grid.cell_z = shape.getLocalScaling().z();
    grid.heights = e.heights.data();
    return grid;
}

/// The mover's capsule moved by `motion` against the terrains it collides with: only the
/// triangles under its path, each swept exactly, instead of a convex cast per triangle.
bool sweep_terrains(const PhysicsEntry& self, const Physics::World& world, const overlap::Capsule& capsule,
                    const vec3& motion, sweep::Hit& hit) {
    bool found = false;
    for (const PhysicsEntry* t : world.terrains) {
        sweep::Hit h;
        if (!mover_accepts(self, world, t->object->getBroadphaseHandle()) ||
            !sweep::capsule_terrain(capsule, motion, terrain_grid(*t), h))
            continue;
        if (!found || h.fraction < hit.fraction) hit = h;
        found = true;
    }
    return found;
}

struct MoverRay final : btCollisionWorld::ClosestRayResultCallback {
    MoverRay(const btVector3& from, const btVector3& to, const PhysicsEntry& self, const Physics::World& world)
        : ClosestRayResultCallback(from, to), self(self), world(world) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return mover_accepts(self, world, proxy); }
    const PhysicsEntry& self;
    const Physics::World& world;
};

struct MoverContacts final : btCollisionWorld::ContactResultCallback {
    MoverContacts(const PhysicsEntry& self, const Physics::World& world, float gap) : self(self), world(world), gap(gap) {
        m_closestDistanceThreshold = gap;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override { return mover_accepts(self, world, proxy); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        const float d = cp.getDistance();
        if (d >= closest) return 0.0f;
        closest = d;
        // The normal points from object 1 toward object 0; turn it to point at the mover.
        push = w0->getCollisionObject() == self.object.get() ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        return 0.0f;
    }
    const PhysicsEntry& self;
    const Physics::World& world;
    float gap;
    float closest = gap * 0.5f;  // only contacts nearer than half the gap are pushed out
    btVector3 push{0.0f, 0.0f, 0.0f};
};

}  // namespace

bool Physics::mover_sweep(const CharacterMover& mover, const vec3& from, const vec3& motion, SweepResult& hit) {
    const PhysicsEntry& e = *mover.entry_;
    const float len = glm::length(motion);
    if (len < 1e-6f) return false;
    const quat none(1.0f, 0.0f, 0.0f, 0.0f);
    const btVector3 a = bt(from), b = bt(from + motion);
    MoverSweep cb(a, b, e, *world_, bt(motion / len));
    world_->dynamics.convexSweepTest(static_cast<const btConvexShape*>(e.shape.get()), bt_pose(from, none),
                                     bt_pose(from + motion, none), cb);
    const Part capsule = part_of(e.colliders.front(), *e.shape, bt_pose(from, none));
    sweep::Hit ground;
    if (sweep_terrains(e, *world_, capsule.convex.capsule, motion, ground) &&
        (!cb.hasHit() || ground.fraction < cb.m_closestHitFraction)) {
        hit.distance = ground.fraction * len;
        hit.point = ground.point;
        hit.normal = ground.normal;
        return true;
    }
    if (!cb.hasHit()) return false;
    hit.distance = cb.m_closestHitFraction * len;
    hit.point = to_vec(cb.m_hitPointWorld);
    const vec3 n = to_vec(cb.m_hitNormalWorld);
    hit.normal = glm::length(n) > 0.0f ? glm::normalize(n) : -motion / len;
    return true;
}

void Physics::mover_depenetrate(const CharacterMover& mover, vec3& center) {
    sync_fresh();
    PhysicsEntry& e = *mover.entry_;
    const float gap = std::max(mover.skin, 1e-3f);
    const btTransform saved = e.object->getWorldTransform();
    std::vector<btCollisionObject*>& crowd = world_->mover_crowd;
    // The crowd is never larger than the world: room for all of it keeps a pack pressing
    // closer from growing the buffer step by step during play.
    if (crowd.capacity() < world_->entries.size()) crowd.reserve(std::max(world_->entries.size(), 2 * crowd.capacity()));
    for (int i = 0; i < 4; ++i) {
        // Contacts are only pushed out when nearer than half the gap. Exact yes-or-no tests
        // find what is that near; only those get contact points (usually nothing does).
        find_crowd(e, *world_, center, gap * 0.5f, crowd);
        if (crowd.empty()) break;
        e.object->setWorldTransform(bt_pose(center, quat(1.0f, 0.0f, 0.0f, 0.0f)));
        MoverContacts cb(e, *world_, gap);
        for (btCollisionObject* o : crowd) world_->dynamics.contactPairTest(e.object.get(), o, cb);
        if (cb.closest >= gap * 0.5f) break;
        center += to_vec(cb.push) * (gap - cb.closest);
    }
    e.object->setWorldTransform(saved);
}

std::uint32_t Physics::mover_change_serial() const { return world_->change_serial; }

Physics::MoverSurroundings Physics::mover_surroundings(const CharacterMover& mover, const Bounds& region,
                                                       std::uint32_t since) {
    sync_fresh();
    World& w = *world_;
    if (w.structure_serial > since) return {0, true};
    SurroundingsCheck check(*mover.entry_, w, since);
    w.broadphase.aabbTest(bt(region.min), bt(region.max), check);
    return {check.count, check.changed};
}

bool Physics::mover_probe(const CharacterMover& mover, const vec3& from, float length, vec3& normal) {
    const btVector3 a = bt(from), b = bt(from - kUp * length);
    MoverRay cb(a, b, *mover.entry_, *world_);
    world_->dynamics.rayTest(a, b, cb);
    if (!cb.hasHit()) return false;
    normal = glm::normalize(to_vec(cb.m_hitNormalWorld));
    return true;
}

void Physics::mover_place(CharacterMover& mover, const vec3& center) {
    PhysicsEntry& e = *mover.entry_;
    mover.transform().set_position(center - mover.center);
    remember_pose(e, mover.transform());
    world_->stamp(e);
    e.object->setWorldTransform(single_pose(mover, e));
    e.object->setInterpolationWorldTransform(e.object->getWorldTransform());
    world_->dynamics.updateSingleAabb(e.object.get());
}

// ---- types -----------------------------------------------------------------------------------

void register_physics_types() {
    TypeRegistry& r = type_registry();
    r.add<Collider>("Collider");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<TerrainCollider>("TerrainCollider");
    r.add<CharacterMover>("CharacterMover");
    r.add<RigidBody>("RigidBody");
}

}  // namespace engine
