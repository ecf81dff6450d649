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

}  // namespace engine
