// Firing: whether a shot may leave now, its sound, ammunition, recoil, spread, and each
// pellet's ray, melee sweep or projectile.

#include <cmath>

#include "platform/engine/physics/physics.h"
#include "weapons/WeaponBehavior.h"

namespace {

/// Camera-relative spawn distance of a projectile while deadzone aiming (metres).
constexpr float kDeadzoneSpawnForward = 0.5f;
/// Chest height above the player's feet for third-person aim (metres).
constexpr float kChestHeight = 0.8f;
/// A third-person ray that meets something this close resolves from the chest (metres).
constexpr float kThirdPersonCloseHit = 1.5f;
/// How far the third-person aim point lies when the aim ray meets nothing (metres).
constexpr float kThirdPersonAimDistance = 20.0f;
/// Fire at the audio clock's cadence only for weapons faster than this (seconds a shot).
constexpr float kAudioClockFireRate = 0.3f;

template <class T>
T* component_of(engine::GameObject* object) {
    return object ? object->get_component<T>() : nullptr;
}

// Missing or disabled animators are passed over, so callers can hand in optional ones unchecked.
void trigger(engine::Animator* animator, std::string_view name) {
    if (animator && animator->enabled()) animator->set_trigger(name);
}

}  // namespace

// ---- shared state reads ----

bool WeaponBehavior::third_person() const { return CameraControlComponent && CameraControlComponent->third_person; }
bool WeaponBehavior::zoomed() const { return FPSPlayerComponent && FPSPlayerComponent->zoomed(); }
bool WeaponBehavior::deadzone_aiming() const {
    return CameraControlComponent && CameraControlComponent->deadzone_aiming;
}

// Measured along the player's own up axis. Without a player it falls back to the camera position,
// and without a camera to the world origin.
engine::vec3 WeaponBehavior::chest_point() const {
    if (!playerObj) return mainCamTransform ? mainCamTransform->position() : engine::vec3{0.0f};
    const engine::Transform& player = playerObj->transform();
    return player.position() + kChestHeight * player.up();
}

// ---- Fire ----

void WeaponBehavior::Fire() {
    // This call must come first: besides judging the shot, it picks the clock, sets time and may
    // move nextFireTime, all of which the next line compares.
    if (!may_fire_now()) return;
    // A shot is released up to schedulingTime early so that its sound can be queued for the exact
    // moment. With nextFireTime at 10.0 and schedulingTime at 0.05, release is possible once time
    // passes 9.95.
    if (time > nextFireTime - schedulingTime) release_shot();
}

// Melee needs no ammunition. Weapons that reload are judged by the clip, the others by the ammo
// pool, and spend_ammunition draws from the same counter. A semi-automatic weapon is also refused
// while semiState is set.
bool WeaponBehavior::ammunition_refuses() const {
    if (meleeActive) return false;
    const bool loaded = doReload ? bulletsLeft > 0 : ammo >= 1;
    return !loaded || (semiAuto && semiState);
}

// Not a pure test: a refusal may play the empty click. Melee is exempt, and a weapon fireable
// under water is still refused while the gun is lowered for swimming.
bool WeaponBehavior::under_water_refuses() {
    if (!FPSWalkerComponent || !FPSWalkerComponent->head_under_water || meleeActive) return false;
    if (fireableUnderwater && !FPSWalkerComponent->lower_gun_for_swim) return false;
    // cantFireState works as a latch. Clearing it here lets repeated calls refuse silently after
    // the first click.
    if (cantFireState) {
        if (otherfx && noammoSnd) otherfx->play_one_shot(noammoSnd, 1.0f);
        waterFireState = true;
        cantFireState = false;
    }
    return true;
}

// Applies while the camera's reloading flag is set. A reload that fills the whole clip in one step
// blocks fire throughout, while a stepwise one can be interrupted by a shot.
bool WeaponBehavior::reload_refuses() const {
    if (!doReload || meleeActive || !CameraControlComponent || !CameraControlComponent->reloading) return false;
    if (bulletsToReload == bulletsPerClip) return true;
    // A shell-by-shell reload gives way once enough shells are in and a step has settled.
    const double now = engine().time().time();
    // With bulletsToReload at 1, two rounds must be in the clip and more than reloadTime must have
    // passed since reloadEndTime.
    return !(bulletsLeft >= 2 * bulletsToReload && now - reloadEndTime > reloadTime);
}

// Runs the cheap state checks before the timing checks. It has side effects, such as the
// underwater click, the choice of clock and a restarted cadence, so call it for a real attempt to
// fire and not as a query.
bool WeaponBehavior::may_fire_now() {
    if (ammunition_refuses()) return false;
    if (CameraControlComponent && CameraControlComponent->rotating()) return false;
    if (disableFiring && third_person()) return false;
    if (under_water_refuses() || reload_refuses()) return false;
    const bool switching = PlayerWeaponsComponent && PlayerWeaponsComponent->switching();
    // A release shot or an offhand melee passes even when canShoot is off or weapons are being
    // switched.
    if (!((canShoot && !switching) || doReleaseFire || meleeActive)) return false;
    const double now = engine().time().time();
    // Third person, release shots and melee skip the recovery wait, but the ready time on the next
    // line binds them all.
    if (!(now > recoveryTime + recoveryTimeAmt || third_person() || doReleaseFire || meleeActive)) return false;
    if (!(now > startTime + readyTimeAmt)) return false;
    choose_fire_clock();
    // A floor on the interval that holds despite early release. With fireRate 0.1 and the last
    // shot at 10.0, nothing leaves before 10.08, even if schedulingTime would allow it sooner.
    if (time < lastFireTime + 0.8 * fireRate) return false;
    // After a pause the schedule restarts from now. Without this, nextFireTime would lie far in
    // the past and advance by one fireRate per shot, so the weapon would rush to catch up.
    if (time > lastFireTime + firingPauseMinimumTime) nextFireTime = time;
    // In slow motion a weapon fires at most once per fireRate of game time.
    return !(engine().time().scale() < 1.0 && now < shootStartTime + fireRate);
}

// Sets time, which the cadence fields lastFireTime and nextFireTime are measured against. Fast
// weapons follow the audio clock because their sounds are scheduled on it; slower ones use game
// time.
void WeaponBehavior::choose_fire_clock() {
    const double audio = engine().time().audio_time();
    if (audio != oldTime && fireRate < kAudioClockFireRate) {
        audioDisabled = false;
        time = audio;
        return;
    }
    // The audio clock stalled (or the weapon is slow): the game clock takes over.
    time = engine().time().time();
    // The two clocks have unrelated values, so stamps from one mean nothing on the other. They are
    // zeroed once on the change, and audioDisabled keeps later calls from wiping the cadence
    // again.
    if (!audioDisabled) {
        lastFireTime = 0.0;
        nextFireTime = 0.0;
        audioDisabled = true;
    }
}

// Commits a shot that Fire has cleared: sound, schedule, reload cancel, then the routines that
// deliver the hit and the effects.
void WeaponBehavior::release_shot() {
    firePitch = engine().random().range(0.96f, 1.0f);
    // The sound comes before the schedule moves on, because it is queued for the current
    // nextFireTime.
    play_fire_sound();
    // The schedule advances from the planned moment, not from the frame that noticed it, so frame
    // jitter does not accumulate. A shot planned for 10.0 and released at 9.97 records 10.0 and
    // plans the next for 10.1 at a fireRate of 0.1.
    lastFireTime = nextFireTime;
    nextFireTime += fireRate;
    // A shot breaks off a stepwise reload. Stamps this far in the past make the elapsed-time test
    // in reload_refuses read as long settled.
    if (bulletsToReload != bulletsPerClip) {
        reloadStartTime = reloadEndTime = reloadLastStartTime = -16.0f;
        bulletsReloaded = 0;
    }
    const bool gun_shot = !is_melee() && !meleeActive;
    // Counted before the shot so that the spread and recoil growth see this shot in the string.
    if (gun_shot) ++bulletsJustFired;
    // An earlier shot still waiting out its melee delay is dropped, so two shots do not share
    // hitCount and direction.
    stop_routine("FireOneShot");
    start_routine(FireOneShot(), "FireOneShot");
    stop_routine("Reload");
    // A stopped routine does not run its own ending, so the reloading flag and the sound clip are
    // reset here.
    if (CameraControlComponent) CameraControlComponent->reloading = false;
    if (otherfx) otherfx->clip = nullptr;
    if (gun_shot) {
        start_routine(MuzzFlash(), "MuzzFlash");
        if (spawnShell) start_routine(SpawnShell(), "SpawnShell");
    }
    if (FPSWalkerComponent && FPSWalkerComponent->holding_object) return;
    // Game time, even when the cadence runs on the audio clock. The slow-motion limit in
    // may_fire_now and the still-firing test in BarrelSmoke compare it with game time.
    shootStartTime = static_cast<float>(engine().time().time());
    shooting = true;
    doReleaseFire = false;
}

// Also decides silentShots: an offhand melee sets it, and a normal shot restores the weapon's
// initial value.
void WeaponBehavior::play_fire_sound() {
    if (meleeActive) {
        if (firefx && meleeSnd) firefx->play_one_shot(meleeSnd, fireVol);
        silentShots = true;
        return;
    }
    if (engine().time().scale() != 1.0) {
        // Scheduled sounds would land off the slowed cadence: play each shot as it leaves.
        if (firefx && fireSnd) firefx->play_one_shot(fireSnd, fireVol);
    } else {
        PlayerAltAutoFireSources(nextFireTime);
    }
    silentShots = initialSilentShots;
}

// Queues the shot on one of two sources in turn, so that scheduling the next sound does not cut
// off the one still ringing. The turn passes even if the chosen source could not play.
void WeaponBehavior::PlayerAltAutoFireSources(double playTime) {
    if (firefx) firefx->clip = fireSnd;
    if (autoFireAsource2) autoFireAsource2->clip = fireSnd;
    engine::AudioSource* source = curAutofireAsource ? autoFireAsource1.get() : autoFireAsource2.get();
    if (source && source->clip) {
        source->volume = fireVol;
        source->play_scheduled(playTime);
    }
    curAutofireAsource = !curAutofireAsource;
}

// ---- FireOneShot ----

engine::Routine WeaponBehavior::FireOneShot() {
    if (meleeActive && FPSWalkerComponent && FPSWalkerComponent->sprinting) co_await engine::wait_seconds(0.15);
    // bleed counts this up across all pellets of the shot, so it must restart here and not per
    // pellet.
    hitCount = 0;
    const bool swing = is_melee() || meleeActive;
    if (swing) {
        swing_melee();
        co_await engine::wait_seconds(meleeActive      ? offhandMeleeDelay
                                      : third_person() ? tpMeleeSwingDelay
                                                       : meleeSwingDelay);
    } else {
        if (useWeaponKick) trigger(WeaponAnimatorComponent, "Fire");
        // Spent once per shot, whatever projectileCount is: a shotgun shell with 8 pellets costs
        // one round.
        spend_ammunition();
        if (burstFire) ++burstShotsFired;
        trigger(PlayerModelAnim, "Fire");
        if (tpUseShotgunAnims) trigger(tpShotgunAnim, "Pump");
        trigger(tpPistolAnim, "Fire");
    }
    for (int pellet = 0; pellet < projectileCount; ++pellet) {
        fire_pellet();
        if (swing && meleeActive) break;  // an offhand melee sweeps once
    }
    // The view kicks once the pellets have left along the aim: kicking first would send
    // every shot several degrees off the crosshair.
    if (!swing && useWeaponKick) WeaponKick();
}

// Picks the side and plays the swing on camera, weapon and player model; the hit itself comes
// later from sweep_melee. Held weapons alternate sides, a backstab chance forces the right swing,
// and an offhand melee uses the left camera swing.
void WeaponBehavior::swing_melee() {
    const bool backstab = FPSPlayerComponent && FPSPlayerComponent->backstab_chance;
    const bool left = (!swingSide && !backstab) || meleeActive;
    if (CameraAnimatorComponent) CameraAnimatorComponent->speed = left ? 1.6f : 1.7f;
    trigger(CameraAnimatorComponent, left ? "CamMeleeSwingLeft" : "CamMeleeSwingRight");
    if (meleeActive) {
        trigger(WeaponAnimatorComponent, "Melee");
        trigger(PlayerModelAnim, "OffhandMelee");
        return;
    }
    trigger(WeaponAnimatorComponent, left ? "MeleeSwingLeft" : "MeleeSwingRight");
    trigger(PlayerModelAnim, left ? "SwingLeft" : "SwingRight");
    // Remembers the side for the next swing. The offhand branch returned earlier, so it does not
    // disturb the alternation.
    swingSide = left;
}

void WeaponBehavior::spend_ammunition() {
    if (doReload)
        --bulletsLeft;
    else
        --ammo;
}

// Rolls a fresh spread, refreshes lookDirection, then hands the pellet to one of four ways of
// hitting. Melee is tested first, so a projectile weapon used for an offhand melee sweeps and
// launches nothing. A projectilePoolIndex of 0 means the weapon fires rays.
void WeaponBehavior::fire_pellet() {
    direction = SprayDirection();
    const engine::vec3 chest = chest_point();
    if (mainCamTransform) {
        // Third-person aim: where the camera's line (with this pellet's spread) meets the world.
        const engine::vec3 cam = mainCamTransform->position();
        const engine::vec3 along = mainCamTransform->forward() + direction;
        // The aim ray starts as far ahead of the camera as the chest is from it, so that objects
        // between the camera and the player do not catch the aim.
        const engine::vec3 from = cam + mainCamTransform->forward() * glm::length(cam - chest);
        const auto aim = engine().service<engine::Physics>().raycast(from, along, range, bulletMask);
        const engine::vec3 point = aim ? aim->point : cam + kThirdPersonAimDistance * along;
        // Normalizing a vector of zero length gives no usable direction, so an aim point on the
        // chest itself keeps the previous lookDirection.
        if (glm::length(point - chest) > 1e-6f) lookDirection = glm::normalize(point - chest);
    }
    if (is_melee() || meleeActive)
        sweep_melee();
    else if (projectilePoolIndex == 0)
        third_person() ? cast_third_person(chest) : cast_hit_scan();
    else
        launch_projectile();
}

// First-person ray from the camera. Deadzone aiming lets the weapon point away from the view
// centre, so its look direction joins the spread there. A tracer starts whether or not the ray
// hits.
void WeaponBehavior::cast_hit_scan() {
    if (!mainCamTransform) return;
    const engine::vec3 along = deadzone_aiming() ? weaponLookDirection + direction : direction;
    const auto hit = engine().service<engine::Physics>().raycast(mainCamTransform->position(), along, range, bulletMask);
    if (hit) resolve_with_water(*hit, direction, weaponLookDirection + direction);
    if (useTracers) start_routine(EmitTracers(direction), "EmitTracers");
}

// Uses two rays. The one from the chest finds out whether something stands right before the
// player; if so, it takes the hit. Otherwise the ray along the camera's line decides, so the shot
// lands where the crosshair points. If the chest ray meets nothing, the shot ends there.
void WeaponBehavior::cast_third_person(const engine::vec3& chest) {
    if (!mainCamTransform || !playerObj) return;
    auto& physics = engine().service<engine::Physics>();
    const auto first = physics.raycast(chest, lookDirection, range, bulletMask);
    if (!first) return;
    if (first->distance < kThirdPersonCloseHit) {
        resolve_with_water(*first, lookDirection, lookDirection);
        return;
    }
    const engine::vec3 cam = mainCamTransform->position();
    const engine::vec3 along = mainCamTransform->forward() + direction;
    // Starts just short of the player: with the camera 5 metres behind, the ray begins 4.5 metres
    // ahead of it.
    const engine::vec3 from =
        cam + mainCamTransform->forward() * (0.9f * glm::length(playerObj->transform().position() - cam));
    if (const auto hit = physics.raycast(from, along, range, bulletMask)) resolve_with_water(*hit, along, along);
}

void WeaponBehavior::resolve_with_water(const engine::RaycastHit& hit, const engine::vec3& along,
                                        const engine::vec3& hitDir) {
    // The surface is resolved first and gets its impact effects. The hit below is passed as a
    // second cast, which deals damage but leaves no surface effects. The continued ray has the
    // full range again, measured from the water.
    HitObject(hit, hitDir, false);
    if (!hit.collider || hit.collider->game_object().tag() != "Water") return;
    // The shot goes on below the surface, through everything but the water's own layer.
    const auto below = engine().service<engine::Physics>().raycast(hit.point, along, range, liquidMask);
    if (below) HitObject(*below, hitDir, true);
}

// Sweeps a thick sphere first and tries a thin ray only if that finds nothing. At most one object
// is hit per sweep.
void WeaponBehavior::sweep_melee() {
    if (!mainCamTransform) return;
    rangeAmt = meleeActive ? offhandMeleeRange : range;
    const float height = FPSWalkerComponent ? FPSWalkerComponent->height_factor() : 1.0f;
    const float radius = 0.3f * (capsule ? capsule->radius : 0.5f);
    const engine::vec3 from = mainCamTransform->position();
    engine::vec3 along = weaponLookDirection + direction;
    // The sphere reaches further than the ray. With a range of 2 and a height factor of 1, it
    // sweeps 3 metres while the ray stays at 2.
    float sweep = rangeAmt * (1.0f + 0.5f * height);
    float ray = rangeAmt;
    if (third_person()) {
        // The cast starts at the camera, so the zoom distance is added to reach past the player:
        // range 2, zoom 3 and height 1 give a sweep of 6 and a ray of 5. third_person() being true
        // guarantees that CameraControlComponent is set.
        const float zoom = CameraControlComponent->zoom_distance;
        along = mainCamTransform->forward();
        sweep = rangeAmt + zoom + 0.5f * rangeAmt * height;
        ray = rangeAmt + zoom;
    }
    auto& physics = engine().service<engine::Physics>();
    auto hit = physics.sphere_cast(from, radius, along, sweep, bulletMask);
    if (!hit) hit = physics.raycast(from, along, ray, bulletMask);
    if (hit) HitObject(*hit, direction, false);
}

// ---- spread and recoil ----

float WeaponBehavior::base_spread() const {
    const bool selectable_semi = fireModeSelectable && semiAuto;
    if (zoomed() && !is_melee()) return selectable_semi ? shotSpread / 5.0f : shotSpread / 3.0f;
    return selectable_semi ? shotSpread * 0.5f : shotSpread;
}

engine::vec3 WeaponBehavior::SprayDirection() {
    const float base = base_spread();
    shotSpreadAmt = FPSWalkerComponent && FPSWalkerComponent->crouched ? base * 0.75f : base;
    float growth = 1.0f;
    // Growth stays at 1.2 until the string exceeds shotsBeforeRecoil, then climbs as a power. With
    // that limit at 4 and aimDirRecoilIncrease at 2, the fifth shot gives 2^0.6, about 1.5, and
    // the seventh 4^0.6, about 2.3. The divisor must not be zero.
    if (useRecoilIncrease)
        growth = bulletsJustFired > shotsBeforeRecoil
                     ? std::pow(static_cast<float>(bulletsJustFired - shotsBeforeRecoil + 1), 1.2f / aimDirRecoilIncrease)
                     : 1.2f;
    auto& random = engine().random();
    const float x = growth * shotSpreadAmt * (1.0f - 2.0f * random.value());
    const float y = growth * shotSpreadAmt * (1.0f - 2.0f * random.value());
    const engine::Transform* frame = third_person() && mainCamTransform ? mainCamTransform.get() : &transform();
    // The vector is not normalized: x and y are offsets per unit forward, so an x of 0.05 drifts 5
    // metres sideways over 100.
    return frame->transform_direction(engine::vec3{x, y, 1.0f});
}

// First person only. It nudges the camera at once and, with view climb on, feeds lasting recoil to
// the camera control. FireOneShot calls it after the pellets have left.
void WeaponBehavior::WeaponKick() {
    if (third_person() || !mainCamTransform) return;
    const bool prone = FPSWalkerComponent && FPSWalkerComponent->prone;
    if ((zoomed() || prone) && !is_melee()) {
        kickUpAmt = kickUp;
        kickSideAmt = kickSide;
        kickRollAmt = kickRoll;
    } else {
        const bool crouch_moving = FPSWalkerComponent && FPSWalkerComponent->crouched && FPSWalkerComponent->moving;
        // From the hip the kick is stronger and the roll halved. With kickUp at 2, up falls
        // between 3 and 4 when zoomed or prone, but between 5.25 and 7 from the hip.
        const float factor = crouch_moving ? 2.75f : 1.75f;
        kickRollAmt = 0.5f * kickRoll;
        kickUpAmt = kickUp * factor;
        kickSideAmt = kickSide * factor;
    }
    auto& random = engine().random();
    const float side = random.range(-2.0f * kickSideAmt, 2.0f * kickSideAmt);
    const float up = random.range(1.5f * kickUpAmt, 2.0f * kickUpAmt);
    if (!deadzone_aiming()) {
        // Rolls left or right with equal chance, and by at least half of kickRollAmt, so the tilt
        // is not lost near zero.
        const float roll = random.value() > 0.5f ? random.range(0.5f * kickRollAmt, kickRollAmt)
                                                 : random.range(-kickRollAmt, -0.5f * kickRollAmt);
        randZkick = 1.5f * roll;
    }
    kickRotation = engine::quat_from_euler(mainCamTransform->local_euler_angles() - engine::vec3{up, side, 0.0f});
    // Moves a tenth of the way to the kicked rotation, so a kick of 4 degrees shows as about 0.4
    // here.
    mainCamTransform->set_local_rotation(glm::slerp(mainCamTransform->local_rotation(), kickRotation, 0.1f));
    if (!useViewClimb || deadzone_aiming() || !CameraControlComponent) return;
    float vertical = 0.0f;
    float horizontal = 0.0f;
    if (!useRecoilIncrease) {
        if (viewClimbUp > 0.0f) vertical = 0.125f * up * viewClimbUp;
        // viewClimbRight is a steady drift, while the other term follows the random side kick and
        // can go either way.
        if (viewClimbSide > 0.0f || viewClimbRight > 0.0f) horizontal = viewClimbRight + 0.25f * side * viewClimbSide;
    } else {
        // Scales the climb along the string as SprayDirection scales the spread, but with
        // viewKickIncrease as divisor. Prone holds it at 0.5 however long the string grows.
        const float k = prone ? 0.5f
                        : bulletsJustFired <= shotsBeforeRecoil
                            ? 1.2f
                            : std::pow(static_cast<float>(bulletsJustFired - shotsBeforeRecoil + 1), 1.2f / viewKickIncrease);
        vertical = (k / 6.0f) * 0.125f * up * viewClimbUp;
        horizontal = 0.5f * k * (viewClimbRight + 0.25f * side * viewClimbSide);
    }
    CameraControlComponent->add_recoil(horizontal, vertical);
}

// ---- projectiles ----

void WeaponBehavior::launch_projectile() {
    if (!mainCamTransform) return;
    auto* pool = kit::ObjectPool::find(engine());
    if (!pool) return;
    const engine::vec3 cam = mainCamTransform->position();
    float forward = projSpawnForward;
    if (third_person() && playerObj)
        forward = 0.9f * glm::length(playerObj->transform().position() - cam);
    else if (deadzone_aiming())
        forward = kDeadzoneSpawnForward;
    engine::GameObject* spawned =
        pool->spawn(projectilePoolIndex, cam + mainCamTransform->forward() * forward, mainCamTransform->rotation());
    if (!spawned) return;
    projectile = spawned;
    projBody = spawned->get_component<engine::RigidBody>();
    if (auto* arrow = spawned->get_component<kit::Projectile>()) {
        const auto* camera = mainCamTransform->game_object().get_component<engine::Camera>();
        const bool hide_near = (camera && camera->near_clip < 0.1f) || third_person();
        // fireHoldMult is read here and again for the force below, so it may be reset only after
        // both. Deadzone aiming shows the projectile at once; a near clip under 0.1 or third
        // person hides it for 0.2.
        arrow->launch({.damage = static_cast<float>(damage),
                       .damage_bonus_factor = fireHoldMult,
                       .visibility_delay = deadzone_aiming() ? 0.0f : hide_near ? 0.2f : 0.0f,
                       .attacker = myTransform.get(),
                       .attacker_position = cam,
                       .ignore = playerObj.get()});
    }
    if (projBody) {
        // A pooled body can still carry motion from its last flight, which would add to the new
        // impulse.
        projBody->set_velocity(engine::vec3{0.0f});
        projBody->set_angular_velocity(engine::vec3{0.0f});
        // A drawn shot scales with how long fire was held: projectileForce 30, fireHoldMult 0.5
        // and minimumProjForce 10 give 25. Without any draw the minimum still applies.
        projectileForceAmt = pullProjectileForce ? projectileForce * fireHoldMult + minimumProjForce : projectileForce;
        const engine::vec3 along = third_person() ? mainCamTransform->forward() : direction;
        projBody->add_impulse(along * projectileForceAmt);
        if (projRotUp > 0.0f || projRotSide > 0.0f) {
            auto& random = engine().random();
            projBody->max_angular_velocity = 10.0f;
            projBody->add_relative_torque(engine::vec3{0.0f, 1.0f, 0.0f} *
                                          random.range(projRotSide, 1.5f * projRotSide));
            projBody->add_relative_torque(engine::vec3{1.0f, 0.0f, 0.0f} * random.range(projRotUp, 1.5f * projRotUp));
        }
    }
    fireHoldTimer = 0.0f;
    fireHoldMult = 0.0f;
}
