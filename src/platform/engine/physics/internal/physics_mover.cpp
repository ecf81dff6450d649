// The physics side of the character mover: its sweeps, probe, push-out and surroundings check.

#include "platform/engine/physics/internal/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "platform/engine/physics/internal/physics_parts.h"
#include "platform/engine/physics/internal/shape_sweep.h"
#include "platform/engine/physics/internal/terrain_sweep.h"

namespace engine {

using namespace detail;

namespace {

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
            : self(s), world(w), capsule(c), gap(g), out(o) {
            sphere_round(capsule.convex, reach_center, reach);
            reach += gap;
        }
        bool process(const btBroadphaseProxy* proxy) override {
            if (!mover_accepts(self, world, proxy)) return true;
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            bool near = false;
            for_each_part_near(*entry_of(o), reach_center, reach, [&](const Part& p) {
                near = near || parts_within(capsule, p, gap);
            });
            if (near) out.push_back(o);
            return true;
        }
        const PhysicsEntry& self;
        const Physics::World& world;
        const Part& capsule;
        float gap;
        std::vector<btCollisionObject*>& out;
        vec3 reach_center{0.0f};
        float reach = 0.0f;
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

/// The mover's capsule moved by `motion` against every solid, non-terrain object under its
/// path that it collides with: each collider swept exactly, keeping the nearest touch.
struct SolidSweep final : btBroadphaseAabbCallback {
    SolidSweep(const PhysicsEntry& s, const Physics::World& w, const overlap::Capsule& c, const vec3& m)
        : self(s), world(w), capsule(c), motion(m),
          swept_center((c.a + c.b + m) * 0.5f),
          swept_radius(glm::distance(c.a, c.b) * 0.5f + c.radius + glm::length(m) * 0.5f + sweep::kContactTolerance) {}
    bool process(const btBroadphaseProxy* proxy) override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if ((o->getUserIndex2() & kFlagTerrain) || !mover_accepts(self, world, proxy)) return true;
        // Every collider but a terrain is a box, sphere or capsule.
        for_each_part_near(*entry_of(o), swept_center, swept_radius, [&](const Part& p) {
            sweep::Hit h;
            if (!p.is_convex || !within_sweep(p.convex) || !sweep::capsule_convex(capsule, motion, p.convex, h)) return;
            if (!found || h.fraction < hit.fraction) hit = h;
            found = true;
        });
        return true;
    }
    /// Whether the shape's bounding sphere meets the sphere round the whole sweep: most of a
    /// dinosaur's parts met under the sweep's bounds (its other limbs) plainly lie apart.
    [[nodiscard]] bool within_sweep(const overlap::Convex& shape) const {
        vec3 center;
        float radius;
        sphere_round(shape, center, radius);
        const float reach = radius + swept_radius;
        return glm::dot(center - swept_center, center - swept_center) <= reach * reach;
    }
    const PhysicsEntry& self;
    const Physics::World& world;
    const overlap::Capsule& capsule;
    vec3 motion;
    vec3 swept_center;
    float swept_radius;
    sweep::Hit hit;
    bool found = false;
};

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
    const Part part = part_of(e.colliders.front(), *e.shape, bt_pose(from, quat(1.0f, 0.0f, 0.0f, 0.0f)));
    const overlap::Capsule& capsule = part.convex.capsule;
    SolidSweep solids(e, *world_, capsule, motion);
    vec3 lo, hi;
    overlap::bounds_of(part.convex, lo, hi);
    const vec3 reach(sweep::kContactTolerance);
    world_->broadphase.aabbTest(bt(glm::min(lo, lo + motion) - reach), bt(glm::max(hi, hi + motion) + reach), solids);
    sweep::Hit ground;
    const bool on_terrain = sweep_terrains(e, *world_, capsule, motion, ground);
    if (!on_terrain && !solids.found) return false;
    const sweep::Hit& nearest = on_terrain && (!solids.found || ground.fraction < solids.hit.fraction) ? ground : solids.hit;
    hit.distance = nearest.fraction * len;
    hit.point = nearest.point;
    hit.normal = nearest.normal;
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

}  // namespace engine
