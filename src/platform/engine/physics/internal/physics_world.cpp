// The physics service itself: the world it owns, syncing components into it, and the fixed step.

#include "platform/engine/physics/internal/physics_world.h"

#include "platform/engine/core/internal/type_registry.h"
#include "platform/engine/physics/internal/library_memory.h"

namespace engine {

namespace {
// At start-up, before the library makes anything: what it frees must come from the heap it
// frees to.
[[maybe_unused]] const bool library_memory_ready = (detail::install_library_memory(), true);
}  // namespace

using namespace detail;

namespace detail {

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

Pose child_pose(const Collider& c, const Transform& body) {
    const quat inv = glm::inverse(body.rotation());
    const Transform& t = c.transform();
    const quat r = t.rotation();
    const vec3 world = t.position() + r * (c.center * t.lossy_scale());
    return {inv * (world - body.position()), glm::normalize(inv * r)};
}

}  // namespace detail

namespace {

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

// ---- syncing -------------------------------------------------------------------------------

void Physics::sync_single(PhysicsEntry& e) {
    World& w = *world_;
    Collider& c = *e.colliders.front();
    const Transform& t = *e.transform;
    const ShapeKey& key = e.records.front().key;
    const bool moved = t.world_version() != e.version;
    if (!key_matches(c, key, moved ? t.lossy_scale() : key.scale)) {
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
    if (e.rig) {
        sync_rig(*e.rig, bounds);
        return;
    }
    if (e.settling) settle_members(e);
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    bool any_collider_moved = false;
    for (std::size_t i = 0; i < e.colliders.size(); ++i) {
        const ColliderRecord& r = e.records[i];
        const bool moved = r.transform->world_version() != r.version;
        any_collider_moved = any_collider_moved || moved;
        if (!key_matches(*e.colliders[i], r.key, moved ? r.transform->lossy_scale() : r.key.scale)) {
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
    fold_pending();
    for (std::size_t i = 0; i < w.entries.size(); ++i) {
        PhysicsEntry& e = *w.entries[i];
        if (e.kind == EntryKind::Body) sync_body(e, bounds);
        else if (e.kind == EntryKind::Rig) sync_rig(e, bounds);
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
    // Syncing only queues what changed shape (resync), so the lists stay as they are here.
    for (std::size_t i = 0; i < w.fresh_colliders.size(); ++i) {
        Collider* c = w.fresh_colliders[i];
        if (!c->entry_) continue;
        if (c->entry_->kind == EntryKind::Body) sync_body(*c->entry_, BoundsUpdate::Now);
        else sync_single(*c->entry_);
    }
    for (std::size_t i = 0; i < w.fresh_bodies.size(); ++i)
        if (RigidBody* b = w.fresh_bodies[i]; b->entry_) sync_body(*b->entry_, BoundsUpdate::Now);
    resync_changed();
}

void Physics::sync_transforms() { sync_all(BoundsUpdate::Now); }

// ---- stepping ------------------------------------------------------------------------------

void Physics::prepare_bodies(double dt) {
    for (auto& owned : world_->entries) {
        PhysicsEntry& e = *owned;
        if (e.kind != EntryKind::Body && e.kind != EntryKind::Rig) continue;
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
    // Only parent before child matters, and bodies of one depth never are; a stable sort
    // would borrow a buffer from the heap every step.
    std::sort(w.write_order.begin(), w.write_order.end(),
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
    w.solver.reserve_bodies(w.dynamics.getNonStaticRigidBodies().size());
    w.dynamics.stepSimulation(btScalar(fixed_delta), 0);
    write_back();
    collect_contacts();
    deliver_events();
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
