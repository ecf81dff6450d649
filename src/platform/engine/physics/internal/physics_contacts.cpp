// What touched in a step (solid contacts and trigger overlaps), the callbacks that report it,
// and the rules that keep pairs apart.

#include "platform/engine/physics/internal/physics_world.h"

#include <cassert>
#include <exception>

#include "platform/engine/core/internal/log.h"
#include "platform/engine/physics/internal/physics_parts.h"

namespace engine {

using namespace detail;

namespace {

vec3 entry_velocity(const PhysicsEntry& e) {
    if (e.kind == EntryKind::Body || e.kind == EntryKind::Rig) return e.pre_step_velocity;
    if (e.kind == EntryKind::Mover) return static_cast<const CharacterMover*>(e.colliders.front())->velocity();
    return vec3(0.0f);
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
    if (ignore) {
        // Ignoring only takes a pair away: dropping it from the cache is enough, and the
        // filter refuses it from then on.
        if (!w.ignored.insert(key)) return;
        // A rig collides as one object: a body with a collider in an ignored pair stands alone.
        for (Collider* c : {&a, &b})
            if (c->entry_ && c->entry_->rig) unfold_and_place(*c->entry_, RigRebuild::Now);
        if (a.entry_ && b.entry_) w.forget_refused_pair(*placed_entry(a), *placed_entry(b));
        return;
    }
    w.ignored.erase(key);
    for (Collider* c : {&a, &b})
        if (c->entry_ && c->entry_->kind == EntryKind::Body) w.fold_candidates.push_back(c->entry_->body);
    // A pair allowed again must be found anew, which only a fresh proxy makes the broad phase do.
    PhysicsEntry* placed_a = placed_entry(a);
    PhysicsEntry* placed_b = placed_entry(b);
    if (placed_a) w.refilter(*placed_a);
    if (placed_b && placed_b != placed_a) w.refilter(*placed_b);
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
    // A rig's bodies share one layer's rules; they fold again where they still do.
    dissolve_rigs();
    for (auto& e : w.entries)
        if (e->layer == layer_a || e->layer == layer_b) w.refilter(*e);
}

bool Physics::is_ignoring_layer_collision(int layer_a, int layer_b) const {
    assert(layer_a >= 0 && layer_a < 32 && layer_b >= 0 && layer_b < 32 && "layers are 0..31");
    return !(world_->layer_collides[layer_a] & (1u << layer_b));
}

}  // namespace engine
