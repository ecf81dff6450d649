// A rigid body whose object goes inactive keeps its entry, library body and shape, out of the
// world, and takes them up again when the object is active: a pooled body (an ejected shell)
// comes and goes without building anything.

#include "platform/engine/physics/internal/physics_world.h"

namespace engine {

using namespace detail;

namespace {

bool is_at_or_below(const GameObject& object, const GameObject& ancestor) {
    for (const GameObject* o = &object; o; o = o->parent_object())
        if (o == &ancestor) return true;
    return false;
}

/// A parked body that will resume in the activation now running: a collider on its own
/// object can be enabled before it.
bool resumes_now(const RigidBody& b) { return !b.is_destroyed() && b.game_object().active_in_hierarchy(); }

}  // namespace

void Physics::park_body(RigidBody& b) {
    World& w = *world_;
    PhysicsEntry& e = *b.entry_;
    std::erase(w.fold_candidates, &b);
    if (e.rig) unfold(e);
    btRigidBody& rb = *e.rigid();
    b.pending_velocity_ = to_vec(rb.getLinearVelocity());
    b.pending_angular_velocity_ = to_vec(rb.getAngularVelocity());
    std::erase(w.fresh_bodies, &b);
    w.wake_around(rb);
    w.remove(e);
    rb.clearForces();
    move_entry(w.entries, w.parked, e);
    e.parked = true;
    b.entry_ = nullptr;
    b.parked_ = &e;
    // A collider moved out from under the body stays enabled: it goes on without it. The rest
    // wait in the entry as their own on_disable comes (sleep_collider).
    for (std::size_t i = e.colliders.size(); i-- > 0;) {
        Collider& c = *e.colliders[i];
        if (c.entry_ != &e || is_at_or_below(c.game_object(), b.game_object())) continue;
        remove_collider(c, false);
        add_collider(c);
    }
}

void Physics::resume_body(RigidBody& b) {
    World& w = *world_;
    PhysicsEntry& e = *b.parked_;
    b.parked_ = nullptr;
    move_entry(w.parked, w.entries, e);
    e.parked = false;
    e.settling = true;
    b.entry_ = &e;
    w.fresh_bodies.push_back(&b);
    e.layer = std::clamp(b.game_object().layer(), 0, 31);
    remember_pose(e, b.transform());
    btRigidBody& rb = *e.rigid();
    rb.setWorldTransform(bt_pose(e.pose.position, e.pose.rotation));
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    w.stamp(e);
    adopt_colliders_below(b);
    if (e.shape_stale) {
        e.shape_stale = false;
        rebuild_body(e);
    } else if (!e.in_world) {
        apply_body_settings(e);
    }
    if (!b.is_kinematic) {
        rb.setLinearVelocity(bt(b.pending_velocity_));
        rb.setAngularVelocity(bt(b.pending_angular_velocity_));
    }
}

void Physics::release_parked(RigidBody& b) {
    World& w = *world_;
    PhysicsEntry& e = *b.parked_;
    b.parked_ = nullptr;
    for (Collider* c : e.colliders)
        if (c->waiting_in_ == &e) c->waiting_in_ = nullptr;
    // Colliders already enabled again are registered on their own once the entry is gone.
    std::vector<Collider*> enabled;
    for (Collider* c : e.colliders)
        if (c->entry_ == &e) enabled.push_back(c);
    for (Collider* c : enabled) c->entry_ = nullptr;
    const std::unique_ptr<PhysicsEntry> gone = take_entry(w.parked, e);
    for (Collider* c : enabled)
        if (!c->is_destroyed()) add_collider(*c);
}

bool Physics::sleep_collider(Collider& c) {
    PhysicsEntry* e = c.entry_;
    if (!e || e->kind != EntryKind::Body) return false;
    // Before its body's own on_disable (a collider ahead of it on its object) the body is not
    // parked yet, but will be.
    if (!e->parked && (e->body->is_destroyed() || e->body->game_object().active_in_hierarchy())) return false;
    if (e->rig) unfold(*e);
    c.entry_ = nullptr;
    c.waiting_in_ = e;
    return true;
}

bool Physics::wake_collider(Collider& c) {
    PhysicsEntry& e = *c.waiting_in_;
    RigidBody& b = *e.body;
    const bool returns = !c.is_trigger && (e.parked ? resumes_now(b) && &c.game_object() == &b.game_object()
                                                    : find_body(c) == &b);
    if (!returns) {
        drop_waiting_collider(c);
        return false;
    }
    c.waiting_in_ = nullptr;
    c.entry_ = &e;
    if (!c.fresh_) {
        c.fresh_ = true;
        world_->fresh_colliders.push_back(&c);
    }
    return true;
}

void Physics::drop_waiting_collider(Collider& c) {
    PhysicsEntry& e = *c.waiting_in_;
    c.waiting_in_ = nullptr;
    erase_member(e, c);
    reshape(e);
}

void Physics::settle_members(PhysicsEntry& e) {
    e.settling = false;
    bool dropped = false;
    for (std::size_t i = e.colliders.size(); i-- > 0;) {
        Collider& c = *e.colliders[i];
        if (c.entry_ == &e) continue;
        c.waiting_in_ = nullptr;
        erase_member(e, c);
        dropped = true;
    }
    if (dropped) {
        rebuild_body(e);
        return;
    }
    // A collider's object may have changed layer while it waited.
    e.layer_bits = 0;
    for (const Collider* c : e.colliders) e.layer_bits |= 1u << c->game_object().layer();
    publish_filter(e);
}

}  // namespace engine
