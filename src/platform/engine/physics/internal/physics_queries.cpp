// Ray, sphere and line casts and sphere overlaps.

#include "platform/engine/physics/internal/physics_world.h"

#include <cassert>

#include "platform/engine/physics/internal/physics_parts.h"

namespace engine {

using namespace detail;

namespace {

// Length of the pieces a sphere cast sweeps terrains in (m).
constexpr float kTerrainSweepPiece = 5.0f;

/// Which objects a sweep looks at; terrains are swept apart, see sphere_cast.
enum class TerrainScope { All, Skip, Only };

/// The entries registered since the last full sync (the start of a step). The simulation may
/// still hold them where they came in, or with the children they came in with; queries test
/// them apart, where their components are now, and leave the simulation as it is: whether
/// anything asks between two steps, and how often, must not change what the steps do.
class FreshEntries {
public:
    /// `list`: Physics::fresh_entries, in the order of the world's entries.
    explicit FreshEntries(const std::vector<PhysicsEntry*>& list) : list_(list) {}
    [[nodiscard]] bool empty() const { return list_.empty(); }
    [[nodiscard]] bool contains(const btCollisionObject* o) const {
        const PhysicsEntry* e = entry_of(o);
        const auto it = std::lower_bound(list_.begin(), list_.end(), e->index,
                                         [](const PhysicsEntry* a, std::size_t i) { return a->index < i; });
        return it != list_.end() && *it == e;
    }
    [[nodiscard]] const std::vector<PhysicsEntry*>& entries() const { return list_; }

private:
    const std::vector<PhysicsEntry*>& list_;
};

/// A fresh collider's shape as its fields and scale give it now, built from the sizes the
/// entry builds one from (convex_size), in place: a query allocates nothing for it.
class ShapeNow {
public:
    ShapeNow(const Collider& c, const ShapeKey& key, const btCollisionShape& built) {
        if (key_matches(c, key, c.transform().lossy_scale())) {
            shape_ = &built;
            return;
        }
        const ConvexSize s = convex_size(key_of(c));
        switch (s.shape) {
            case ColliderShape::Box:
                shape_ = &box_.emplace(bt(s.half));
                keep_margin_inside(*box_, s.half);
                break;
            case ColliderShape::Sphere: shape_ = &sphere_.emplace(s.radius); break;
            case ColliderShape::Capsule:
            case ColliderShape::Mover:
                if (s.axis == 0) shape_ = &capsule_x_.emplace(s.radius, s.cylinder);
                else if (s.axis == 2) shape_ = &capsule_z_.emplace(s.radius, s.cylinder);
                else shape_ = &capsule_.emplace(s.radius, s.cylinder);
                break;
            case ColliderShape::Terrain: shape_ = &built; break;  // new heights come in at the step
        }
    }
    ShapeNow(const ShapeNow&) = delete;
    ShapeNow& operator=(const ShapeNow&) = delete;
    [[nodiscard]] const btCollisionShape& get() const { return *shape_; }

private:
    const btCollisionShape* shape_ = nullptr;
    std::optional<btBoxShape> box_;
    std::optional<btSphereShape> sphere_;
    std::optional<btCapsuleShape> capsule_;
    std::optional<btCapsuleShapeX> capsule_x_;
    std::optional<btCapsuleShapeZ> capsule_z_;
};

/// Calls `visit(collider, shape, pose, child)` with each collider of a fresh entry that is
/// still its own, as its components are now (`child` -1 for an entry of one collider).
template <class Visit>
void for_each_collider_now(const PhysicsEntry& e, Visit&& visit) {
    const auto* compound = e.compound ? static_cast<const btCompoundShape*>(e.shape.get()) : nullptr;
    for (std::size_t i = 0; i < e.colliders.size(); ++i) {
        Collider& c = *e.colliders[i];
        // One that left while its body was parked is dropped at the step.
        if (!c.is_registered()) continue;
        const int child = compound && static_cast<int>(i) < compound->getNumChildShapes() ? static_cast<int>(i) : -1;
        const btCollisionShape& built = child >= 0 ? *compound->getChildShape(child) : *e.shape;
        const ShapeNow shape(c, e.records[i].key, built);
        visit(c, shape.get(), single_pose(c, e), child);
    }
}

/// Hands the hits of one collider tested apart on to a query's own callback, as the library
/// reports the child of a compound.
template <class Callback, class LocalResult>
struct ChildResults final : Callback {
    ChildResults(Callback& inner, int child) : inner(inner), child(child) {
        this->m_closestHitFraction = inner.m_closestHitFraction;
    }
    btScalar addSingleResult(LocalResult& r, bool normal_in_world) override {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = -1;
        info.m_triangleIndex = child;
        if (child >= 0) r.m_localShapeInfo = &info;
        this->m_closestHitFraction = inner.addSingleResult(r, normal_in_world);
        return this->m_closestHitFraction;
    }
    Callback& inner;
    int child;
};
using ChildRays = ChildResults<btCollisionWorld::RayResultCallback, btCollisionWorld::LocalRayResult>;
using ChildSweeps = ChildResults<btCollisionWorld::ConvexResultCallback, btCollisionWorld::LocalConvexResult>;

/// What a query accepts: a layer mask and whether triggers count.
struct QueryFilter {
    std::uint32_t mask = kAllLayers;
    QueryTriggers triggers = QueryTriggers::Ignore;
    TerrainScope terrain = TerrainScope::All;
    // Tested apart, so the library's own search passes them by.
    const FreshEntries* fresh = nullptr;

    [[nodiscard]] bool accepts(const btBroadphaseProxy* proxy) const {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return accepts_object(o) && !(fresh && fresh->contains(o));
    }
    [[nodiscard]] bool accepts_object(const btCollisionObject* o) const {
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
    /// A fresh collider, by its fields as they are now.
    [[nodiscard]] bool accepts_now(const Collider& c) const {
        if (!accepts_part(c) || (triggers == QueryTriggers::Ignore && c.is_trigger)) return false;
        return terrain == TerrainScope::All || (terrain == TerrainScope::Only) == (c.shape() == ColliderShape::Terrain);
    }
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
    // A rig's children belong to bodies of their own.
    hit.rigid_body = e.kind == EntryKind::Rig && hit.collider ? hit.collider->attached_rigid_body() : e.body;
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

/// The library's ray test, then each fresh entry apart.
void ray_test(Physics::World& world, const FreshEntries& fresh, const btVector3& from, const btVector3& to,
              btCollisionWorld::RayResultCallback& cb, const QueryFilter& filter) {
    world.dynamics.rayTest(from, to, cb);
    const btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
    for (PhysicsEntry* e : fresh.entries())
        for_each_collider_now(*e, [&](const Collider& c, const btCollisionShape& shape, const btTransform& pose, int child) {
            if (!filter.accepts_now(c)) return;
            ChildRays relay(cb, child);
            btCollisionWorld::rayTestSingle(a, b, e->object.get(), &shape, pose, relay);
        });
}

}  // namespace

const std::vector<PhysicsEntry*>& Physics::fresh_entries() {
    World& w = *world_;
    std::vector<PhysicsEntry*>& list = w.query_fresh;
    list.clear();
    for (const Collider* c : w.fresh_colliders)
        if (c->entry_ && c->entry_->in_world) list.push_back(c->entry_);
    for (const RigidBody* b : w.fresh_bodies)
        if (b->entry_ && b->entry_->in_world) list.push_back(b->entry_);
    std::sort(list.begin(), list.end(), [](const PhysicsEntry* a, const PhysicsEntry* b) { return a->index < b->index; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

std::optional<RaycastHit> Physics::raycast(const vec3& origin, const vec3& direction, float max_distance,
                                           std::uint32_t layer_mask, QueryTriggers triggers) {
    vec3 unit;
    float reach;
    if (!cast_setup(direction, max_distance, unit, reach)) return std::nullopt;
    const FreshEntries fresh(fresh_entries());
    const btVector3 from = bt(origin), to = bt(origin + unit * reach);
    ClosestRay cb(from, to, {layer_mask, triggers, TerrainScope::All, fresh.empty() ? nullptr : &fresh});
    ray_test(*world_, fresh, from, to, cb, cb.filter);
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
    const FreshEntries fresh(fresh_entries());
    AllRays cb(origin, unit, reach, {layer_mask, triggers, TerrainScope::All, fresh.empty() ? nullptr : &fresh}, hits);
    ray_test(*world_, fresh, bt(origin), bt(origin + unit * reach), cb, cb.filter);
    return hits.size();
}

std::optional<RaycastHit> Physics::sphere_cast(const vec3& origin, float radius, const vec3& direction,
                                               float max_distance, std::uint32_t layer_mask, QueryTriggers triggers) {
    vec3 unit;
    float reach;
    if (!cast_setup(direction, max_distance, unit, reach)) return std::nullopt;
    // The sphere meets whatever its centre line meets, no later: that bounds the sweep.
    if (const auto ray = raycast(origin, unit, reach, layer_mask, triggers)) reach = std::min(reach, ray->distance + 1e-3f);
    const FreshEntries fresh(fresh_entries());
    const FreshEntries* apart = fresh.empty() ? nullptr : &fresh;
    const btSphereShape sphere(std::max(radius, 1e-4f));
    const quat none(1.0f, 0.0f, 0.0f, 0.0f);
    auto sweep = [&](float from, float to, TerrainScope part) -> std::optional<RaycastHit> {
        const vec3 a = origin + unit * from, b = origin + unit * to;
        ClosestSweep cb(bt(a), bt(b), {layer_mask, triggers, part, apart});
        world_->dynamics.convexSweepTest(&sphere, bt_pose(a, none), bt_pose(b, none), cb);
        for (PhysicsEntry* e : fresh.entries())
            for_each_collider_now(*e, [&](const Collider& c, const btCollisionShape& shape, const btTransform& pose,
                                          int child) {
                if (!cb.filter.accepts_now(c)) return;
                ChildSweeps relay(cb, child);
                btCollisionWorld::objectQuerySingle(&sphere, bt_pose(a, none), bt_pose(b, none), e->object.get(), &shape,
                                                    pose, relay, 0.0f);
            });
        if (!cb.hasHit()) return std::nullopt;
        return make_hit(*entry_of(cb.m_hitCollisionObject), cb.child, to_vec(cb.m_hitPointWorld),
                        to_vec(cb.m_hitNormalWorld), from + cb.m_closestHitFraction * (to - from));
    };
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
        for (PhysicsEntry* t : world_->terrains) {
            btCollisionObject* o = t->object.get();
            if (!filter.accepts_object(o)) continue;
            const btTransform pose = apart && fresh.contains(o) ? single_pose(*t->colliders.front(), *t) : o->getWorldTransform();
            btCollisionWorld::objectQuerySingle(&sphere, bt_pose(a, none), bt_pose(b, none), o, t->shape.get(), pose, cb,
                                                0.0f);
        }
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
            const overlap::Capsule& round = sphere.convex.capsule;
            for_each_part_near(*e, round.a, round.radius, [&](const Part& p) {
                if (!e->compound || filter.accepts_part(*p.collider)) consider(p);
            });
            return true;
        }
        void consider(const Part& p) {
            if (std::find(out.begin(), out.end(), p.collider) == out.end() && parts_within(sphere, p, 0.0f))
                out.push_back(p.collider);
        }
        const Part& sphere;
        QueryFilter filter;
        std::vector<Collider*>& out;
    };
    out.clear();
    const FreshEntries fresh(fresh_entries());
    Part sphere;
    sphere.is_convex = true;
    sphere.convex.kind = overlap::Convex::Kind::Capsule;
    sphere.convex.capsule = {center, center, std::max(radius, 1e-4f)};
    Probe probe(sphere, {layer_mask, triggers, TerrainScope::All, fresh.empty() ? nullptr : &fresh}, out);
    const vec3 reach(sphere.convex.capsule.radius);
    world_->broadphase.aabbTest(bt(center - reach), bt(center + reach), probe);
    for (const PhysicsEntry* e : fresh.entries())
        for_each_collider_now(*e, [&](Collider& c, const btCollisionShape& shape, const btTransform& pose, int) {
            if (probe.filter.accepts_now(c)) probe.consider(part_of(&c, shape, pose));
        });
}

}  // namespace engine
