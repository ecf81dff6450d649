// Registering colliders and rigid bodies, building their shapes, and the bodies' velocities and forces.

#include "platform/engine/physics/internal/physics_world.h"

#include <cassert>
#include <string>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "platform/engine/core/internal/log.h"

namespace engine {

using namespace detail;

namespace {

// Puts colliders and rigid bodies into the Bullet world as entries that own their collision object
// and shape. A solid collider below a registered body joins that body's entry and has its shape
// rebuilt; other colliders, triggers included, get an entry of their own. Convex shapes go from a
// ShapeKey through convex_size to make_convex, while terrain samples its heights into the entry.
// Shape and setting changes take the body out of the world and add it back with fresh mass, flags
// and filters. The velocity and force methods reach the Bullet body through the component's entry,
// so the body must be registered first.
constexpr float kMinScale = 1e-4f;

float max_abs(float a, float b) { return std::max(std::abs(a), std::abs(b)); }

// Mirrored scales become positive and zero is lifted to the minimum, so no shape collapses: (-2,
// 0, 1) gives (2, 0.0001, 1).
vec3 safe_scale(const vec3& s) { return glm::max(glm::abs(s), vec3(kMinScale)); }

std::unique_ptr<btCollisionShape> make_convex(const ShapeKey& k) {
    const ConvexSize s = convex_size(k);
    switch (s.shape) {
        case ColliderShape::Box: {
            auto box = std::make_unique<btBoxShape>(bt(s.half));
            keep_margin_inside(*box, s.half);
            return box;
        }
        case ColliderShape::Sphere: return std::make_unique<btSphereShape>(s.radius);
        case ColliderShape::Capsule:
            // Bullet's capsule height counts only the middle cylinder, without the round caps,
            // which convex_size has already subtracted. The plain class stands along Y.
            if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(s.radius, s.cylinder);
            if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(s.radius, s.cylinder);
            return std::make_unique<btCapsuleShape>(s.radius, s.cylinder);
        case ColliderShape::Mover: return std::make_unique<btCapsuleShape>(s.radius, s.cylinder);
        case ColliderShape::Terrain: break;
    }
    return nullptr;
}

// Bullet keeps a pointer to the heights instead of copying them, so they live in the entry and
// must not be resized or freed while the shape is in use. Problems are logged, but the shape is
// built all the same.
std::unique_ptr<btCollisionShape> make_terrain(const TerrainCollider& t, PhysicsEntry& e, Log& log) {
    for (const std::string& problem : t.problems())
        log.error("PHYSICS: TerrainCollider on " + t.game_object().path() + ": " + problem);
    const int n = t.effective_resolution();
    e.heights.resize(static_cast<std::size_t>(n) * n);
    const float range = std::max(t.size.y, 0.0f);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) e.heights[static_cast<std::size_t>(z) * n + x] = t.sample(x, z) * range;
    const auto [lo, hi] = std::minmax_element(e.heights.begin(), e.heights.end());
    // Bullet centres a height field on the middle of its lowest and highest value, so the offset
    // is kept: heights from 2 to 10 give 6.
    e.terrain_mid = (*lo + *hi) * 0.5f;
    auto shape = std::make_unique<btHeightfieldTerrainShape>(n, n, static_cast<const float*>(e.heights.data()),
                                                             btScalar(*lo), btScalar(*hi), 1, false);
    // n samples span n - 1 cells: 33 samples over a size of 64 give cells 2 wide. Y keeps scale 1
    // because the heights already include the range.
    const float sx = std::max(t.size.x, 1e-3f) / (n - 1), sz = std::max(t.size.z, 1e-3f) / (n - 1);
    shape->setLocalScaling(btVector3(sx, 1.0f, sz));
    // The accelerator stores height bounds per chunk, 16 cells wide by default, so rays can skip
    // chunks; a smaller terrain would fit in a single one.
    if (n > 16) shape->buildAccelerator();
    return shape;
}

std::unique_ptr<PhysicsEntry> new_entry(EntryKind kind, int layer) {
    auto e = std::make_unique<PhysicsEntry>();
    e->kind = kind;
    // The layer is used as a bit position in a 32-bit mask, so it has to stay within 0 to 31; 40
    // becomes 31.
    e->layer = std::clamp(layer, 0, 31);
    return e;
}

}  // namespace

// Walks from the collider's own object towards the root and returns the nearest registered body.
// An unregistered body is passed over, so an outer one may be found instead. Terrain and movers
// never join a body.
RigidBody* detail::find_body(const Collider& c) {
    if (c.shape() == ColliderShape::Terrain || c.shape() == ColliderShape::Mover) return nullptr;
    for (const GameObject* o = &c.game_object(); o; o = o->parent_object())
        for (const auto& comp : o->components())
            if (auto* b = dynamic_cast<RigidBody*>(comp.get()); b && b->is_registered()) return b;
    return nullptr;
}

void Physics::add_collider(Collider& c) {
    assert(!c.entry_ && "collider registered twice");
    c.physics_ = this;
    // If the collider can be woken in the entry it waits in, it needs no new one and the rest is
    // skipped.
    if (c.waiting_in_ && wake_collider(c)) return;
    World& w = *world_;
    // The flag keeps the collider in the list once, even when it is removed and added again on its
    // way to another body.
    if (!c.fresh_) {
        c.fresh_ = true;
        w.fresh_colliders.push_back(&c);
    }
    RigidBody* body = find_body(c);
    if (body && !c.is_trigger) {
        PhysicsEntry& e = *body->entry_;
        // Colliders and records run in parallel: rebuild_body reads both with the same index, so
        // they must grow and shrink together.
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
    // Only a trigger can still have a body here, since solid ones returned above. remove_body uses
    // this link to find the triggers riding on it.
    e.body = kind == EntryKind::Trigger ? body : nullptr;
    e.layer_bits = 1u << e.layer;
    e.terrain = c.shape() == ColliderShape::Terrain;
    e.shape = e.terrain ? make_terrain(static_cast<const TerrainCollider&>(c), e, engine_.log())
                        : make_convex(e.records.front().key);
    e.object = std::make_unique<btCollisionObject>();
    e.object->setCollisionShape(e.shape.get());
    // The back pointer leads from a Bullet object to its entry. Entries are allocated one by one,
    // so their addresses hold when the list grows or is reordered.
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
            // A trigger on a body moves with it and is kinematic; one without a body is static.
            // CF_NO_CONTACT_RESPONSE lets both report overlaps without pushing anything.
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
        case EntryKind::Body:
        case EntryKind::Rig: break;
    }
    // Static objects sleep so resting bodies next to them can sleep too; moving ones never do.
    e.object->forceActivationState(kind == EntryKind::Static || (kind == EntryKind::Trigger && !e.body)
                                       ? ISLAND_SLEEPING
                                       : DISABLE_DEACTIVATION);
    publish_filter(e);
    // The entry remembers its place in the list so destroy_entry can remove it without a search.
    e.index = w.entries.size();
    w.entries.push_back(std::move(owned));
    w.add(e, group, mask);
    if (e.terrain) w.terrains.push_back(&e);
    c.entry_ = &e;
    // Sleeping bodies would not notice a new static object beside them.
    if (kind == EntryKind::Static) w.wake_around(*e.object);
}

// With disabling false the collider is only changing its owner, so its touches and ignored pairs
// are kept. With disabling true those are dropped first, and the collider may then be put to sleep
// instead of removed.
void Physics::remove_collider(Collider& c, bool disabling) {
    World& w = *world_;
    if (disabling) forget_collider(c);
    if (disabling && sleep_collider(c)) return;
    PhysicsEntry* e = c.entry_;
    if (!e) return;
    c.entry_ = nullptr;
    // A body's entry outlives the loss of one collider and only needs a new shape; the other kinds
    // belong to a single collider and go with it.
    if (e->kind == EntryKind::Body) {
        erase_member(*e, c);
        reshape(*e);
        return;
    }
    // Neighbours are woken while the object still exists, because its bounds are gone afterwards.
    if (e->kind == EntryKind::Static) w.wake_around(*e->object);
    destroy_entry(*e);
}

void Physics::forget_collider(Collider& c) {
    World& w = *world_;
    if (c.fresh_) {
        c.fresh_ = false;
        std::erase(w.fresh_colliders, &c);
    }
    // Touches hold raw collider pointers, so they must go before the collider can. An erased
    // trigger pair raises no exit event. The order of the rest is kept, which the merge in
    // collect_contacts relies on.
    std::erase_if(w.touching, [&c](const World::Touch& t) { return t.a == &c || t.b == &c; });
    if (!w.ignored.empty()) {
        const std::uint64_t s = c.serial();
        // A key holds one serial in its upper and one in its lower 32 bits, so both halves are
        // compared: serial 7 matches the pairs 3 and 7 as well as 7 and 12.
        w.ignored.erase_if([s](std::uint64_t key) { return (key >> 32) == s || (key & 0xffffffffu) == s; });
    }
}

// Takes the entry out of the world before freeing it, because Bullet holds raw pointers to its
// object. The last entry then fills the gap: destroying index 2 of 5 moves entry 4 to index 2. The
// reference is dead on return.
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
    b.physics_ = this;
    if (b.parked_) {
        resume_body(b);
        return;
    }
    World& w = *world_;
    auto owned = new_entry(EntryKind::Body, b.game_object().layer());
    PhysicsEntry& e = *owned;
    e.body = &b;
    e.transform = &b.transform();
    e.settings = settings_of(b);
    // Mass and shape are placeholders; rebuild_body sets the real ones below.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    e.object = std::make_unique<btRigidBody>(info);
    e.object->setUserPointer(&e);
    e.index = w.entries.size();
    w.entries.push_back(std::move(owned));
    // Must be set before colliders are adopted, since add_collider follows this pointer to reach
    // the entry.
    b.entry_ = &e;
    w.fresh_bodies.push_back(&b);
    remember_pose(e, b.transform());
    e.rigid()->setWorldTransform(bt_pose(e.pose.position, e.pose.rotation));
    e.rigid()->setInterpolationWorldTransform(e.rigid()->getWorldTransform());
    adopt_colliders_below(b);
    // Also needed when nothing was adopted: it gives the body an empty shape, applies its settings
    // and adds it to the world.
    rebuild_body(e);
    if (!b.is_kinematic) {
        // Set after the rebuild, so that a velocity saved by remove_body carries over when the
        // body is registered again.
        e.rigid()->setLinearVelocity(bt(b.pending_velocity_));
        e.rigid()->setAngularVelocity(bt(b.pending_angular_velocity_));
    }
}

void Physics::remove_body(RigidBody& b) {
    World& w = *world_;
    PhysicsEntry* e = b.entry_;
    if (!e) return;
    std::erase(w.fold_candidates, &b);
    // Unfolding comes first so that the velocities below are read from a body that stands on its
    // own again.
    if (e->rig) unfold(*e);
    b.pending_velocity_ = to_vec(e->rigid()->getLinearVelocity());
    b.pending_angular_velocity_ = to_vec(e->rigid()->getAngularVelocity());
    std::erase(w.fresh_bodies, &b);
    b.entry_ = nullptr;
    // Its colliders, and triggers riding on it, go to an outer body or become static, unless
    // they are being destroyed with it; those waiting for it to resume wait no more.
    std::vector<Collider*> movers;
    for (Collider* c : e->colliders) {
        if (c->waiting_in_ == e) c->waiting_in_ = nullptr;
        else movers.push_back(c);
    }
    for (Collider* c : b.game_object().get_components_in_children<Collider>(true))
        if (c->entry_ && c->entry_->kind == EntryKind::Trigger && c->entry_->body == &b) movers.push_back(c);
    for (Collider* c : e->colliders) c->entry_ = nullptr;
    e->colliders.clear();
    w.wake_around(*e->object);
    destroy_entry(*e);
    // Only the triggers still have an entry by now. They must lose it first, because add_collider
    // asserts that there is none.
    for (Collider* c : movers) {
        if (c->entry_) remove_collider(*c, false);
        if (!c->is_destroyed()) add_collider(*c);
    }
}

void Physics::adopt_colliders_below(RigidBody& b) {
    // Colliders below that were static (or on an outer body) now belong to this body.
    for_each_collider_below(b.game_object(), [&](Collider& c) {
        // The find_body test leaves colliders under a nearer inner body where they are.
        if (c.entry_ && c.entry_ != b.entry_ && find_body(c) == &b) {
            remove_collider(c, false);
            add_collider(c);
        }
    });
}

// A parked body is only marked, which puts the rebuild off.
void Physics::reshape(PhysicsEntry& e) {
    if (e.parked) e.shape_stale = true;
    else rebuild_body(e);
}

// Builds the shape anew from all the body's colliders. The entry leaves the world first and comes
// back in apply_body_settings, so Bullet never steps a half-built body.
void Physics::rebuild_body(PhysicsEntry& e) {
    World& w = *world_;
    if (e.rig) unfold(e);
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    w.remove(e);
    std::vector<std::unique_ptr<btCollisionShape>> children;
    e.child_poses.clear();
    e.layer_bits = 0;
    // A single, uncentred-offset-free collider on the body's own object can be the body's shape
    // itself; all other cases need a compound to hold the child poses.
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
        shape = make_convex(e.records[0].key);
    } else {
        // A compound does not own its children, so they are kept in child_shapes. The first
        // argument turns off its internal bounds tree.
        auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(e.colliders.size()));
        for (std::size_t i = 0; i < e.colliders.size(); ++i) {
            const Pose p = child_pose(*e.colliders[i], b.transform());
            e.child_poses.push_back(p);
            children.push_back(make_convex(e.records[i].key));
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
    if (e.rig) unfold(e);
    RigidBody& b = *e.body;
    btRigidBody& rb = *e.rigid();
    // Bullet sorts bodies by flags, group and mask when they are added, so changes need a removal
    // and a new add. After rebuild_body the entry is already out, so remove has to accept that.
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
        // Written as a negation so that NaN is caught along with zero and negative masses.
        if (!(b.mass > 0.0f))
            engine_.log().error("PHYSICS: RigidBody on " + b.game_object().path() + ": mass " + std::to_string(b.mass) +
                                " is not positive, using 1");
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        // An empty shape has no inertia to compute, so each axis gets a tenth of the mass: mass 2
        // gives 0.2.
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
    // setMassProps changes only the local inertia; the world tensor that torques use is derived
    // from it and the current rotation.
    rb.updateInertiaTensor();
    const bool debris = !kinematic && b.debris;
    const int group = kinematic ? kGroupKinematic : debris ? kGroupDebris : kGroupDynamic;
    // A body without colliders gets mask 0: it still moves but pairs with nothing.
    const int mask = e.colliders.empty() ? 0 : kinematic ? kMaskKinematic : debris ? kMaskDebris : kMaskDynamic;
    w.add(e, group, mask);
    // addRigidBody sets world gravity unless the body opts out; set its own gravity after it.
    rb.setGravity(b.use_gravity && !kinematic ? w.dynamics.getGravity() : btVector3(0.0f, 0.0f, 0.0f));
    if (kinematic && !e.colliders.empty()) w.fold_candidates.push_back(&b);
}

// ---- body access -------------------------------------------------------------------------

vec3 Physics::body_velocity(const RigidBody& b) const {
    const PhysicsEntry& e = *b.entry_;
    if (!e.rig) return to_vec(e.rigid()->getLinearVelocity());
    // A folded body moves with its rig.
    const btRigidBody& carrier = *e.rig->rigid();
    // The velocity at this body's position is the rig's linear velocity plus its spin crossed with
    // the offset: a spin of 2 at a right-angled distance of 3 adds a speed of 6.
    return to_vec(carrier.getVelocityInLocalPoint(bt(b.transform().position()) - carrier.getCenterOfMassPosition()));
}

void Physics::set_body_velocity(RigidBody& b, const vec3& v) {
    btRigidBody& rb = *b.entry_->rigid();
    // Kinematic bodies follow their transform, so the call has no effect on them.
    if (rb.isKinematicObject()) return;
    rb.setLinearVelocity(bt(v));
    rb.activate();
}

vec3 Physics::body_angular_velocity(const RigidBody& b) const {
    const PhysicsEntry& e = *b.entry_;
    return to_vec((e.rig ? e.rig->rigid() : e.rigid())->getAngularVelocity());
}

void Physics::set_body_angular_velocity(RigidBody& b, const vec3& v) {
    btRigidBody& rb = *b.entry_->rigid();
    if (rb.isKinematicObject()) return;
    rb.setAngularVelocity(bt(v));
    rb.activate();
}

// The four modes come down to a force or an impulse. Forces add up until the next step, while
// impulses change the velocity at once. The mass-independent modes multiply by the mass to cancel
// Bullet's division: acceleration 3 on mass 4 becomes force 12.
void Physics::body_force(RigidBody& b, const vec3& force, ForceMode mode, const vec3* world_point) {
    btRigidBody& rb = *b.entry_->rigid();
    // A zero inverse mass means an immovable body and would divide by zero below.
    if (rb.isKinematicObject() || rb.getInvMass() == 0.0f) return;
    const float mass = 1.0f / rb.getInvMass();
    const bool scaled = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange;
    const btVector3 f = bt(scaled ? force * mass : force);
    const bool instant = mode == ForceMode::Impulse || mode == ForceMode::VelocityChange;
    if (world_point) {
        // The offset is measured from the centre of mass in world axes, so a point away from it
        // also makes the body spin.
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
        // With inverse inertia 0.5 and a torque of 4, inv_len is 2, so the torque doubles to 8 and
        // yields the 4 that was asked. Off the principal axes the size still matches, but the
        // direction can tilt.
        if (inv_len > 0.0f) t *= len / inv_len;
    }
    if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) rb.applyTorqueImpulse(t);
    else rb.applyTorque(t);
    rb.activate();
}

// A body that is only about to fall asleep still counts as awake.
bool Physics::body_sleeping(const RigidBody& b) const {
    return b.entry_->rigid()->getActivationState() == ISLAND_SLEEPING;
}

// The forced form is needed because Bullet otherwise ignores the call for static and kinematic
// objects.
void Physics::body_wake(RigidBody& b) { b.entry_->rigid()->activate(true); }

ConvexSize detail::convex_size(const ShapeKey& k) {
    const vec3 scale = safe_scale(k.scale);
    ConvexSize s;
    s.shape = k.shape;
    switch (k.shape) {
        case ColliderShape::Box: s.half = glm::max(glm::abs(k.dims) * scale * 0.5f, vec3(1e-4f)); break;
        // A sphere cannot stretch, so the largest scale wins: radius 0.5 at scale (1, 3, 2) gives
        // 1.5.
        case ColliderShape::Sphere: s.radius = std::max(std::abs(k.radius) * std::max({scale.x, scale.y, scale.z}), 1e-4f); break;
        case ColliderShape::Capsule:
            s.axis = std::clamp(k.direction, 0, 2);
            // The radius takes the larger scale of the two axes across the capsule. With direction
            // 1, radius 0.5, height 2 and scale (1, 3, 2), the radius is 1 and the cylinder 2 * 3
            // - 2 = 4.
            s.radius = std::max(std::abs(k.radius) * max_abs(scale[(s.axis + 1) % 3], scale[(s.axis + 2) % 3]), 1e-4f);
            // The height includes both caps; when they use it all up, the cylinder is 0 and the
            // capsule becomes a sphere.
            s.cylinder = std::max(0.0f, std::abs(k.height) * scale[s.axis] - 2.0f * s.radius);
            break;
        case ColliderShape::Mover:
            // A mover ignores the object's scale: radius 0.5 and height 2 leave a cylinder of 1 at
            // any scale.
            s.radius = std::max(std::abs(k.radius), 1e-3f);
            s.cylinder = std::max(0.0f, std::abs(k.height) - 2.0f * s.radius);
            break;
        case ColliderShape::Terrain: break;
    }
    return s;
}

}  // namespace engine
