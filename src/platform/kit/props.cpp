/*
 * Blasts and the props that react to them. A blast first collects the receivers and rigid bodies
 * inside its sphere, then pushes the bodies, then hands out damage scaled by distance, which the
 * props here route into their own ApplyDamage. Each prop keeps a one-way flag that is set before
 * its reaction runs, so repeated or nested damage cannot trigger it twice. An explosive that goes
 * off sets off a blast of its own, which is how chains form. Broken and exploded props are hidden
 * first and destroyed afterwards.
 */
#include "platform/kit/props.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/engine/physics/physics.h"
#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/positional_sound.h"

namespace kit {

using engine::GameObject;
using engine::vec3;

namespace {

// One receiver waiting for its damage. Both pointers lead to the same component through different
// bases: `component` answers whether it is destroyed, `receiver` takes the call.
struct Reached {
    engine::Component* component = nullptr;
    AreaDamageReceiver* receiver = nullptr;
    float distance = 0.0f;
    vec3 toward{0.0f};
};

/// The receivers on the nearest object, from `object` up its ancestors, that has any.
std::vector<std::pair<engine::Component*, AreaDamageReceiver*>> receivers_for(GameObject& object) {
    std::vector<std::pair<engine::Component*, AreaDamageReceiver*>> out;
    // The emptiness test runs only between ancestors, so several receivers on one object are all
    // returned, while those higher up are left out once a nearer object has one.
    for (GameObject* o = &object; o && out.empty(); o = o->parent_object())
        for (const auto& c : o->components())
            if (auto* r = dynamic_cast<AreaDamageReceiver*>(c.get()); r && !c->is_destroyed())
                out.emplace_back(c.get(), r);
    return out;
}

// Unit direction between two points. Points closer than 1e-5 give up instead, which avoids
// dividing by zero when a target sits on the blast centre.
vec3 away(const vec3& from, const vec3& to) {
    const vec3 d = to - from;
    const float length = glm::length(d);
    return length > 1e-5f ? d / length : engine::kUp;
}

void spawn_effect(engine::Engine& engine, const std::string& name, const vec3& position) {
    if (name.empty()) return;
    ObjectPool* pool = ObjectPool::find(engine);
    // A missing pool or entry costs only the visual: the blast still pushes and damages.
    if (!pool || pool->index_of(name) < 0) {
        engine.log().warning("PROPS: no pooled effect \"" + name + "\" for a blast");
        return;
    }
    if (GameObject* effect = pool->spawn(name, position, engine::quat{1.0f, 0.0f, 0.0f, 0.0f}))
        for (auto* particles : effect->get_components_in_children<engine::ParticleSystem>()) particles->play();
}

/// Stops a broken prop from being seen or hit while its removal waits.
void hide(GameObject& object) {
    for (auto* c : object.get_components_in_children<engine::Collider>()) c->set_enabled(false);
    for (auto* r : object.get_components_in_children<engine::MeshRenderer>()) r->set_enabled(false);
}

}  // namespace

// Collecting comes before any effect because receivers run their own code when damaged, and that
// may hide props, destroy objects or call this function again. Working from finished lists keeps
// such reactions from changing who this blast reaches.
int detonate(engine::Engine& engine, const vec3& origin, const BlastSettings& blast, const engine::Component* skip) {
    auto& physics = engine.service<engine::Physics>();
    const GameObject* skipped = skip ? &skip->game_object() : nullptr;
    std::vector<Reached> reached;
    std::vector<engine::RigidBody*> bodies;
    for (engine::Collider* collider : physics.overlap_sphere(origin, blast.radius, blast.layer_mask)) {
        const engine::Bounds b = collider->bounds();
        // Clamping the origin into the box gives the box's nearest point. An origin inside the box
        // gives itself, so the distance is 0 and the damage full.
        const vec3 nearest = glm::clamp(origin, b.min, b.max);
        const float distance = glm::length(nearest - origin);
        for (auto [component, receiver] : receivers_for(collider->game_object())) {
            // Compares objects, not components, so every receiver on the object that went off is
            // left out.
            if (&component->game_object() == skipped) continue;
            auto* const target = receiver;  // a named copy: lambdas may not capture bindings everywhere
            // A receiver with several colliders is met several times; it keeps one entry with the
            // smallest distance. Met at 4 m and then 2 m, it takes damage once, for 2 m.
            auto it = std::find_if(reached.begin(), reached.end(),
                                   [target](const Reached& r) { return r.receiver == target; });
            if (it == reached.end())
                reached.push_back({component, receiver, distance, away(origin, b.center())});
            else
                it->distance = std::min(it->distance, distance);
        }
        // A body is listed once however many of its colliders are reached, or it would be pushed
        // once for each.
        if (engine::RigidBody* body = collider->attached_rigid_body();
            body && &body->game_object() != skipped && std::find(bodies.begin(), bodies.end(), body) == bodies.end())
            bodies.push_back(body);
    }
    // Linear from 1 at the centre to 0 at the edge. With radius 6 and damage 150, a distance of
    // 1.5 gives 0.75 and so 112.5 hit points. A radius of 0 gives 0 and avoids the division.
    const auto falloff = [&blast](float distance) {
        return blast.radius > 0.0f ? std::clamp(1.0f - distance / blast.radius, 0.0f, 1.0f) : 0.0f;
    };
    for (engine::RigidBody* body : bodies)
        if (!body->is_kinematic) {
            // The push is measured to the body's position, not to its bounds as damage is, so a
            // large body touched only at its rim may get none.
            const vec3 at = body->transform().position();
            body->add_impulse(away(origin, at) * blast.impulse * falloff(glm::length(at - origin)));
        }
    spawn_effect(engine, blast.effect, origin);
    if (blast.sound) play_sound_at(engine, blast.sound, origin, {.volume = blast.sound_volume});
    int damaged = 0;
    for (const Reached& r : reached) {
        const float amount = blast.damage * falloff(r.distance);
        // Checked again here because damage to an earlier receiver may have destroyed this one.
        // Receivers exactly at the edge get 0 and are not counted.
        if (amount <= 0.0f || r.component->is_destroyed()) continue;
        r.receiver->receive_area_damage({amount, origin, r.toward, skip ? &skip->transform() : nullptr});
        ++damaged;
    }
    return damaged;
}

// ---- falling props --------------------------------------------------------------------

void FallingProp::describe(engine::TypeBuilder<FallingProp>& type) {
    type.base<engine::Behaviour>()
        .field("hit_points", &FallingProp::hit_points)
        .field("fall_sound", &FallingProp::fall_sound)
        .field("mass", &FallingProp::mass)
        .op("ApplyDamage", &FallingProp::ApplyDamage);
}

void FallingProp::ApplyDamage(float amount) {
    if (fallen_) return;
    hit_points -= amount;
    if (hit_points > 0.0f) return;
    // Set before the virtual call, so damage arriving while it falls is ignored.
    fallen_ = true;
    fall();
}

void FallingProp::fall() {
    auto* body = game_object().get_component<engine::RigidBody>();
    if (!body) {
        // `mass` applies only to a body added here; an existing one keeps its own.
        body = &game_object().add_component<engine::RigidBody>();
        body->mass = mass;
    }
    body->is_kinematic = false;
    body->use_gravity = true;
    body->wake_up();
    if (fall_sound) play_sound_at(engine(), fall_sound, transform().position());
}

void FallingFruit::describe(engine::TypeBuilder<FallingFruit>& type) {
    type.base<FallingProp>().field("remove_after", &FallingFruit::remove_after).op("Remove", &FallingFruit::Remove);
}

void FallingFruit::Remove() { engine().destroy(game_object()); }

void FallingFruit::fall() {
    // Leaves the branch before the body turns dynamic, so the falling fruit no longer hangs under
    // the tree's transform.
    transform().set_parent(nullptr, true);
    FallingProp::fall();
    // The string must match the operation name registered in describe. The countdown starts at the
    // fall, not at spawn.
    if (remove_after > 0.0f) invoke("Remove", remove_after);
}

// ---- breakable ------------------------------------------------------------------------

engine::Routine BreakableObject::remove_later(engine::GameObject* shards, double seconds) {
    co_await engine::wait_seconds(seconds);
    if (shards) engine().destroy(*shards);
    engine().destroy(game_object());
}

void BreakableObject::describe(engine::TypeBuilder<BreakableObject>& type) {
    type.base<engine::Behaviour>()
        .field("hit_points", &BreakableObject::hit_points)
        .field("pieces", &BreakableObject::pieces)
        .field("piece_impulse", &BreakableObject::piece_impulse)
        .field("pieces_lifetime", &BreakableObject::pieces_lifetime)
        .field("break_sound", &BreakableObject::break_sound)
        .op("ApplyDamage", &BreakableObject::ApplyDamage);
}

void BreakableObject::ApplyDamage(float amount) {
    if (broken_) return;
    hit_points -= amount;
    if (hit_points <= 0.0f) break_apart();
}

void BreakableObject::break_apart() {
    broken_ = true;
    const vec3 center = transform().position();
    GameObject* shards = nullptr;
    if (pieces) {
        shards = &engine().instantiate(*pieces, center, transform().rotation());
        // The template is meant to be kept inactive, so the clone is switched on before its bodies
        // are pushed.
        shards->set_active(true);
        for (auto* body : shards->get_components_in_children<engine::RigidBody>())
            body->add_impulse(away(center, body->transform().position()) * piece_impulse);
    }
    if (break_sound) play_sound_at(engine(), break_sound, center);
    hide(game_object());
    // Without pieces, or with a lifetime of 0, there is nothing to wait for: this object goes at
    // once and any pieces stay.
    if (pieces_lifetime > 0.0f && shards)
        start_routine(remove_later(shards, pieces_lifetime), "remove_pieces");
    else
        engine().destroy(game_object());
}

// ---- explosives -----------------------------------------------------------------------

void ExplosiveObject::describe(engine::TypeBuilder<ExplosiveObject>& type) {
    type.base<engine::Behaviour>()
        .field("hit_points", &ExplosiveObject::hit_points)
        .field("delay", &ExplosiveObject::delay)
        .field("radius", &ExplosiveObject::radius)
        .field("damage", &ExplosiveObject::damage)
        .field("impulse", &ExplosiveObject::impulse)
        .field("layer_mask", &ExplosiveObject::layer_mask)
        .field("effect", &ExplosiveObject::effect)
        .field("sound", &ExplosiveObject::sound)
        .field("sound_volume", &ExplosiveObject::sound_volume)
        .op("ApplyDamage", &ExplosiveObject::ApplyDamage)
        .op("Explode", &ExplosiveObject::Explode);
}

BlastSettings ExplosiveObject::blast() const {
    // Positional, so the order must follow the members of BlastSettings. A `layer_mask` of -1
    // converts to 0xffffffff, every layer.
    return {radius, damage, impulse, static_cast<std::uint32_t>(layer_mask), effect, sound, sound_volume};
}

void ExplosiveObject::ApplyDamage(float amount) {
    // Damage after arming is dropped, so a second hit does not restart the countdown.
    if (armed_) return;
    hit_points -= amount;
    if (hit_points <= 0.0f) arm();
}

// Guards itself as well, because Mine calls it without going through the base ApplyDamage. With no
// delay the blast happens inside this call, possibly nested in the blast that caused it.
void ExplosiveObject::arm() {
    if (armed_) return;
    armed_ = true;
    if (delay > 0.0f) invoke("Explode", delay);
    else Explode();
}

void ExplosiveObject::Explode() {
    if (exploded_) return;
    // Sets both flags because the operation can be called without arming first. They must be up
    // before the blast, so that a neighbour's answering blast finds this one spent; a countdown
    // still pending then returns at the check above.
    armed_ = exploded_ = true;
    hide(game_object());
    detonate(engine(), transform().position(), blast(), this);
    engine().destroy(game_object());
}

void Mine::describe(engine::TypeBuilder<Mine>& type) {
    type.base<ExplosiveObject>().field("trigger_layers", &Mine::trigger_layers);
}

// Ignores `hit_points`: any positive amount arms it, and 0 does nothing.
void Mine::ApplyDamage(float amount) {
    if (amount > 0.0f) arm();
}

// Shifting the mask right by the layer leaves that layer's bit lowest: with the default mask,
// layer 13 gives 1 and layer 12 gives 0. The unsigned cast makes a negative mask shift in zeros.
void Mine::on_trigger_enter(engine::Collider& other) {
    // The collider may sit on a child of the creature or the player: look up the chain.
    for (const GameObject* o = &other.game_object(); o; o = o->parent_object())
        if (o->compare_tag("Player") || (static_cast<unsigned>(trigger_layers) >> o->layer()) & 1u) {
            arm();
            return;
        }
}

// Each type is added after the base its describe names, such as ExplosiveObject before Mine.
void register_kit_prop_types() {
    auto& registry = engine::type_registry();
    registry.add<engine::Behaviour>("Behaviour");
    registry.add<FallingProp>("FallingProp");
    registry.add<FallingFruit>("FallingFruit");
    registry.add<BreakableObject>("BreakableObject");
    registry.add<ExplosiveObject>("ExplosiveObject");
    registry.add<Mine>("Mine");
}

}  // namespace kit
