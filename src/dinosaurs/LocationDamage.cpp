/*
 * Passes hits on one body part to the damage receiver that its brain holds. ApplyDamage scales
 * player hits, hands over the hit and then looks at the remaining hit points to decide on the kill
 * sound and a possible bullet time. on_enable must have run first, because it sets the multiplier
 * and the rigid body sent along with each hit. The collision callback is separate and works on
 * pairs of parts, using each brain's enabled state as the sign of life.
 */
#include "dinosaurs/LocationDamage.h"

#include "platform/engine/audio/audio.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/positional_sound.h"

engine::Ref<LocationDamage> LocationDamage::instance;

namespace {
constexpr const char* kMissingBrain =
    "<color=red>LocationDamage:</color> NPC body part hit without reference to its main AI script component, "
    "please set reference in inspector.";
}  // namespace

void LocationDamage::awake() {
    instance = this;
    // A brain set in scene data is kept when the search finds none.
    if (auto* brain = game_object().get_component_in_parent<kit::NpcBrain>()) AIComponent = brain;
}

void LocationDamage::on_enable() {
    // Scene data never keeps its own multiplier: the layer decides.
    damageMultiplier = game_object().layer() == kHeadLayer ? kHeadMultiplier : kBodyMultiplier;
    // Any chance above 0 has to be set after enabling, since each enable resets it.
    sloMoKillChance = 0.0f;
    headShotState = false;
    myTransform = &transform();
    thisRigidBody = game_object().get_component<engine::RigidBody>();
}

void LocationDamage::on_destroy() {
    // A part created later may have taken the slot, and its registration must survive this one's
    // destruction.
    if (instance == this) instance = nullptr;
}

void LocationDamage::ApplyDamage(const engine::vec3& position, float damage, const engine::vec3& attackDir,
                                 const engine::vec3& attackerPos, engine::Transform* attacker, bool isPlayer,
                                 bool isExplosion) {
    kit::DamageReceiver* receiver = AIComponent ? AIComponent->damage_receiver.get() : nullptr;
    // Without a brain or its receiver there is nobody to damage, so the hit is logged and dropped.
    if (!receiver) {
        log().info(kMissingBrain);
        return;
    }
    // Only the player's hits count the body part's multiplier.
    receiver->apply_damage({.position = position,
                            .damage = isPlayer ? damage * damageMultiplier : damage,
                            .attack_direction = attackDir,
                            .attacker_position = attackerPos,
                            .attacker = attacker,
                            .is_player = isPlayer,
                            .is_explosion = isExplosion,
                            .hit_body = thisRigidBody.get(),
                            .body_force = damageForce});
    // Read after apply_damage, so the points include this hit. A hit of 10 arrives as 11.5 on a
    // body part or 20 on a head when the player made it, and as 10 from anyone else.
    if (isPlayer && headShot && !headShotState && receiver->hit_points <= 0.0f)
        play_close_kill_sound(attackerPos, isExplosion);
}

void LocationDamage::play_close_kill_sound(const engine::vec3& attackerPos, bool isExplosion) {
    // A distant or explosive kill returns before headShotState is set, so it does not use up the
    // one sound.
    if (glm::distance(transform().position(), attackerPos) >= kKillSoundRange || isExplosion) return;
    kit::play_sound_at(engine(), headShot, transform().position(), {.volume = 0.6f, .spatial_blend = 0.0f});
    if (sloMoKillChance >= engine().random().value()) {
        // AIComponent cannot be null here, as ApplyDamage returned earlier without it; the player
        // controller still can be.
        if (kit::PlayerController* player = AIComponent->player_controller())
            player->start_routine(player->bullet_time_routine(sloMoTime), "bullet_time_routine");
    }
    headShotState = true;
}

// Looks the body up afresh, so it does not depend on on_enable having run.
void LocationDamage::SetRigidBodyfalse() {
    if (auto* body = game_object().get_component<engine::RigidBody>()) body->is_kinematic = false;
}

void LocationDamage::on_collision_enter(const engine::Collision& collision) {
    // Only the living side acts: a disabled brain makes the dead part's own callback stop here.
    if (!AIComponent || !AIComponent->enabled() || !collision.collider) return;
    const auto* other = collision.collider->game_object().get_component<LocationDamage>();
    // Anything that is not a body part with a disabled brain keeps colliding normally.
    if (!other || !other->AIComponent || other->AIComponent->enabled()) return;
    if (auto* own = game_object().get_component<engine::Collider>())
        engine().service<engine::Physics>().ignore_collision(*own, *collision.collider);
}

void LocationDamage::describe(engine::TypeBuilder<LocationDamage>& type) {
    type.base<engine::Behaviour>()
        .static_field("instance", &LocationDamage::instance)
        .field("EDamage", &LocationDamage::EDamage)
        .field("IsHeadShot", &LocationDamage::IsHeadShot)
        .field("AIComponent", &LocationDamage::AIComponent)
        .field("damageMultiplier", &LocationDamage::damageMultiplier)
        .field("damageForce", &LocationDamage::damageForce)
        .field("headShot", &LocationDamage::headShot)
        .field("headShotState", &LocationDamage::headShotState)
        .field("sloMoKillChance", &LocationDamage::sloMoKillChance)
        .field("sloMoTime", &LocationDamage::sloMoTime)
        .field("myTransform", &LocationDamage::myTransform)
        .field("thisRigidBody", &LocationDamage::thisRigidBody)
        .op("SetRigidBodyfalse", &LocationDamage::SetRigidBodyfalse);
}
