/*
 * Turns hits into lost hit points, NPC reactions and death. apply_damage() is the way in: it
 * considers retaliation, takes the damage, doubled for a backstab, and goes on to die() when
 * nothing is left. die() picks a plain or a ragdoll death by the number of rigid bodies; both
 * silence the brain, free the bodies and start the removal timer. The brain is optional, so the
 * steps that use it check for it first. Facts about the player come from the registry's player
 * link when it supplies them, else from the player's own components.
 */
#include "platform/kit/damage_receiver.h"

#include <vector>

#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"
#include "platform/engine/navigation/navigation.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/kit/npc_attack.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_registry.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_mover.h"

namespace kit {

namespace {

using engine::vec3;

/// Retaliation only starts once the NPC is below this share of its initial hit points.
constexpr float kRetaliateShare = 0.65f;
/// "Behind": the attacker is more than 120 degrees off the NPC's forward axis.
constexpr float kBackstabCos = -0.5f;
/// Player capsule height assumed when the player's mover does not say.
constexpr float kDefaultCapsuleHeight = 2.0f;

// Drops the height, so that a slope or a jump does not change the angle measured for a backstab.
vec3 flat(vec3 v) {
    v.y = 0.0f;
    return v;
}

}  // namespace

void DamageReceiver::awake() {
    // retaliate() measures the remaining share against this value, so it has to be taken before
    // the first hit.
    initial_hit_points = hit_points;
    find_brain();
}

// Adds a BodyModel only where nothing else gives the object a look: it has none yet, carries no
// camera, and every mesh below it merely dresses a body part. An object without meshes qualifies
// too.
void DamageReceiver::start() {
    engine::GameObject& self = game_object();
    if (self.get_component<engine::BodyModel>() || self.get_component_in_children<engine::Camera>()) return;
    for (const engine::MeshRenderer* renderer : self.get_components_in_children<engine::MeshRenderer>())
        if (!engine::dresses_body_part(*renderer)) return;  // a whole model of its own
    // The walk starts at the parent, as this object's own receiver would otherwise end it. A
    // receiver further up means this is a part of a larger body, which gets the model instead.
    for (const engine::Transform* up = transform().parent(); up; up = up->parent())
        if (up->game_object().get_component<DamageReceiver>()) return;
    self.add_component<engine::BodyModel>();
}

void DamageReceiver::find_brain() {
    if (!brain) brain = game_object().get_component<NpcBrain>();
}

void DamageReceiver::apply_damage(const DamageHit& hit) {
    // Hits on a dead body stop here, so die() is not entered again while hit points stay at zero.
    if (hit_points <= 0.0f) return;
    find_brain();  // the brain may have been added after this receiver woke
    const float damage = hit.damage;
    // Runs before the damage is taken, so it judges the hit points left by earlier hits. Out of
    // 100, a first hit of 40 sees a share of 1.0 and provokes nothing; the second sees 0.6 and
    // may.
    retaliate(hit);
    // Tests the plain damage, while a backstab takes twice as much. With 50 points and a damage of
    // 30 the test passes, the backstab leaves -10, and the code falls through to the death below.
    // A backstab also skips on_hurt() and the hunt.
    if (hit_points - damage > 0.0f) {
        if (is_backstab(hit)) {
            hit_points -= 2.0f * damage;
            if (slow_mo_backstab) start_bullet_time(backstab_time);
        } else {
            hit_points -= damage;
            on_hurt(hit);
            if (brain && may_hunt_when_hurt()) {
                brain->hunt_player = true;
                // An NPC in a fight with another finishes it first; hunt_player then leads on.
                if (!brain->target_npc()) brain->set_target_player();
                // The subtraction left hit points above zero, so this check matters only if
                // on_hurt() or a brain call has lowered them since.
                if (hit_points > 0.0f) set_animator_bool("AlertHunt", true);
            }
        }
        if (hit_points > 0.0f) return;
    }
    hit_points = 0.0f;
    die(hit);
}

void DamageReceiver::retaliate(const DamageHit& hit) {
    // The damaged flag limits retaliation to one time while it stays set. A brain already hunting
    // the player keeps its target, and explosions provoke nobody.
    if (!brain || brain->damaged || brain->hunt_player || !hit.attacker || hit.is_explosion) return;
    // The first test also guards the division against an initial value of zero.
    if (initial_hit_points <= 0.0f || hit_points / initial_hit_points >= kRetaliateShare) return;
    if (hit.is_player) {
        if (!brain->ignore_friendly_fire && may_hunt_when_hurt()) {
            // A quarter of the capsule height: the default of 2.0 gives 0.5.
            brain->target_eye_height = player_capsule_height() * 0.25f;
            brain->set_target_player();
        }
    } else if (NpcBrain* other = hit.attacker->game_object().get_component_in_parent<NpcBrain>();
               other && other != brain && other->is_active_and_enabled() && other->faction != brain->faction) {
        brain->set_target_npc(*other);
    }
    // Set even when neither branch chose a target, so a hit from the NPC's own faction uses up the
    // retaliation as well.
    brain->damaged = true;
}

bool DamageReceiver::is_backstab(const DamageHit& hit) const {
    if (!hit.is_player) return false;
    auto& registry = engine().service<NpcRegistry>();
    // The link's callback may be unset, so it is tested before the call; without it no hit counts
    // as a backstab.
    if (!registry.player_link().melee_ready || !registry.player_link().melee_ready()) return false;
    const engine::Transform* player = registry.player();
    // Prefers where the player stands now to the position recorded in the hit.
    const vec3 from = player ? player->position() : hit.attacker_position;
    const vec3 to_attacker = flat(from - transform().position());
    const vec3 forward = flat(transform().forward());
    // Vectors this short have no usable direction, as when the attacker is straight above, and
    // normalizing them would divide by almost zero.
    if (glm::length(to_attacker) < 1e-4f || glm::length(forward) < 1e-4f) return false;
    // The dot product is the cosine of the angle between facing and attacker: -1 directly behind
    // passes, 0 at the side does not.
    return glm::dot(glm::normalize(forward), glm::normalize(to_attacker)) < kBackstabCos;
}

void DamageReceiver::die(const DamageHit& hit) {
    on_lethal_hit(hit);
    if (brain && brain->voice) brain->voice->stop();
    // The random number is drawn only for the player's kills, because && stops at the first false
    // operand.
    if (hit.is_player && engine().random().value() <= slow_mo_death_chance) start_bullet_time(slow_mo_death_time);
    const auto bodies = game_object().get_components_in_children<engine::RigidBody>(true);
    // A ragdoll needs several bodies; an object with one or none dies the plain way.
    if (bodies.size() <= 1) {
        plain_death(hit);
    } else {
        ragdoll_death(hit);
    }
}

void DamageReceiver::silence_brain() {
    if (!brain) return;
    // Movement is stopped while the agent is still enabled; the agent is switched off last.
    brain->stop_moving();
    if (NpcAttack* attack = brain->attack()) attack->set_enabled(false);
    if (engine::NavAgent* agent = brain->agent()) agent->set_enabled(false);
}

void DamageReceiver::plain_death(const DamageHit& hit) {
    silence_brain();
    if (brain) brain->set_enabled(false);
    set_animator_bool("Attack", false);
    set_animator_bool("AlertHunt", false);
    for (engine::RigidBody* body : game_object().get_components_in_children<engine::RigidBody>(true)) {
        release_body(*body);
        on_body_released(*body);
    }
    start_body_removal();
    on_plain_death(hit);
}

void DamageReceiver::ragdoll_death(const DamageHit& hit) {
    // A second call would repeat the sound, the push and the hooks.
    if (ragdoll_active_) return;
    ragdoll_active_ = true;
    if (death_sound)
        engine().service<engine::Audio>().play_clip_at_point(death_sound, transform().position());
    if (brain) {
        engine().service<NpcRegistry>().remove(*brain);
        // Ends the brain's routines before it is silenced, so none of them resumes afterwards and
        // moves the body again.
        brain->stop_all_routines();
    }
    silence_brain();
    if (brain && brain->animator) brain->animator->set_integer("AnimState", 5);
    set_animator_bool("Attack", false);
    set_animator_bool("AlertHunt", false);
    for (engine::RigidBody* body : game_object().get_components_in_children<engine::RigidBody>(true)) {
        release_body(*body);
        body->wake_up();
        on_body_released(*body);
    }
    if (hit.hit_body && hit.body_force != 0.0f) {
        vec3 dir = hit.attack_direction;
        // Falls back to the line from the attacker to the point hit. If that is too short as well,
        // the body just drops without a push.
        if (glm::length(dir) < 1e-4f) dir = hit.position - hit.attacker_position;
        if (glm::length(dir) > 1e-4f)
            start_routine(push_body_routine(hit.hit_body, glm::normalize(dir) * hit.body_force, hit.position),
                          "ragdoll_push");
    }
    start_body_removal();
    on_ragdoll_death(hit);
    // Unlike a plain death, this one switches the receiver itself off too, after the hook has run.
    set_enabled(false);
    if (brain) brain->set_enabled(false);
}

void DamageReceiver::release_body(engine::RigidBody& body) {
    body.is_kinematic = false;
    // The dead fall onto the ground and props and lie there; the living and the other dead
    // pass through them, so a field of them asks the simulation for next to nothing.
    body.debris = true;
}

// Takes its arguments by value: the routine resumes in a later frame, when the hit they came from
// may be gone.
engine::Routine DamageReceiver::push_body_routine(engine::RigidBody* body, vec3 impulse, vec3 point) {
    // The body turns dynamic at the next physics sync; an impulse on it before would be lost.
    co_await engine::next_frame();
    engine().service<engine::Physics>().sync_transforms();
    // The body lives under this object, so it is still there while this routine runs.
    body->add_force_at_position(impulse, point, engine::ForceMode::Impulse);
}

void DamageReceiver::start_body_removal() {
    // A delay of zero or less leaves the body lying for good, and the flag keeps a second timer
    // from starting.
    if (removal_started_ || body_removal_delay <= 0.0f) return;
    removal_started_ = true;
    start_routine(body_removal_routine(body_removal_delay), "body_removal");
}

engine::Routine DamageReceiver::body_removal_routine(float delay) {
    co_await engine::wait_seconds(delay);
    remove_body();
}

// Also registered as an operation, so it can be called without waiting for the timer. Deactivating
// keeps the object in existence, where Destroy gives it up.
void DamageReceiver::remove_body() {
    if (body_removal == BodyRemoval::Destroy) {
        engine().destroy(game_object());
    } else {
        game_object().set_active(false);
    }
}

void DamageReceiver::start_bullet_time(float seconds) {
    auto& registry = engine().service<NpcRegistry>();
    if (registry.player_link().start_bullet_time) {
        registry.player_link().start_bullet_time(seconds);
        return;
    }
    engine::Transform* player = registry.player();
    PlayerController* controller = player ? player->game_object().get_component<PlayerController>() : nullptr;
    // Started on the player's controller, so the routine belongs to the player and not to this
    // object, which is dying and may be removed first. Without a controller nothing happens.
    if (controller) controller->start_routine(controller->bullet_time_routine(seconds), "bullet_time_routine");
}

// Asks the link first, then the player's mover, and settles for the default when neither exists.
float DamageReceiver::player_capsule_height() const {
    auto& registry = engine().service<NpcRegistry>();
    if (registry.player_link().capsule_height) return registry.player_link().capsule_height();
    engine::Transform* player = registry.player();
    const PlayerMover* mover = player ? player->game_object().get_component<PlayerMover>() : nullptr;
    return mover ? mover->capsule_height() : kDefaultCapsuleHeight;
}

void DamageReceiver::set_animator_bool(std::string_view parameter, bool value) {
    if (brain && brain->animator) brain->animator->set_bool(parameter, value);
}

// Leaves out initial_hit_points, which awake() derives from hit_points.
void DamageReceiver::describe(engine::TypeBuilder<DamageReceiver>& type) {
    type.base<engine::Behaviour>()
        .field("hit_points", &DamageReceiver::hit_points)
        .field("death_sound", &DamageReceiver::death_sound)
        .field("slow_mo_death_chance", &DamageReceiver::slow_mo_death_chance)
        .field("slow_mo_death_time", &DamageReceiver::slow_mo_death_time)
        .field("slow_mo_backstab", &DamageReceiver::slow_mo_backstab)
        .field("backstab_time", &DamageReceiver::backstab_time)
        .field("body_removal_delay", &DamageReceiver::body_removal_delay)
        .field("body_removal", &DamageReceiver::body_removal)
        .field("brain", &DamageReceiver::brain)
        .op("RemoveBody", &DamageReceiver::remove_body);
}

}  // namespace kit
