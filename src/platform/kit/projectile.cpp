/*
 * Flies a pooled projectile by testing the line between its positions on successive updates, so a
 * fast one does not skip thin colliders. A launch starts the flight, the first collider that
 * counts ends it and takes the damage, and after a delay the object goes back to its pool. Launch
 * must come after the object is enabled and placed, because enabling clears the flight and the
 * first tested line starts at the launch position.
 */
#include "platform/kit/projectile.h"

#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/props.h"

namespace kit {

namespace {

// Searches by dynamic_cast over the live components, so T can be a plain interface that a
// component implements.
template <class T>
T* first_of(engine::GameObject& object) {
    for (auto& c : object.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) return t;
    return nullptr;
}

}  // namespace

void Projectile::launch(const ProjectileLaunch& launch) {
    launch_ = launch;
    last_position_ = transform().position();
    flying_ = true;
    return_at_ = -1.0;
    hidden_until_ = engine().time().time() + launch.visibility_delay;
    show(launch.visibility_delay <= 0.0f);
    // Undoes the kinematic state that sticking left on the body in an earlier flight.
    if (auto* body = game_object().get_component<engine::RigidBody>()) body->is_kinematic = false;
}

void Projectile::on_enable() {
    // Coming out of the pool: nothing of the last flight carries over until launched.
    flying_ = false;
    return_at_ = -1.0;
}

void Projectile::update() {
    const double now = engine().time().time();
    if (hidden_ && now >= hidden_until_) show(true);
    if (return_at_ >= 0.0 && now >= return_at_) {
        // Cleared first so the return happens once. An object that the pool does not take back is
        // switched off instead.
        return_at_ = -1.0;
        if (!ObjectPool::release(game_object())) game_object().set_active(false);
        return;
    }
    if (!flying_) return;
    const engine::vec3 at = transform().position();
    const engine::vec3 path = at - last_position_;
    // Returns before last_position_ moves on, so very small steps add up until they are long
    // enough to test.
    if (glm::length(path) < 1e-6f) return;
    auto& physics = engine().service<engine::Physics>();
    engine::vec3 from = last_position_;
    last_position_ = at;
    // The shooter's own colliders, and the projectile's own with whatever stuck in it on an
    // earlier flight, are flown through: test again from just past each one. Sticking into
    // something the projectile carries would make it its own parent.
    for (int tries = 0; tries < 4; ++tries) {
        const auto met = physics.linecast(from, at, static_cast<std::uint32_t>(hit_mask));
        if (!met) return;
        const engine::Transform& met_at = met->collider->transform();
        const bool own = &met_at == &transform() || met_at.is_child_of(transform());
        if (!own && !ignored(met->collider->game_object())) return hit(*met, glm::normalize(path));
        // Starts 1 cm past the met point so that the next test does not meet the same surface
        // again.
        from = met->point + glm::normalize(path) * 0.01f;
    }
}

// Walks up the parents, so a collider on any child of the shooter's object is ignored too.
bool Projectile::ignored(const engine::GameObject& object) const {
    if (!launch_.ignore) return false;
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (&t->game_object() == launch_.ignore) return true;
    return false;
}

void Projectile::hit(const engine::RaycastHit& met, const engine::vec3& along) {
    flying_ = false;
    // The body may already be past the surface by now; this puts it back at the point of impact.
    transform().set_position(met.point);
    deal_damage(met.collider->game_object(), met.point, along);
    auto* body = game_object().get_component<engine::RigidBody>();
    if (sticks) {
        if (body) {
            body->set_velocity(engine::vec3{0.0f});
            body->set_angular_velocity(engine::vec3{0.0f});
            body->is_kinematic = true;
        }
        // As a child of the struck collider, the projectile moves along with it until it is
        // returned.
        transform().set_parent(&met.collider->transform());
    } else if (body) {
        body->set_velocity(engine::vec3{0.0f});
    }
    return_at_ = engine().time().time() + return_after;
}

// A projectile receiver takes the hit alone, and next a damage receiver does. Only without either
// do props get it: a falling prop as well as a breakable or explosive one, with breakable chosen
// before explosive.
void Projectile::deal_damage(engine::GameObject& object, const engine::vec3& point, const engine::vec3& along) const {
    // For example, damage 20 with a factor of 0.5 and a bonus of 10 gives 25.
    const float damage = launch_.damage + launch_.damage_bonus_factor * damage_bonus;
    if (auto* receiver = first_of<ProjectileReceiver>(object)) {
        receiver->receive_projectile_hit({.point = point,
                                          .damage = damage,
                                          .direction = along,
                                          .attacker_position = launch_.attacker_position,
                                          .attacker = launch_.attacker});
        return;
    }
    if (auto* npc = object.get_component<DamageReceiver>()) {
        npc->apply_damage({.position = point,
                           .damage = damage,
                           .attack_direction = along,
                           .attacker_position = launch_.attacker_position,
                           .attacker = launch_.attacker,
                           .is_player = true});
        return;
    }
    if (auto* prop = object.get_component<FallingProp>()) prop->ApplyDamage(damage);
    if (auto* breakable = object.get_component<BreakableObject>())
        breakable->ApplyDamage(damage);
    else if (auto* explosive = object.get_component<ExplosiveObject>())
        explosive->ApplyDamage(damage);
}

// Only the renderers are switched, so a projectile still hidden by its launch delay flies and hits
// as usual.
void Projectile::show(bool visible) {
    hidden_ = !visible;
    for (engine::MeshRenderer* r : game_object().get_components_in_children<engine::MeshRenderer>(true))
        r->set_enabled(visible);
}

void Projectile::describe(engine::TypeBuilder<Projectile>& type) {
    type.base<engine::Behaviour>()
        .field("damage_bonus", &Projectile::damage_bonus)
        .field("hit_mask", &Projectile::hit_mask)
        .field("sticks", &Projectile::sticks)
        .field("return_after", &Projectile::return_after);
}

}  // namespace kit
