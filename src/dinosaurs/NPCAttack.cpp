/*
 * Turns attack requests into ray strikes and spreads bursts over frames. Fire lets a strike
 * through only when the fireRate window is open, then FireOneShot aims, casts the ray, and pushes
 * and damages the first foreign hit. update reopens the window, calls Fire again while a burst has
 * strikes left and runs the muzzle flash. The two sides share shooting, shootStartTime, shotsFired
 * and doneShooting. The player's parts are optional: without them strikes still work, but without
 * marks or tracers.
 */
#include "dinosaurs/NPCAttack.h"

#include "dinosaurs/LocationDamage.h"
#include "level/GameManager.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/camera_controller.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_mover.h"
#include "platform/kit/props.h"

namespace {

using engine::vec3;

// The address check covers a collider on the root object itself, is_child_of those on the parts
// below it.
bool belongs_to(const engine::Transform& t, const engine::Transform& root) {
    return &t == &root || t.is_child_of(root);
}

/// The player object as the camera rig on the main camera names it.
engine::GameObject* rig_player(engine::Engine& e) {
    engine::Camera* camera = e.service<engine::Graphics>().main_camera();
    auto* rig = camera ? camera->game_object().get_component<kit::CameraController>() : nullptr;
    return rig ? rig->player_object : nullptr;
}

// The controller's weapon comes first and the camera rig below the player is the fallback. Returns
// null when neither names a weapon or the weapon has no effects component.
kit::ImpactEffects* weapon_effects(engine::GameObject& player) {
    engine::GameObject* weapon = nullptr;
    if (auto* controller = player.get_component<kit::PlayerController>()) weapon = controller->weapon_object;
    if (!weapon)
        if (auto* rig = player.get_component_in_children<kit::CameraController>()) weapon = rig->weapon_object;
    return weapon ? weapon->get_component<kit::ImpactEffects>() : nullptr;
}

}  // namespace

float NPCAttack::now() const { return static_cast<float>(engine().time().time()); }

void NPCAttack::on_enable() {
    find_own_parts();
    // A strike through a crowd returns every body part on the way; room for a pack's worth
    // keeps strikes from growing the buffer in play.
    hits.reserve(kStrikeHitRoom);
    // Puts the last strike far enough back for the first one to pass at once. At time 0 with
    // fireRate 0.097 the start is -0.194, so the window has closed and the flash share is over
    // too.
    shootStartTime = -2.0f * fireRate;
}

void NPCAttack::find_own_parts() {
    myTransform = &transform();
    // Each reference is looked up only when unset, so scene data takes precedence and enabling
    // again costs no new search.
    if (!AIComponent) AIComponent = game_object().get_component<kit::NpcBrain>();
    if (!aSource) aSource = game_object().get_component<engine::AudioSource>();
    if (muzzleFlash) muzzleFlashTransform = &muzzleFlash->transform();
}

// The player's parts are looked up when the scene starts, not on enable: a dinosaur is
// enabled while its scene is still being built (the player comes later in the level scene)
// and the previous scene's player may not be gone yet.
void NPCAttack::start() { find_player_parts(); }

void NPCAttack::find_player_parts() {
    if (!playerObj) playerObj = rig_player(engine());
    // The brain is asked only when the main camera has no rig or the rig names no player.
    if (!playerObj && AIComponent) playerObj = AIComponent->player_object();
    if (!playerObj) return;
    if (!FPSWalker) FPSWalker = playerObj->get_component<kit::PlayerMover>();
    if (!WeaponEffectsComponent) WeaponEffectsComponent = weapon_effects(*playerObj);
}

void NPCAttack::update() {
    // The window is reopened before the burst check, so a burst strike that is due can happen in
    // this same update.
    if (shootStartTime + fireRate < now()) shooting = false;
    // With burstShots 3 and no extra, the brain's Fire makes strike 1, later updates make 2 and 3,
    // and the update that finds shotsFired at 3 ends the burst. With burstShots 0 and no extra,
    // the first check after a strike already ends it.
    if (burst_continues()) {
        Fire();
        if (!randBurstState) {
            // Drawn once per burst, on the first update that continues it. randomShots 3 gives 0,
            // 1 or 2 more strikes; 0 skips the draw, which would have an empty range.
            randShotsAmt = randomShots > 0 ? engine().random().range(0, randomShots) : 0;
            randBurstState = true;
        }
    } else {
        shotsFired = 0;
        // Holds the burst control back until the next strike made through Fire clears it.
        doneShooting = true;
        randBurstState = false;
    }
    if (muzzleFlash) show_muzzle_flash();
}

bool NPCAttack::burst_continues() const {
    // doneShooting is true until a strike is made, so update never begins an attack by itself.
    if (doneShooting || shotsFired >= burstShots + randShotsAmt || !AIComponent) return false;
    const engine::Transform* target = AIComponent->target();
    if (!target) return false;
    if (target == AIComponent->player_transform()) return true;
    // The brain may target the player's lean object instead of the player's own transform; both
    // count as the player.
    if (FPSWalker && FPSWalker->lean_object && target == &FPSWalker->lean_object->transform()) return true;
    const kit::NpcBrain* npc = AIComponent->target_npc();
    // A burst at another creature ends as soon as that creature's brain is disabled.
    return npc && npc->enabled();
}

// mFlashState means a strike has happened whose flash is not yet shown. The first update within
// the share, about 0.032 s at fireRate 0.097, turns the flash on and clears the flag; once the
// share has passed, the flash goes off.
void NPCAttack::show_muzzle_flash() {
    if (now() - shootStartTime < kFlashShare * fireRate) {
        if (mFlashState) {
            muzzleFlash->set_enabled(true);
            mFlashState = false;
        }
    } else if (!mFlashState) {
        muzzleFlash->set_enabled(false);
    }
}

void NPCAttack::Fire() {
    if (reloading) {
        shooting = false;
        return;
    }
    // Calls may come from the brain and from update in the same frame; this gate keeps them from
    // striking twice within one window.
    if (shooting) {
        // The strike comes on a later call.
        if (shootStartTime + fireRate < now()) shooting = false;
        return;
    }
    FireOneShot();
    shootStartTime = now();
    shooting = true;
    // Lets update carry on with the burst, if one is configured.
    doneShooting = false;
}

void NPCAttack::FireOneShot() {
    // Without a brain the aim point and the ray origin are both the dinosaur's own position. reach
    // is then 0, so nothing is hit, yet the strike still sounds and counts.
    targetPos = aim_point();
    rayOrigin = transform().position() + engine::kUp * (AIComponent ? AIComponent->eye_height : 0.0f);
    const vec3 to_target = targetPos - rayOrigin;
    const float reach = glm::length(to_target);
    // Dividing by a length near zero would spoil the direction, so a zero vector stands in and the
    // tracer and ray below are skipped.
    targetDir = reach > 1e-6f ? to_target / reach : vec3(0.0f);
    if (muzzleFlashTransform && WeaponEffectsComponent && reach > 1e-6f)
        WeaponEffectsComponent->tracer_from(targetDir, muzzleFlashTransform->position(), -3.0f, 0.0f, false);
    // Clearing keeps the capacity reserved in on_enable.
    hits.clear();
    // Converted to unsigned, -1 has all 32 bits set and so selects every layer.
    const auto mask = static_cast<std::uint32_t>(AIComponent ? AIComponent->search_mask : -1);
    // The ray is only as long as the distance to the aim point, so nothing behind that point is
    // struck.
    if (reach > 1e-6f) engine().service<engine::Physics>().raycast_all(hits, rayOrigin, targetDir, reach, mask);
    // Points into hits, so the buffer must stay unchanged until strike returns.
    const engine::RaycastHit* hit = first_foreign_hit();
    hitObject = hit != nullptr;
    if (hit) {
        push(*hit);
        strike(*hit);
    }
    play_strike_sound();
    mFlashState = true;
    ++shotsFired;
    // update has to run for the burst and the flash to finish, so a strike leaves the component
    // enabled.
    set_enabled(true);
}

// The offset is drawn per axis, so it fills a cube: with inaccuracy 0.5 a corner lies about 0.87 m
// from the centre.
vec3 NPCAttack::scatter() {
    auto& random = engine().random();
    return {random.range(-inaccuracy, inaccuracy), random.range(-inaccuracy, inaccuracy),
            random.range(-inaccuracy, inaccuracy)};
}

// Close up, the last seen position is used as it is. Farther away scatter is added, and a standing
// player is also aimed at target_eye_height higher, along the player's own up direction. Other
// creatures and a crouched or prone player get no such lift.
vec3 NPCAttack::aim_point() {
    if (!AIComponent) return transform().position();
    const vec3 seen = AIComponent->last_seen_position;
    if (glm::distance(transform().position(), seen) <= kExactAimRange) return seen;
    const vec3 aim = seen + scatter();
    if (AIComponent->target_npc()) return aim;
    if (FPSWalker && (FPSWalker->crouched || FPSWalker->prone)) return aim;
    const vec3 up = playerObj ? playerObj->transform().up() : engine::kUp;
    return aim + up * AIComponent->target_eye_height;
}

// The ray from the eyes may cross the dinosaur's own colliders, so these are passed over;
// otherwise it could strike itself.
const engine::RaycastHit* NPCAttack::first_foreign_hit() const {
    for (const auto& h : hits)
        if (!belongs_to(h.collider->transform(), transform())) return &h;
    return nullptr;
}

void NPCAttack::push(const engine::RaycastHit& hit) const {
    engine::RigidBody* body = hit.collider->attached_rigid_body();
    if (!body) return;
    const double step = engine().time().fixed_delta();
    // Dividing by the step keeps force times step constant: force 20 gives 10 at a 0.02 s step and
    // 20 at 0.01 s, a product of 0.2 both times.
    body->add_force_at_position(targetDir * force / static_cast<float>(step * 100.0), hit.point);
}

void NPCAttack::strike(const engine::RaycastHit& hit) {
    engine::GameObject& object = hit.collider->game_object();
    const int layer = object.layer();
    // A hit on the player leaves no impact mark.
    if (layer != kPlayerSecondaryLayer && layer != kPlayerLayer && WeaponEffectsComponent)
        WeaponEffectsComponent->impact(*hit.collider, hit.point, true, isMeleeAttack, hit.normal);
    // Rolled before the dispatch because the handlers below read damageAmt. With damage 10 the
    // roll lies between 10 and 20.
    damageAmt = engine().random().range(damage, 2.0f * damage);
    switch (layer) {
        case kPropLayer: strike_prop(object); break;
        case kPlayerLayer: strike_player(object, true); break;
        case kPlayerSecondaryLayer: strike_player(object, false); break;
        // Heads take a strike like any other part: only the player's shots are multiplied.
        case kBodyPartLayer:
        case kHeadLayer: strike_dinosaur(object, hit.point); break;
        // Other layers still get the push and the mark, but no damage.
        default: break;
    }
}

void NPCAttack::strike_prop(engine::GameObject& object) const {
    if (auto* fruit = object.get_component<kit::FallingFruit>()) fruit->ApplyDamage(damageAmt);
    // An object that is both breakable and explosive is damaged only as breakable; the fruit check
    // above is independent of this choice.
    if (auto* breakable = object.get_component<kit::BreakableObject>()) {
        breakable->ApplyDamage(damageAmt);
    } else if (auto* explosive = object.get_component<kit::ExplosiveObject>()) {
        explosive->ApplyDamage(damageAmt);  // a mine is one too, and goes off on any damage
    }
}

void NPCAttack::strike_player(engine::GameObject& object, bool may_kill_view) {
    if (auto* player = object.get_component<kit::PlayerController>()) {
        // Read before the damage is applied, since afterwards a killing strike could not be told
        // from one on a body.
        const bool was_alive = !player->dead();
        player->apply_damage(damageAmt, &transform(), isMeleeAttack);
        // Only the strike that killed brings its dinosaur's view up; a pack biting on at the
        // body would raise one view, and one body, per dinosaur.
        if (may_kill_view && was_alive && player->hit_points <= 0.0f) invoke("SetKillCamera", kKillCameraDelay);
    }
    // A collider used for leaning passes the damage on by its own component, and a hit through it
    // does not schedule the kill view.
    if (auto* lean = object.get_component<kit::LeanCollider>()) lean->apply_damage(damageAmt, &transform(), isMeleeAttack);
}

void NPCAttack::strike_dinosaur(engine::GameObject& object, const vec3& point) const {
    const vec3 from = transform().position();
    engine::Transform* self = myTransform;
    if (auto* receiver = object.get_component<kit::DamageReceiver>())
        receiver->apply_damage({.position = point, .damage = damageAmt, .attacker_position = from, .attacker = self});
    // The two false arguments say that neither the player nor an explosion caused the hit, so the
    // part applies no multiplier and plays no kill sound.
    if (auto* part = object.get_component<LocationDamage>())
        part->ApplyDamage(point, damageAmt, vec3(0.0f), from, self, false, false);
}

void NPCAttack::play_strike_sound() {
    if (!aSource) return;
    aSource->clip = firesnd;
    aSource->pitch = engine().random().range(fireFxRandPitch, 1.0f);
    // The division cancels the source's own volume: at 0.5 the shot is played at 1.6, which comes
    // out as 0.8. A muted source is skipped, which also avoids dividing by zero.
    if (aSource->volume > 0.0f && firesnd) aSource->play_one_shot(firesnd, kStrikeVolume / aSource->volume);
}

// Runs after a delay, so every object is checked at the moment of the call; each of them is
// optional.
void NPCAttack::SetKillCamera() {
    if (KillCamera) KillCamera->set_active(true);
    if (KilledCharacter) KilledCharacter->set_active(true);
    if (GameManager::Instance && GameManager::Instance->bloodSplatter)
        GameManager::Instance->bloodSplatter->game_object().set_active(false);
}

// hits is not registered, as FireOneShot refills it for each strike. strike_player schedules
// SetKillCamera by its registered name, so the two strings have to change together.
void NPCAttack::describe(engine::TypeBuilder<NPCAttack>& type) {
    type.base<kit::NpcAttack>()
        .field("KillCamera", &NPCAttack::KillCamera)
        .field("KilledCharacter", &NPCAttack::KilledCharacter)
        .field("AIComponent", &NPCAttack::AIComponent)
        .field("WeaponEffectsComponent", &NPCAttack::WeaponEffectsComponent)
        .field("FPSWalker", &NPCAttack::FPSWalker)
        .field("playerObj", &NPCAttack::playerObj)
        .field("myTransform", &NPCAttack::myTransform)
        .field("targetPos", &NPCAttack::targetPos)
        .field("range", &NPCAttack::range)
        .field("inaccuracy", &NPCAttack::inaccuracy)
        .field("fireRate", &NPCAttack::fireRate)
        .field("burstShots", &NPCAttack::burstShots)
        .field("randomShots", &NPCAttack::randomShots)
        .field("force", &NPCAttack::force)
        .field("damage", &NPCAttack::damage)
        .field("isMeleeAttack", &NPCAttack::isMeleeAttack)
        .field("damageAmt", &NPCAttack::damageAmt)
        .field("doneShooting", &NPCAttack::doneShooting)
        .field("shotsFired", &NPCAttack::shotsFired)
        .field("randBurstState", &NPCAttack::randBurstState)
        .field("randShotsAmt", &NPCAttack::randShotsAmt)
        .field("shooting", &NPCAttack::shooting)
        .field("reloading", &NPCAttack::reloading)
        .field("mFlashState", &NPCAttack::mFlashState)
        .field("rayOrigin", &NPCAttack::rayOrigin)
        .field("targetDir", &NPCAttack::targetDir)
        .field("hitObject", &NPCAttack::hitObject)
        .field("muzzleFlash", &NPCAttack::muzzleFlash)
        .field("muzzleFlashTransform", &NPCAttack::muzzleFlashTransform)
        .field("firesnd", &NPCAttack::firesnd)
        .field("fireFxRandPitch", &NPCAttack::fireFxRandPitch)
        .field("aSource", &NPCAttack::aSource)
        .field("shootStartTime", &NPCAttack::shootStartTime)
        .op("Fire", &NPCAttack::Fire)
        .op("SetKillCamera", &NPCAttack::SetKillCamera);
}
