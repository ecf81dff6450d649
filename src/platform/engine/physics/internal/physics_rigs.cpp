// Rigs: the kinematic bodies directly below one object (a living creature's body parts) held
// as one compound object of the world. A pack of animated creatures is mostly such parts, all
// moving every step with their creature: as one object each creature costs the step one pose,
// one set of bounds and one broad-phase proxy instead of one per part. A body leaves its rig
// the step it stops being kinematic (a ragdoll), changes shape, parent or scale, or goes away;
// rays, contacts and triggers still name its own collider and body.

#include "platform/engine/physics/internal/physics_world.h"

namespace engine {

using namespace detail;

namespace {

bool has_body_at_or_above(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent_object())
        for (const auto& comp : o->components())
            if (auto* b = dynamic_cast<const RigidBody*>(comp.get()); b && b->is_registered()) return true;
    return false;
}

/// The shape a rig's child for the body's collider `i` uses: the body's own shapes.
btCollisionShape* member_shape(const PhysicsEntry& m, std::size_t i) {
    return m.compound ? m.child_shapes[i].get() : m.shape.get();
}

void remember_local_pose(PhysicsEntry& m) {
    const Transform& t = m.body->transform();
    m.rig_local_position = t.local_position();
    m.rig_local_rotation = t.local_rotation();
    m.rig_local_scale = t.local_scale();
}

}  // namespace

Physics::Entry* Physics::placed_entry(const Collider& c) {
    return c.entry_ && c.entry_->rig ? c.entry_->rig : c.entry_;
}

const Transform* Physics::rig_parent(const Entry& e) const {
    if (e.kind != EntryKind::Body || e.rig || e.parked || e.settling || !e.in_world || e.colliders.empty())
        return nullptr;
    if (!e.settings.kinematic || e.settings.debris || settings_of(*e.body) != e.settings) return nullptr;
    // Only colliders on the body's own object: the rig reads their place from its local pose.
    for (const ColliderRecord& r : e.records)
        if (r.transform != e.transform) return nullptr;
    // A rig's pairs are kept or refused as a whole, not collider by collider.
    const World& w = *world_;
    for (const Collider* c : e.colliders)
        if (w.ignored.involves(c->serial())) return nullptr;
    const Transform* parent = e.body->transform().parent();
    if (!parent || has_body_at_or_above(parent->game_object())) return nullptr;
    return parent;
}

void Physics::fold_pending() {
    World& w = *world_;
    for (PhysicsEntry* rig : w.empty_rigs)
        if (rig->members.empty()) destroy_entry(*rig);
    w.empty_rigs.clear();
    if (w.fold_candidates.empty()) return;
    // Folding a body never queues another, but take the list first all the same.
    std::vector<RigidBody*> candidates;
    candidates.swap(w.fold_candidates);
    for (RigidBody* b : candidates) {
        if (!b->entry_) continue;
        if (const Transform* parent = rig_parent(*b->entry_)) fold(*b->entry_, *parent);
    }
    candidates.clear();
    if (w.fold_candidates.empty()) w.fold_candidates.swap(candidates);  // keeps the storage
}

void Physics::fold(Entry& e, const Transform& parent) {
    World& w = *world_;
    PhysicsEntry*& rig = w.rigs[&parent];
    if (rig && w.layer_collides[rig->layer] != w.layer_collides[e.layer]) return;  // the rig pairs otherwise
    if (!rig) {
        auto owned = std::make_unique<PhysicsEntry>();
        owned->kind = EntryKind::Rig;
        owned->layer = e.layer;
        owned->transform = &parent;
        owned->settings = {.mass = 0.0f, .use_gravity = false, .kinematic = true};
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
        owned->object = std::make_unique<btRigidBody>(info);
        owned->object->setUserPointer(owned.get());
        owned->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        owned->object->forceActivationState(DISABLE_DEACTIVATION);
        owned->index = w.entries.size();
        rig = owned.get();
        w.entries.push_back(std::move(owned));
    }
    w.remove(e);
    move_entry(w.entries, rig->members, e);
    e.rig = rig;
    remember_local_pose(e);
    rig->rig_stale = true;
}

void Physics::unfold(Entry& m, RigRebuild rebuild) {
    World& w = *world_;
    PhysicsEntry& rig = *m.rig;
    m.rig = nullptr;
    move_entry(rig.members, w.entries, m);
    // The body's own library body took no part while folded: it starts at its object's pose,
    // moving as the rig moved there (a creature falling into a ragdoll keeps its stride).
    btRigidBody& rb = *m.rigid();
    const btRigidBody& carrier = *rig.rigid();
    remember_pose(m, m.body->transform());
    rb.setWorldTransform(bt_pose(m.pose.position, m.pose.rotation));
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    rb.setLinearVelocity(carrier.getVelocityInLocalPoint(bt(m.pose.position) - carrier.getCenterOfMassPosition()));
    rb.setAngularVelocity(carrier.getAngularVelocity());
    w.stamp(m);
    if (!rig.members.empty()) {
        // The rig's children use the body's shapes, which may go with it.
        if (rebuild == RigRebuild::Now) rebuild_rig(rig);
        else rig.rig_stale = true;
        return;
    }
    w.rigs.erase(rig.transform);
    w.remove(rig);
    rig.colliders.clear();
    w.empty_rigs.push_back(&rig);
}

void Physics::unfold_and_place(Entry& m, RigRebuild rebuild) {
    unfold(m, rebuild);
    apply_body_settings(m);
}

void Physics::rebuild_rig(Entry& rig) {
    World& w = *world_;
    btRigidBody& rb = *rig.rigid();
    w.remove(rig);
    rig.rig_stale = false;
    rig.colliders.clear();
    rig.child_poses.clear();
    rig.layer_bits = 0;
    const Transform& t = *rig.transform;
    remember_pose(rig, t);
    rig.rig_scale = t.lossy_scale();
    std::size_t children = 0;
    for (const auto& m : rig.members) children += m->colliders.size();
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(children));
    for (const auto& owned : rig.members) {
        PhysicsEntry& m = *owned;
        m.rig_first_child = rig.colliders.size();
        remember_local_pose(m);
        for (std::size_t i = 0; i < m.colliders.size(); ++i) {
            const Pose p = child_pose(*m.colliders[i], t);
            compound->addChildShape(bt_pose(p.position, p.rotation), member_shape(m, i));
            rig.colliders.push_back(m.colliders[i]);
            rig.child_poses.push_back(p);
        }
        rig.layer_bits |= m.layer_bits;
    }
    rig.compound = true;
    publish_filter(rig);
    rb.setCollisionShape(compound.get());
    rig.shape = std::move(compound);
    rb.setWorldTransform(bt_pose(rig.pose.position, rig.pose.rotation));
    rb.setInterpolationWorldTransform(rb.getWorldTransform());
    w.add(rig, kGroupKinematic, kMaskKinematic);
    w.stamp(rig);
}

bool Physics::stays_in_rig(const Entry& m, const Entry& rig) const {
    const RigidBody& b = *m.body;
    if (settings_of(b) != m.settings) return false;
    const Transform& t = b.transform();
    if (t.parent() != rig.transform || t.local_scale() != m.rig_local_scale) return false;
    // The scale in the keys is the rig's, which the rig checks as it moves.
    for (std::size_t i = 0; i < m.colliders.size(); ++i) {
        const ShapeKey& key = m.records[i].key;
        if (!key_matches(*m.colliders[i], key, key.scale)) return false;
    }
    return true;
}

void Physics::sync_rig(Entry& rig, BoundsUpdate bounds) {
    World& w = *world_;
    // Members first: one that left its parent must not lead the rig to read a parent gone.
    for (std::size_t i = rig.members.size(); i-- > 0;)
        if (!stays_in_rig(*rig.members[i], rig)) unfold_and_place(*rig.members[i], RigRebuild::Later);
    if (rig.members.empty()) return;
    if (rig.rig_stale) {
        rebuild_rig(rig);
        return;
    }
    auto& compound = static_cast<btCompoundShape&>(*rig.shape);
    btRigidBody& rb = *rig.rigid();
    bool reshaped = false;
    for (const auto& owned : rig.members) {
        PhysicsEntry& m = *owned;
        const Transform& mt = m.body->transform();
        if (mt.local_position() == m.rig_local_position && mt.local_rotation() == m.rig_local_rotation) continue;
        remember_local_pose(m);
        for (std::size_t i = 0; i < m.colliders.size(); ++i) {
            const Pose p = child_pose(*m.colliders[i], *rig.transform);
            rig.child_poses[m.rig_first_child + i] = p;
            compound.updateChildTransform(static_cast<int>(m.rig_first_child + i), bt_pose(p.position, p.rotation), false);
        }
        reshaped = true;
    }
    if (reshaped) {
        compound.recalculateLocalAabb();
        w.stamp(rig);
    }
    const Transform& t = *rig.transform;
    if (t.world_version() == rig.version) {
        if (reshaped && bounds == BoundsUpdate::Now) w.dynamics.updateSingleAabb(&rb);
        return;
    }
    const Pose before = rig.pose;
    remember_pose(rig, t);
    if (t.lossy_scale() != rig.rig_scale) {
        // The bodies' shapes are built at their world scale: each rebuilds on its own first.
        while (!rig.members.empty()) unfold_and_place(*rig.members.back(), RigRebuild::Later);
        return;
    }
    if (rig.pose == before && !reshaped) return;
    w.stamp(rig);
    // The previous pose stays the interpolation one: the step derives the rig's velocity, with
    // which it pushes bodies, from the two.
    rb.setWorldTransform(bt_pose(rig.pose.position, rig.pose.rotation));
    if (bounds == BoundsUpdate::Now) w.dynamics.updateSingleAabb(&rb);
}

void Physics::dissolve_rigs() {
    World& w = *world_;
    // Unfolding only appends to the entries, behind those still to visit.
    for (std::size_t i = w.entries.size(); i-- > 0;) {
        PhysicsEntry& rig = *w.entries[i];
        if (rig.kind != EntryKind::Rig) continue;
        while (!rig.members.empty()) unfold_and_place(*rig.members.back(), RigRebuild::Later);
    }
}

}  // namespace engine
