// Hit resolution: pushes, prop and dinosaur damage through the body parts, headshots, blood
// and surface effects, and the kill camera's start, flight and return.

#include <cstdio>

#include "dinosaurs/DinoBrain.h"
#include "dinosaurs/LocationDamage.h"
#include "level/GameManager.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/ui/ui.h"
#include "weapons/SmoothFollow.h"
#include "weapons/WeaponBehavior.h"
#include "weapons/bulletAction.h"

// The weapon whose kill camera is running, shared by all weapons. start_kill_camera sets it and
// resumeMainCam clears it. While it is set no other kill camera can start, and onHitKilled uses it
// to tell whose damage was withheld.
engine::Ref<WeaponBehavior> WeaponBehavior::killCamOwner;

namespace {

constexpr int kPropLayer = 0;
constexpr int kTransparentPropLayer = 1;
constexpr int kBodyPartLayer = 13;
// Token amounts let a hit register with the dinosaur while hardly touching its health.
constexpr float kBodyTokenDamage = 0.01f;
constexpr float kHeadTokenDamage = 0.001f;
/// Blood effects a single shot may spawn, however many pellets bleed.
constexpr int kMaxBloodPerShot = 3;
/// Blood sits this far in front of the hit, toward the camera (metres).
constexpr float kBloodPullBack = 0.2f;
/// Bullet-time speed of every kill camera after the first.
constexpr float kLaterBulletTimeSpeed = 0.013f;
constexpr double kResumeDelay = 3.0;

// A disabled brain counts as dead. The two lookups below return null for a dead dinosaur, so their
// callers need no separate check.
bool brain_alive(const kit::NpcBrain* brain) { return brain && brain->enabled(); }

kit::DamageReceiver* live_receiver(engine::GameObject& object) {
    auto* receiver = object.get_component<kit::DamageReceiver>();
    return receiver && brain_alive(receiver->brain.get()) ? receiver : nullptr;
}

LocationDamage* live_part(engine::GameObject& object) {
    auto* part = object.get_component<LocationDamage>();
    return part && brain_alive(part->AIComponent.get()) ? part : nullptr;
}

/// The dinosaur's brain above a body part (the game's, with its icons and slow-down).
DinoBrain* dino_of(engine::GameObject* part) { return part ? part->get_component_in_parent<DinoBrain>() : nullptr; }

}  // namespace

bool WeaponBehavior::melee_hit() const { return is_melee() || meleeActive; }

void WeaponBehavior::hit_time_update() {
    if (FPSPlayerComponent) FPSPlayerComponent->update_hit_time();
}

// ---- HitObject ----

void WeaponBehavior::HitObject(const engine::RaycastHit& hit, const engine::vec3& directionArg, bool isSecondCast) {
    storedHit = hit;
    this->directionArg = directionArg;
    if (!hit.collider) return;
    engine::GameObject& object = hit.collider->game_object();
    if (engine::RigidBody* body = hit.rigid_body; body && body->use_gravity && !body->is_kinematic) {
        const double step = engine().time().fixed_delta();
        // A force acts for one physics step, so dividing by the step length makes the push
        // independent of it. With force 50 and a step of 0.02 the factor is 25. directionArg is
        // used at the length given, which scales the push too.
        body->add_force_at_position(static_cast<float>(force) * directionArg / static_cast<float>(100.0 * step),
                                    hit.point);
    }
    damageAmt = meleeActive ? offhandMeleeDamage : static_cast<float>(damage);
    switch (object.layer()) {
    case kPropLayer: hit_layer0(object); break;
    case kTransparentPropLayer:
        if (auto* breakable = object.get_component<kit::BreakableObject>()) {
            breakable->ApplyDamage(damageAmt);
            hit_time_update();
        }
        break;
    case kBodyPartLayer: hit_dinosaur(hit, false); break;
    case LocationDamage::kHeadLayer: hit_dinosaur(hit, true); break;
    default: break;
    }
    surface_effects(hit, isSecondCast);
}

// A falling prop takes damage in addition to whichever of the other two components is present; a
// breakable object takes precedence over an explosive one.
void WeaponBehavior::hit_layer0(engine::GameObject& object) {
    if (auto* prop = object.get_component<kit::FallingProp>()) {
        prop->ApplyDamage(damageAmt);
        hit_time_update();
    }
    bool damaged = true;
    if (auto* breakable = object.get_component<kit::BreakableObject>())
        breakable->ApplyDamage(damageAmt);
    else if (auto* explosive = object.get_component<kit::ExplosiveObject>())
        explosive->ApplyDamage(damageAmt);  // a Mine is one too
    else
        damaged = false;
    if (damaged) hit_time_update();
}

// Decides between no damage, token damage, full damage now, and full damage held back for the kill
// camera. The dead check comes before all of these, so a dead dinosaur neither reacts nor starts a
// camera.
void WeaponBehavior::hit_dinosaur(const engine::RaycastHit& hit, bool head) {
    engine::GameObject& part = hit.collider->game_object();
    auto* receiver = part.get_component<kit::DamageReceiver>();
    auto* location = part.get_component<LocationDamage>();
    if (!receiver && !location) {
        log().error("WEAPON: body part " + part.path() + " carries no LocationDamage");
        return;
    }
    // If the part carries both components, one dead brain is enough to ignore the hit.
    const bool dead = (receiver && !live_receiver(part)) || (location && !live_part(part));
    if (dead) return;
    // While headshots are required, a body hit gets the token amount and stops here, before the
    // kill camera can be considered.
    if (!head && headShotReqBool) {
        token_hit(part, kBodyTokenDamage);
        return;
    }
    // This does not return: the token is added on top of the full damage that follows at once or
    // after the kill camera.
    if (head && !headShotReqBool) {
        token_hit(part, kHeadTokenDamage);
        log().info("Head Shot!!!!");
    }
    // Returning without damage is deliberate. The dinosaur has to live until the bullet arrives,
    // when onHitKilled deals the blow.
    if (kill_camera_predicted(hit)) {
        start_kill_camera(hit, head);
        return;
    }
    if (!head) {
        char line[64];
        std::snprintf(line, sizeof line, "blood scattered with damage amount of %g", static_cast<double>(damageAmt));
        log().info(line);
    }
    damage_dinosaur(part, hit.point, directionArg);
}

void WeaponBehavior::token_hit(engine::GameObject& part, float amount) {
    const engine::vec3 from = mainCamTransform ? mainCamTransform->position() : engine::vec3{0.0f};
    if (auto* receiver = live_receiver(part)) {
        receiver->apply_damage({.position = storedHit.point,
                                .damage = amount,
                                .attack_direction = directionArg,
                                .attacker_position = from,
                                .attacker = myTransform.get(),
                                .is_player = true});
        hit_time_update();
    }
    if (auto* location = live_part(part)) {
        location->ApplyDamage(storedHit.point, amount, directionArg, from, myTransform.get(), true, false);
        hit_time_update();
    }
}

// Also called from onHitKilled after the flight, so it looks the components up afresh and damages
// only those whose brain is still alive. The point and direction are passed in, but the damage
// amount and the blood's normal come from members set by HitObject.
void WeaponBehavior::damage_dinosaur(engine::GameObject& part, const engine::vec3& point, const engine::vec3& dir) {
    const engine::vec3 from = mainCamTransform ? mainCamTransform->position() : engine::vec3{0.0f};
    if (auto* receiver = live_receiver(part)) {
        receiver->apply_damage({.position = point,
                                .damage = damageAmt,
                                .attack_direction = dir,
                                .attacker_position = from,
                                .attacker = myTransform.get(),
                                .is_player = true});
        hit_time_update();
    }
    if (auto* location = live_part(part)) {
        location->ApplyDamage(point, damageAmt, dir, from, myTransform.get(), true, false);
        hit_time_update();
    }
    if (part.tag() == "Flesh") bleed(part, point, storedHit.normal);
}

void WeaponBehavior::bleed(engine::GameObject& part, const engine::vec3& point, const engine::vec3& normal) {
    // The count rises before the test, so hits 1 to 3 bleed and the fourth does not: a shot with 8
    // pellets in flesh spawns at most 3 effects.
    if (++hitCount > kMaxBloodPerShot || !WeaponEffectsComponent) return;
    // The part's own collider: the stored hit's may be another object's by now, or gone.
    auto* collider = part.get_component<engine::Collider>();
    if (!collider) return;
    const engine::vec3 back = mainCamTransform ? -mainCamTransform->forward() * kBloodPullBack : engine::vec3{0.0f};
    WeaponEffectsComponent->impact(*collider, point + back, melee_hit(), normal);
}

void WeaponBehavior::surface_effects(const engine::RaycastHit& hit, bool isSecondCast) {
    // Flesh is left to bleed, and a hit below the water surface shows nothing. Triggers further
    // down still get the impact effect but no lasting mark.
    if (isSecondCast || !WeaponEffectsComponent || !hit.collider || hit.collider->game_object().tag() == "Flesh")
        return;
    WeaponEffectsComponent->impact(*hit.collider, hit.point, melee_hit(), hit.normal);
    if (!hit.collider->is_trigger) WeaponEffectsComponent->bullet_mark(hit, melee_hit());
}

// ---- kill camera ----

bool WeaponBehavior::kill_camera_predicted(const engine::RaycastHit& hit) const {
    if (!target || !bulletPref || !bulletStartPos || !CameraObj || killCamOwner || !GameManager::lastDino) return false;
    engine::GameObject& part = hit.collider->game_object();
    const engine::Transform& weapon = myTransform ? *myTransform : transform();
    if (!(glm::distance(weapon.position(), part.transform().position()) > kKillCamMinDistance)) return false;
    const auto* location = part.get_component<LocationDamage>();
    const kit::DamageReceiver* receiver = part.get_component<kit::DamageReceiver>();
    // A part without its own receiver is judged by the health its brain's receiver holds.
    if (!receiver && location && location->AIComponent) receiver = location->AIComponent->damage_receiver.get();
    if (!receiver) return false;
    const float multiplier = location ? location->damageMultiplier : 1.0f;
    // With 40 hit points, a multiplier of 2 and a damage of 20, exactly 0 remains and the camera
    // starts. A multiplier of 1 leaves 20 and the hit is dealt normally.
    return receiver->hit_points - multiplier * damageAmt <= 0.0f;
}

// Sets up the flight: claims ownership, pins the target, creates the bullet, slows the dinosaur
// and swaps cameras. resumeMainCam undoes the camera changes, so a change to one usually needs its
// counterpart in the other.
void WeaponBehavior::start_kill_camera(const engine::RaycastHit& hit, bool head) {
    killCamOwner = this;
    GameManager::zoomblock = true;
    if (FPSPlayerComponent) FPSPlayerComponent->bullet_time = true;
    engine::GameObject& part = hit.collider->game_object();
    target->set_position(hit.point);
    // As a child of the part, the target follows the dinosaur's movement while the bullet is under
    // way. onHitKilled detaches it.
    target->set_parent(&part.transform());
    hitColGameObject = &part;

    engine::GameObject& bullet =
        engine().instantiate(*bulletPref, bulletStartPos->position(), bulletStartPos->rotation(), bulletStartPos.get());
    bullet.set_active(true);
    bult = &bullet;
    if (auto* flight = bullet.get_component<bulletAction>()) flight->target = &target->game_object();
    DinoBrain* brain = dino_of(&part);
    if (brain) brain->slowDown();
    CameraObj->set_active(true);
    auto* killCamera = CameraObj->get_component<engine::Camera>();
    // The object is active but its camera stays off until release_bullet enables it.
    if (killCamera) killCamera->set_enabled(false);
    CameraObj->transform().set_parent(nullptr);

    if (auto* follow = CameraObj->get_component<SmoothFollow>()) {
        follow->target = &bullet.transform();
        if (auto* mainCamera = mainCamTransform ? mainCamTransform->game_object().get_component<engine::Camera>() : nullptr)
            mainCamera->set_enabled(false);
        follow->set_enabled(true);
    }
    if (head) {
        if (brain) brain->ShowHeadShot();
        if (GameManager::Instance) GameManager::Instance->HeaShotCount();
    } else {
        if (brain) brain->ShowBodyShot();
        if (bulletStartPos->child_count() > 0) bulletStartPos->child(0)->game_object().set_active(true);
    }
    if (brain && brain->DinoCanvas && killCamera) {
        brain->DinoCanvas->world_camera = killCamera;
        brain->DinoCanvas->transform().look_at(CameraObj->transform().position());
    }
    // The method is looked up by this string, so renaming enableTimeScaleZoom means changing it
    // here too.
    invoke("enableTimeScaleZoom", 0.0);
}

// Lets the prepared bullet go: it leaves the muzzle's hierarchy, its flight starts and the kill
// camera begins to render. With no bullet present it does nothing. The flag asks for close
// framing, 1 behind and level with the bullet.
void WeaponBehavior::release_bullet(bool frame_follow_camera) {
    if (!bult) return;
    bult->transform().set_parent(nullptr);
    if (auto* flight = bult->get_component<bulletAction>()) flight->set_enabled(true);
    auto* follow = CameraObj ? CameraObj->get_component<SmoothFollow>() : nullptr;
    if (!follow) return;
    follow->set_enabled(true);
    if (auto* killCamera = CameraObj->get_component<engine::Camera>()) killCamera->set_enabled(true);
    if (!frame_follow_camera) return;
    follow->distance = 1.0f;
    follow->height = 0.0f;
    follow->heightDamping = 100.0f;
}

void WeaponBehavior::enableTimeScaleZoom() { release_bullet(true); }

void WeaponBehavior::enableTimeScale() { release_bullet(false); }

void WeaponBehavior::onHitKilled() {
    // Only the weapon whose bullet flew holds withheld damage; other weapons ignore it.
    if (killCamOwner != this) return;
    if (!is_active_and_enabled()) bulletAction::onReached.remove(this);  // put away during the flight
    // The part may be gone by the time the bullet arrives; the camera is still returned below.
    if (hitColGameObject) {
        engine::GameObject& part = *hitColGameObject;
        // Ends the slow-down begun in start_kill_camera before the withheld damage is dealt.
        if (DinoBrain* brain = dino_of(&part)) brain->setNormal();
        damage_dinosaur(part, storedHit.point, directionArg);
    }
    if (target) target->set_parent(nullptr);
    // The kill stays in view for this delay. The method is found by name, so the string must match
    // resumeMainCam.
    invoke("resumeMainCam", kResumeDelay);
}

// Gives the view back and releases the kill camera for the next shot. Each object is checked on
// its own, so one missing piece does not keep the rest from being restored.
void WeaponBehavior::resumeMainCam() {
    GameManager::zoomblock = true;
    if (FPSPlayerComponent) {
        FPSPlayerComponent->bullet_time = false;
        FPSPlayerComponent->bullet_time_speed = kLaterBulletTimeSpeed;
    }
    if (CameraObj) {
        if (auto* follow = CameraObj->get_component<SmoothFollow>()) {
            // Puts back the wider framing that release_bullet narrowed for the flight.
            follow->distance = 5.0f;
            follow->height = 1.0f;
            follow->set_enabled(false);
        }
        // Returns the camera object to the parent it was detached from, then zeroes its local pose
        // so nothing of the chase position remains.
        CameraObj->transform().set_parent(camParent.get(), false);
        CameraObj->transform().set_local_position(engine::vec3{0.0f});
        CameraObj->transform().set_local_rotation(engine::quat{1.0f, 0.0f, 0.0f, 0.0f});
        CameraObj->set_active(false);
    }
    if (auto* mainCamera = mainCamTransform ? mainCamTransform->game_object().get_component<engine::Camera>() : nullptr)
        mainCamera->set_enabled(true);
    if (bult) engine().destroy(*bult);
    // Cleared so that release_bullet finds no bullet until the next kill camera creates one.
    bult = nullptr;
    // Until this point kill_camera_predicted refuses every weapon, which keeps a second flight
    // from taking over the shared camera halfway through.
    if (killCamOwner == this) killCamOwner = nullptr;
}
