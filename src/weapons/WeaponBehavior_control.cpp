// The selected weapon's per-frame step, its late roll step, and the two small operations the
// player's rig calls to cancel a pull or start a reload.

#include <algorithm>
#include <cmath>
#include <limits>

#include "weapons/CamAndWeapAnims.h"
#include "weapons/WeaponBehavior.h"

using kit::InputFlag;

namespace {

/// Reference-screen units that put a counter five screens off to the side.
constexpr float kOffScreen = 5.0f * 1280.0f;
/// Share of the weapon object's current animation that must have played before the empty
/// click or a fire-mode switch.
constexpr double kAnimationDone = 0.65;
/// Below this view pitch (degrees, looking down) the offhand melee needs allowDownwardMelee.
constexpr float kDownwardMeleePitch = -70.0f;
// Smoothing time in seconds that smooth_gun_angles passes for each axis; a larger value makes the
// gun trail its target angles longer.
constexpr float kGunAngleSmoothTime = 0.14f;

void set_tint(engine::MeshRenderer* renderer, const engine::Color& color) {
    if (!renderer) return;
    if (auto material = renderer->instance_material()) material->set_color("_TintColor", color);
}

}  // namespace

// ---- small queries ----

double WeaponBehavior::now() const { return engine().time().time(); }

// The reload flag lives on the camera control component, not on the weapon. Without that component
// this reads false and set_reloading drops its write, so a reload can't be tracked through it.
bool WeaponBehavior::reloading() const { return CameraControlComponent && CameraControlComponent->reloading; }

void WeaponBehavior::set_reloading(bool on) {
    if (CameraControlComponent) CameraControlComponent->reloading = on;
}

bool WeaponBehavior::head_under_water() const { return FPSWalkerComponent && FPSWalkerComponent->head_under_water; }

bool WeaponBehavior::weapon_hidden() const { return FPSWalkerComponent && FPSWalkerComponent->hide_weapon; }

bool WeaponBehavior::switching() const { return PlayerWeaponsComponent && PlayerWeaponsComponent->switching(); }

bool WeaponBehavior::held(InputFlag flag) const { return InputComponent && InputComponent->held(flag); }

bool WeaponBehavior::pressed(InputFlag flag) const { return InputComponent && InputComponent->pressed(flag); }

bool WeaponBehavior::animation_played(double share) const {
    // A weapon object without its own animator has nothing left to play.
    return !AnimatorComponent || AnimatorComponent->normalized_time() > share;
}

void WeaponBehavior::click() {
    if (otherfx && noammoSnd) otherfx->play_one_shot(noammoSnd, 1.0f);
}

void WeaponBehavior::animate(engine::Animator* animator, const char* name) const {
    if (animator) animator->set_trigger(name);
}

// The speed stays on the animator after the trigger, so each caller passes its own;
// interrupt_reload passes 1.0 to undo a faster or slower pull animation.
void WeaponBehavior::camera_trigger(const char* name, float speed) {
    if (!CameraAnimatorComponent) return;
    CameraAnimatorComponent->speed = speed;
    CameraAnimatorComponent->set_trigger(name);
}

// Up to shotsBeforeRecoil shots in a row the recoil factor is a flat 1.2; beyond that it grows as
// a power of the excess shots plus one. With shotsBeforeRecoil 2, bulletsJustFired 5 and
// aimDirRecoilIncrease 2.4 the base is 5 - 2 + 1 = 4 and the exponent 1.2 / 2.4 = 0.5, so spread
// doubles. A larger aimDirRecoilIncrease therefore slows the growth.
float WeaponBehavior::spread_now() const {
    // What SprayDirection would scatter the next shot by, without drawing it.
    float spread = base_spread();
    if (FPSWalkerComponent && FPSWalkerComponent->crouched) spread *= 0.75f;
    if (useRecoilIncrease) {
        spread *= bulletsJustFired > shotsBeforeRecoil
                      ? std::pow(static_cast<float>(bulletsJustFired - shotsBeforeRecoil + 1), 1.2f / aimDirRecoilIncrease)
                      : 1.2f;
    }
    return spread;
}

// ---- operations the rig calls ----

void WeaponBehavior::CancelWeaponPull(bool neutralAnim) {
    // Both animation flags and the pending release go together; a leftover fireOnReleaseState
    // would let drive_pulled_weapon finish the cancelled shot. Zeroing fireHoldTimer also matters
    // to offhand_melee, which refuses to swing while any hold time is stored.
    fireOnReleaseState = false;
    releaseAnimState = false;
    pullAnimState = false;
    fireHoldTimer = 0.0f;
    fireHoldMult = 0.0f;
    if (otherfx) otherfx->stop();
    if (neutralAnim && weaponNumber != 0) animate(WeaponAnimatorComponent, "Neutral");
}

// Returns true only when it has started the Reload routine. It needs reserve ammunition, room in
// the magazine, a full fireRate interval since the last shot and a released trigger; any other
// state returns false and changes nothing.
bool WeaponBehavior::CheckForReload() {
    if (reloading() || ammo <= 0 || !doReload || bulletsLeft >= bulletsPerClip) return false;
    if (now() - shootStartTime < fireRate || held(InputFlag::Fire)) return false;
    sprintReloadState = true;
    start_routine("Reload");
    return true;
}

void WeaponBehavior::connect_player_hooks() {
    if (!FPSWalkerComponent) return;
    // The weapon in hand answers the mover; a Ref reads empty once this weapon is gone.
    engine::Ref<WeaponBehavior> self(this);
    FPSWalkerComponent->check_for_reload = [self] { return self && self->CheckForReload(); };
    // The pull flags are read as the argument before CancelWeaponPull clears them, so the Neutral
    // animation plays only if a pull was really under way.
    FPSWalkerComponent->on_cancel_actions = [self] {
        if (self) self->CancelWeaponPull(self->pullAnimState || self->fireOnReleaseState);
    };
}

// ---- the per-frame step ----

void WeaponBehavior::update() {
    // Fire input is sampled once so that control_step and action_step see the same trigger state.
    // The control step goes first because it settles canShoot, the fire mode and the reload flag,
    // which the action step then relies on.
    const auto& clock = engine().time();
    const bool fire_held = held(InputFlag::Fire);
    if (clock.scale() > 0.0 && clock.delta() > 0.0) control_step(fire_held);
    // Runs even while the game is paused: a time scale of 0 gives the sources a pitch of 0, which
    // the early return below would otherwise prevent.
    pitch_sounds();
    if (clock.scale() == 0.0) return;
    const bool tp = third_person();
    // The first-person flash is switched off before the pointer moves to the third-person one,
    // because fade_muzzle only fades the renderer currently selected and would leave the other
    // lit.
    if (tp && FPmuzzleRenderer) FPmuzzleRenderer->set_enabled(false);
    muzzleRendererComponent = tp ? TPmuzzleRenderer : FPmuzzleRenderer;
    if (clock.scale() <= 0.0) return;
    if (!unarmed) {
        if (FPSPlayerComponent && FPSPlayerComponent->hit_points > 0.0f) {
            action_step(fire_held);
        } else if (doReleaseFire && PlayerWeaponsComponent) {
            PlayerWeaponsComponent->offhand_throw = false;
        }
        smooth_gun_angles();
    }
    work_flashlight();
}

void WeaponBehavior::control_step(bool fire_held) {
    aim_bookkeeping();
    follow_third_person_view();
    // A weapon that doesn't reload and has no reserve left is hidden, unless nonReloadWeapon
    // exempts it. This comes before decide_can_shoot so that the hidden state takes effect in the
    // same frame.
    if (!doReload && !nonReloadWeapon && ammo < 1 && FPSWalkerComponent) FPSWalkerComponent->hide_weapon = true;
    update_shading();
    show_ammo_counters();
    if (unarmed) return;
    if (FPSPlayerComponent && FPSPlayerComponent->hit_points >= 1.0f) {
        // True for reloadLastTime seconds after reloadLastStartTime: a start at 10 with a length
        // of 0.5 holds until 10.5. The order below matters too: supervise_reload may clear the
        // reload flag that decide_can_shoot reads next, while it still sees canShoot from the
        // previous frame.
        lastReload = now() < reloadLastStartTime + reloadLastTime;
        if (doReload && !meleeActive) supervise_reload(fire_held);
        decide_can_shoot(fire_held);
        fire_input_bookkeeping(fire_held);
        switch_fire_mode();
    }
    sprint_animation();
}

// The ray starts at the camera but points along the weapon's parent, or along the weapon itself if
// it has no parent, so it follows the gun's direction and not the camera's. Without a camera the
// last ray stays.
void WeaponBehavior::aim_bookkeeping() {
    if (FPSWalkerComponent) {
        horizontal = FPSWalkerComponent->sideways_input;
        vertical = FPSWalkerComponent->forward_input;
    }
    if (!mainCamTransform) return;
    const engine::Transform* parent = transform().parent();
    const engine::vec3 forward = parent ? parent->forward() : transform().forward();
    weaponRay = {mainCamTransform->position(), forward};
    weaponLookDirection = glm::normalize(weaponRay.point_at(20.0f) - weaponRay.origin);
}

// The mesh is shrunk to a thousandth instead of being disabled. thirdpersonState remembers which
// scale is in place, so the scale is written only when the view changes and returns to
// initialWeaponMeshScale exactly.
void WeaponBehavior::follow_third_person_view() {
    if (!weaponMesh) return;
    const bool tp = third_person();
    if (tp && !thirdpersonState) {
        weaponMesh->transform().set_local_scale(engine::vec3{0.001f});
        thirdpersonState = true;
    } else if (!tp && thirdpersonState) {
        weaponMesh->transform().set_local_scale(initialWeaponMeshScale);
        thirdpersonState = false;
    }
}

void WeaponBehavior::update_shading() {
    // The share of the remaining colour gap closed per frame: a 0.02 s frame gives 0.1, so a red
    // of 1.0 heading for 0.5 becomes 0.95. The approach slows down as it gets closer.
    const float factor = 5.0f * static_cast<float>(engine().time().smoothed_delta());
    auto blend = [&](const engine::Color& toward) {
        smoothedColor = {std::lerp(smoothedColor.r, toward.r, factor), std::lerp(smoothedColor.g, toward.g, factor),
                         std::lerp(smoothedColor.b, toward.b, factor), std::lerp(smoothedColor.a, toward.a, factor)};
        for (const auto& material : materialList) material->set_color("_Color", smoothedColor);
    };
    const engine::Color white{1.0f, 1.0f, 1.0f, 1.0f};
    // With shading switched off the tint eases back to white. With shading on but no sun object
    // the current tint is left as it is.
    if (!shadeWeapon || !sunLightObj) {
        if (!shadeWeapon) {
            shaded = false;
            if (smoothedColor != white) blend(white);
        }
        return;
    }
    // The ray toward the sun is cast at most once per updateInterval, and shaded keeps its last
    // answer in between. In manual mode no ray is cast and shaded stays as set elsewhere. The
    // length test keeps the division below from running on a zero vector.
    if (!manualShadingMode && now() >= lastUpdate + updateInterval && mainCamTransform) {
        lastUpdate = static_cast<float>(now());
        const engine::vec3 from = mainCamTransform->position() - engine::kUp * 0.25f;
        const engine::vec3 to = sunLightObj->transform().position();
        const engine::vec3 along = to - from;
        const float length = glm::length(along);
        shaded = length > 1e-4f && engine().service<engine::Physics>().raycast(
                                       from, along / length, length, static_cast<std::uint32_t>(bulletMask));
    }
    if (shaded) {
        // Only the red channel decides whether to go on darkening, so a shadeColor whose red is
        // not below the current red has no effect.
        if (smoothedColor.r > shadeColor.r) blend(shadeColor);
    } else if (smoothedColor != white) {
        blend(white);
    }
}

void WeaponBehavior::show_ammo_counters() {
    if (AmmoText1) show_ammo(*AmmoText1);
    // Only the second entry of AmmoText2 is used, and it is skipped when it is the same counter as
    // AmmoText1, which has already been filled.
    if (AmmoText2.size() > 1 && AmmoText2[1] && AmmoText2[1] != AmmoText1) show_ammo(*AmmoText2[1]);
    if (kit::Crosshair* cross = PlayerWeaponsComponent ? PlayerWeaponsComponent->crosshair.get() : nullptr)
        cross->spread = is_melee() || unarmed ? 0.0f : spread_now();
}

void WeaponBehavior::show_ammo(kit::AmmoCounter& counter) const {
    // The counts are written for every weapon, even when the counter is moved away, so the numbers
    // are current as soon as a firearm brings it back on screen.
    counter.magazine = bulletsLeft;
    counter.reserve = ammo;
    if (!unarmed && !is_melee()) {
        counter.offset = engine::vec2{0.0f};
        counter.show_magazine = doReload;
    } else {
        // Melee weapons and the hands show no ammunition.
        counter.offset = engine::vec2{kOffScreen};
    }
}

// ---- reload supervision and sprinting ----

void WeaponBehavior::supervise_reload(bool fire_held) {
    // Three things cut a reload: sprinting on the move without permission to reload, holding fire
    // during a round-by-round reload, and a hidden weapon. Firing needs two batches loaded first:
    // with bulletsToReload 1, bulletsReloaded must reach 2 and more than reloadTime must have
    // passed since reloadEndTime. While any of these holds, the early return also keeps an
    // automatic reload from starting.
    const kit::PlayerMover* mover = FPSWalkerComponent;
    const bool sprint_cuts = mover && mover->sprinting && !mover->sprint_reload_allowed && !fire_held &&
                             !mover->cancel_sprint && mover->moving;
    const bool fire_cuts = fire_held && !magazine_reload() && bulletsReloaded >= 2 * bulletsToReload &&
                           now() - reloadEndTime > reloadTime;
    if (sprint_cuts || fire_cuts || weapon_hidden()) {
        if (reloading()) interrupt_reload();
        return;
    }
    // The automatic reload of an empty magazine waits for the shot interval, the weapon switch and
    // the ready time to end. It takes canShoot or sprint_reload_allowed, so a sprinting player
    // without that permission doesn't start one.
    const bool may_start = now() - shootStartTime > fireRate &&
                           (canShoot || (mover && mover->sprint_reload_allowed)) && ammo >= 1 && !reloading() &&
                           !switching() && now() > startTime + readyTimeAmt;
    if (bulletsLeft < 1 && may_start) start_routine("Reload");
}

void WeaponBehavior::interrupt_reload() {
    // The flag is cleared by hand as well as stopping the routine, because other steps of this
    // frame already read it.
    set_reloading(false);
    stop_routine("Reload");
    if (!magazine_reload()) {
        // Moves the three timestamps well into the past so that elapsed-time tests don't mistake
        // the cancelled reload for a recent one. Clearing bulletsReloaded makes the next
        // round-by-round reload count its two batches from zero.
        reloadStartTime = reloadEndTime = reloadLastStartTime = -16.0f;
        bulletsReloaded = 0;
    }
    camera_trigger("CamIdle", 1.0f);
    // With reloadStartTime 10 and reloadTime 2, an interruption after 11 fills the magazine and
    // one before that loses the reload. The branch is closed while sprintReloadState is set, and
    // sets it itself; back_from_sprint(true) opens it again.
    if (magazine_reload() && reloadStartTime + 0.5f * reloadTime < now() && !sprintReloadState) {
        // Past half-way the hands have the new magazine in: sprinting keeps it.
        refill_magazine();
        sprintReloadState = true;
        return;
    }
    if (otherfx) {
        otherfx->stop();
        otherfx->clip = nullptr;
    }
    if (magazine_reload()) animate(WeaponAnimatorComponent, "Reload");
}

void WeaponBehavior::decide_can_shoot(bool fire_held) {
    kit::PlayerMover* mover = FPSWalkerComponent;
    if (!mover) {
        canShoot = true;
        return;
    }
    if (mover->hide_weapon) {
        // This runs each frame while the weapon is hidden, so it passes false to avoid sending the
        // Neutral trigger over and over. The carrier's grenade flags are dropped too, or a
        // half-made throw would carry on once the weapon reappears.
        CancelWeaponPull(false);
        hideAnimState = true;
        if (PlayerWeaponsComponent) {
            PlayerWeaponsComponent->grenade_pull = false;
            PlayerWeaponsComponent->grenade_thrown = false;
            PlayerWeaponsComponent->offhand_throw = false;
        }
        // Climbing lowers the gun and blocks shooting. When the weapon is hidden for another
        // reason canShoot stays true, which is why drive_pulled_weapon and offhand_melee test for
        // a hidden weapon themselves.
        if (mover->lower_gun_for_climb) {
            if (CameraControlComponent) CameraControlComponent->climb_offset = is_melee() ? -1.4f : -0.4f;
            sprintState = false;
            canShoot = false;
        } else {
            back_from_sprint(true);
        }
        return;
    }
    hideAnimState = false;
    if (CameraControlComponent) CameraControlComponent->climb_offset = 0.0f;
    // Sprinting or lying prone takes the weapon out of use only if nothing overrides it:
    // crouching, zooming a firearm, a jump, a fall of more than 0.75 or a reload without sprint
    // permission all do. Holding fire also overrides a sprint, but not prone, so a player crawling
    // with the trigger down still can't shoot.
    const bool stance = (mover->sprinting || mover->prone) && (!reloading() || mover->sprint_reload_allowed) &&
                        !mover->crouched && !(zoomed() && !is_melee()) && !mover->cancel_sprint &&
                        !(mover->jumping && !mover->grounded) && mover->falling_distance <= 0.75f &&
                        (!fire_held || mover->prone);
    const bool sideways_prone = horizontal != 0.0f && mover->prone;
    // With forward_sprint_only, sideways input alone counts as movement only while prone;
    // otherwise any movement the mover reports is enough.
    const bool moves = mover->forward_sprint_only ? (vertical != 0.0f || sideways_prone) : (mover->moving || sideways_prone);
    if (stance && moves) {
        sprintState = false;
        canShoot = false;
        return;
    }
    // Standing still in a sprint stance keeps a sprint's reload permission.
    back_from_sprint(!stance);
}

void WeaponBehavior::back_from_sprint(bool clear_sprint_reload) {
    // sprintState is false during a sprint, so recoveryTime is stamped once, on the first frame
    // back, and not pushed forward on every later frame.
    if (!sprintState) {
        sprintState = true;
        recoveryTime = static_cast<float>(now());
    }
    if (clear_sprint_reload) sprintReloadState = false;
    canShoot = true;
}

void WeaponBehavior::fire_input_bookkeeping(bool fire_held) {
    if (fire_held) {
        // cantFireState allows one empty click per press: it is cleared here and set again when
        // the trigger is released. The click needs both magazine and reserve empty, and is left
        // out when meleeIfNoAmmo turns the press into a melee swing.
        if (cantFireState && canShoot && bulletsLeft < 1 && doReload && ammo < 1 && !meleeIfNoAmmo &&
            animation_played(kAnimationDone)) {
            click();
            cantFireState = false;
            shooting = false;
        }
        return;
    }
    waterFireState = false;
    cantFireState = true;
    // The audio clock is sampled at most once every two seconds, and only while the trigger is up.
    if (now() >= oldTimeChecked + 2.0) {
        oldTime = engine().time().audio_time();
        oldTimeChecked = static_cast<float>(now());
    }
}

// fireModeState lets one press make one switch; letting go of both keys arms it again. With
// burstAndAuto the cycle is semi, burst, automatic, semi: semiAuto goes off and burstFire on, then
// burstFire goes off, then semiAuto comes back. Without it the key flips semiAuto alone. The burst
// and release state is cleared first so that a shot begun in the old mode isn't finished in the
// new one.
void WeaponBehavior::switch_fire_mode() {
    if (!held(InputFlag::FireMode) && !held(InputFlag::Extra)) {
        fireModeState = true;
    } else if (fireModeState && canShoot && !reloading() && animation_played(kAnimationDone)) {
        burstShotsFired = 0;
        burstState = false;
        doReleaseFire = false;
        if (fireModeSelectable) {
            if (semiAuto) {
                semiAuto = false;
                if (burstAndAuto && !burstFire) burstFire = true;
                // Alpha lost per second by the muzzle flash in fade_muzzle: at 6.5 a full flash is
                // gone in about 0.15 s, at 3.5 in about 0.29 s.
                muzzleFlashReduction = is_shotgun() ? 2.0f : 6.5f;
            } else {
                if (!burstAndAuto || !burstFire) semiAuto = true;
                else burstFire = false;
                muzzleFlashReduction = is_shotgun() ? 2.0f : 3.5f;
            }
            fireModeState = false;
            click();
        }
    }
    // A pause of fireRate plus 0.2 s ends the run of shots that spread_now counts, so the spread
    // falls back to its flat factor.
    if (now() - shootStartTime > fireRate + 0.2f) bulletsJustFired = 0;
}

// Needs the canShoot that decide_can_shoot has just set. sprintAnimState holds the last pose, so a
// trigger is sent only in the frame the pose changes, and the reverse animation follows a sprint
// pose that was really entered.
void WeaponBehavior::sprint_animation() {
    const kit::PlayerMover* mover = FPSWalkerComponent;
    const bool pose = mover && !canShoot && !mover->hide_weapon && !mover->crouched &&
                      (!(mover->standing_camera_height > mover->mid_camera_height) || !mover->prone_risen) &&
                      !reloading() && !mover->cancel_sprint && mover->moving;
    if (pose == sprintAnimState) return;
    if (PlayerWeaponsComponent) PlayerWeaponsComponent->sprint_switch_time = now();
    animate(AnimatorComponent, pose ? "Sprinting" : "SprintingReverse");
    sprintAnimState = pose;
}

void WeaponBehavior::pitch_sounds() {
    const auto scale = static_cast<float>(engine().time().scale());
    if (otherfx) otherfx->pitch = scale;
    if (!firefx) return;
    // Fire sounds combine their own pitch with the time scale: firePitch 1.2 at half speed gives
    // 0.6. The two automatic-fire sources copy the result to stay in tune with firefx.
    firefx->pitch = firePitch * scale;
    for (engine::AudioSource* source : {autoFireAsource1.get(), autoFireAsource2.get()})
        if (source) source->pitch = firefx->pitch;
}

// ---- the action step ----

void WeaponBehavior::action_step(bool fire_held) {
    // The order carries results forward within one frame: drive_pulled_weapon sets doReleaseFire
    // for fire_by_mode, a swing begun in offhand_melee blocks ordinary held fire there, and a
    // burst opened by fire_by_mode gets its first shot from continue_burst.
    fade_muzzle();
    if (pressed(InputFlag::Reload) && !reloading() && ammo >= 1 && doReload && bulletsLeft < bulletsPerClip &&
        now() - shootStartTime > fireRate && !fire_held) {
        sprintReloadState = true;
        start_routine("Reload");
    }
    drive_pulled_weapon(fire_held);
    offhand_melee();
    fire_by_mode(fire_held);
    continue_burst();
    if (now() - shootStartTime > 0.2f) shooting = false;
}

void WeaponBehavior::fade_muzzle() {
    const float dt = static_cast<float>(engine().time().delta());
    if (muzzleFlash && muzzleRendererComponent && muzzleRendererComponent->enabled()) {
        if (muzzleFlashColor.a > 0.0f) {
            muzzleFlashColor.a = std::max(0.0f, muzzleFlashColor.a - muzzleFlashReduction * dt);
            set_tint(muzzleRendererComponent, muzzleFlashColor);
        } else {
            muzzleRendererComponent->set_enabled(false);
        }
    }
    engine::Light* light = muzzleLightComponent;
    if (!muzzleLightObj || !light) return;
    // In third person the light is turned off and its intensity zeroed, so no half-faded flash is
    // left over when the view changes back.
    if (third_person()) {
        light->set_enabled(false);
        light->intensity = 0.0f;
    } else if (light->enabled()) {
        // The light stays at full strength for muzzleLightDelay after the shot and only then dims;
        // it is disabled once the intensity reaches zero or below.
        if (light->intensity > 0.0f && now() - shootStartTime > muzzleLightDelay)
            light->intensity -= muzzleLightReduction * dt;
        if (light->intensity <= 0.0f) light->set_enabled(false);
    }
}

// A pulled weapon goes through pull, hold, release and shot. With pullTime 0.5 and releaseTime
// 0.2, a pull begun at 10 and let go at 10.3 plays its release only after 10.5, and doReleaseFire
// is set once more than 0.2 s have passed since then. A quick tap thus still takes the full pull.
void WeaponBehavior::drive_pulled_weapon(bool fire_held) {
    kit::WeaponCarrier* carrier = PlayerWeaponsComponent;
    const kit::PlayerMover* mover = FPSWalkerComponent;
    if (!fireOnRelease || ammo < 1 || meleeActive) return;
    if ((CameraControlComponent && CameraControlComponent->rotating()) || (carrier && carrier->displaying_grenade) ||
        (mover && mover->holding_object) || weapon_hidden() || hideAnimState)
        return;
    const bool grenade_weapon = carrier && carrier->grenade_weapon == &game_object();
    const bool grenade_pulled = grenade_weapon && carrier->grenade_pull;
    const bool offhand = carrier && carrier->offhand_throw;
    // During an offhand throw the fire button doesn't count; only the carrier's grenade_pull, and
    // only for the grenade weapon itself, drives the pull.
    const bool input = fire_held ? (!offhand || grenade_pulled) : grenade_pulled;
    const float t = static_cast<float>(now());
    if (input && t - shootStartTime > fireRate && t - releaseTimer > releaseTime) {
        // The charge runs from 0 to 1: 0.5 s of a 2 s maxHoldTime gives 0.25. The cap is needed
        // because the last frame can step past the limit, and a maxHoldTime of zero never gets as
        // far as the division.
        if (fireHoldTimer < maxHoldTime) {
            fireHoldTimer += static_cast<float>(engine().time().delta());
            fireHoldMult = std::min(1.0f, fireHoldTimer / maxHoldTime);
        }
        // releaseAnimState stays set until the shot is handed over, so holding the button doesn't
        // restart the pull animation and sounds each frame.
        if (!pullAnimState && !releaseAnimState) {
            animate(WeaponAnimatorComponent, "Pull");
            if (tpWeaponAnimType == 6) {
                animate(PlayerModelAnim, "BowPull");
                if (!(mover && mover->prone)) animate(tpBowAnim, "BowPull");
            }
            if (doCamPullAnim1) camera_trigger("CamMeleeSwingRight", CamPullAnim1speed);
            if (doCamPullAnim2) camera_trigger("CamSwitch", CamPullAnim2speed);
            if (otherfx && pullSnd) otherfx->play_one_shot(pullSnd, 1.0f);
            fireOnReleaseState = true;
            doReleaseFire = false;
            pullAnimState = releaseAnimState = true;
            pullTimer = t;
        }
        // Dropped only after the pull has begun, so even a brief press of the grenade key gets its
        // pull; the next frame then takes the release path.
        if (grenade_pulled && !held(InputFlag::Grenade)) carrier->grenade_pull = false;
        return;
    }
    const bool reload_running = doReload && reloading();
    if (fireOnReleaseState && t - pullTimer > pullTime && t > startTime + readyTimeAmt) {
        pullAnimState = false;
        releaseTimer = t;
        if (!reload_running) {
            animate(WeaponAnimatorComponent, "Fire");
            if (tpWeaponAnimType == 7) animate(PlayerModelAnim, "Throw");
            animate(tpBowAnim, "Release");
            if (doCamReleaseAnim1) camera_trigger("CamMeleeSwingRight", CamReleaseAnim1speed);
            if (doCamReleaseAnim2) camera_trigger("CamSwitch", CamReleaseAnim2speed);
        }
        fireOnReleaseState = false;
    }
    // A second wait, counted from the release animation, separates it from the shot. If a reload
    // is running the flags still unwind, but no shot is requested.
    if (!fireOnReleaseState && t - releaseTimer > releaseTime) {
        if (releaseAnimState) {
            if (!reload_running) {
                doReleaseFire = true;
                if (otherfx) otherfx->stop();
            }
            releaseAnimState = false;
        }
        if (offhand && grenade_weapon) carrier->grenade_thrown = true;
    }
}

void WeaponBehavior::offhand_melee() {
    const kit::PlayerMover* mover = FPSWalkerComponent;
    if (!offhandMeleeAttack || (mover && mover->holding_object) || weapon_hidden()) return;
    if (CameraControlComponent && CameraControlComponent->rotating()) return;
    const float pitch = MouseLookComponent ? MouseLookComponent->view_pitch() : 0.0f;
    if (!(pitch > kDownwardMeleePitch || allowDownwardMelee)) return;
    // With magazine and reserve both empty, a press of fire counts as a melee press when
    // meleeIfNoAmmo is set.
    const bool empty_gun = meleeIfNoAmmo && !is_melee() && ammo == 0 && bulletsLeft == 0;
    const bool attack = pressed(InputFlag::Melee) || (empty_gun && pressed(InputFlag::Fire));
    const float t = static_cast<float>(now());
    const bool offhand_throw = PlayerWeaponsComponent && PlayerWeaponsComponent->offhand_throw;
    // A swing can't start during a throw, a charged pull, a burst or a crawl, nor before the last
    // shot and the last swing have run their time.
    if (attack && !meleeActive && t - shootStartTime > fireRate && t - lastMeleeTime > meleeAttackTime &&
        !offhand_throw && fireHoldTimer == 0.0f && t > startTime + readyTimeAmt &&
        !(mover && mover->prone && mover->moving) && !burstState) {
        // meleeActive must be set before Fire() so that the call is made as a melee attack, and
        // the reload is stopped first so that it doesn't go on loading during the swing.
        meleeActive = true;
        nextFireTime = lastFireTime = 0.0;
        lastMeleeTime = t;
        meleeBlendState = true;
        stop_routine("Reload");
        set_reloading(false);
        if (otherfx) {
            otherfx->stop();
            otherfx->clip = nullptr;
        }
        Fire();
    }
    if (t - lastMeleeTime > meleeAttackTime) {
        meleeActive = false;
        if (!magazine_reload()) meleeBlendState = false;
    }
}

// Pulled weapons fire on doReleaseFire and others on the held button. Letting go clears semiState
// and burstHold, which is what allows the next semi-automatic shot or burst; while the button
// stays down, semi fires once and automatic calls Fire() every frame, leaving the rate to Fire().
void WeaponBehavior::fire_by_mode(bool fire_held) {
    const bool pulled = fireOnRelease;
    const bool trigger_on = pulled ? doReleaseFire : fire_held;
    const bool blocked = pulled ? waterFireState : meleeActive;
    if (!trigger_on || blocked) {
        burstHold = false;
        semiState = false;
        return;
    }
    if (semiAuto) {
        if (!semiState) {
            Fire();
            semiState = true;
        }
    } else if (burstFire) {
        if (!burstState && !burstHold) {
            burstState = true;
            if (burstShotsFired < burstShots) burstHold = true;
        }
    } else {
        Fire();
    }
}

void WeaponBehavior::continue_burst() {
    if (!burstState || !burstFire) return;
    if (canShoot && !reloading() && !switching() && now() >= startTime + readyTimeAmt) {
        // Nothing here advances burstShotsFired, so the burst depends on Fire() counting its
        // shots. The count is tested again after the call so that the burst closes in the same
        // frame as its last shot.
        if (burstShotsFired < burstShots) Fire();
        if (burstShotsFired < burstShots) return;
    } else if (burstShots > 0) {
        // The burst ends here; its checks decide whether this last call still shoots.
        burstShotsFired = 0;
        burstState = false;
        Fire();
        return;
    }
    burstShotsFired = 0;
    burstState = false;
}

void WeaponBehavior::smooth_gun_angles() {
    const auto dt = static_cast<float>(engine().time().smoothed_delta());
    if (dt <= 0.0f) return;
    constexpr float kNoLimit = std::numeric_limits<float>::infinity();
    const float yaw_offset = WeaponPivotComponent ? WeaponPivotComponent->animated_y_offset : 0.0f;
    const engine::vec3 target{gunAnglesTarget.x, gunAnglesTarget.y + yaw_offset, gunAnglesTarget.z};
    // gunAngleVel carries each axis's speed from frame to frame; resetting it would make the
    // motion jerk. The pivot's animated offset is added to the target, not to gunAngles, so it is
    // smoothed as well.
    for (int i = 0; i < 3; ++i)
        gunAngles[i] = engine::smooth_damp_angle(gunAngles[i], target[i], gunAngleVel[i], kGunAngleSmoothTime, kNoLimit, dt);
    apply_gun_angles();
}

// ---- flashlight ----

void WeaponBehavior::work_flashlight() {
    if (!useLight) return;
    if (spot) {
        engine::Transform& light = spot->transform();
        // The beam follows the camera in first person and when zoomed. Otherwise it sits 1.2
        // behind the character, half a unit up and half a unit to the right, and points where the
        // body faces. It is placed even when off, so it appears in the right spot when switched
        // on.
        if ((!third_person() || zoomed()) && mainCamTransform) {
            light.set_position(mainCamTransform->position());
            engine::quat facing = lightBaseObj ? lightBaseObj->transform().rotation() : mainCamTransform->rotation();
            if (flipLightFacing) facing = facing * engine::quat_from_euler({0.0f, 180.0f, 0.0f});
            light.set_rotation(facing);
        } else if (third_person() && PlayerCharacterComponent) {
            const engine::Transform& body = PlayerCharacterComponent->transform();
            light.set_position(body.position() - body.forward() * 1.2f + body.up() * 0.5f + body.right() * 0.5f);
            light.set_rotation(body.rotation());
        }
    }
    if (pressed(InputFlag::Flashlight) || (useZoomSwitch && pressed(InputFlag::Zoom))) toggle_flashlight();
}

void WeaponBehavior::toggle_flashlight() {
    click();
    log().info("zoom");
    // lightOn is the single source for the cone, spot and point lights; setting all three from it
    // keeps them in step whichever of them exist.
    lightOn = !lightOn;
    if (lightConeMesh) lightConeMesh->set_enabled(lightOn);
    if (spot) spot->set_enabled(lightOn);
    if (point) point->set_enabled(lightOn);
}

// ---- the late roll step ----

void WeaponBehavior::late_update() {
    const auto& clock = engine().time();
    if (clock.scale() <= 0.0 || clock.delta() <= 0.0 || !weaponMesh) return;
    if (CameraControlComponent && CameraControlComponent->deadzone_aiming) return;
    const bool is_zoomed = zoomed();
    const bool backstab = FPSPlayerComponent && FPSPlayerComponent->backstab_chance;
    const auto smooth_dt = static_cast<float>(clock.smoothed_delta());
    // Zoomed melee weapons return to their roll at a fixed 0.2 in place of rollSmoothSpeed. The
    // added roll is dropped for the length of a shot interval, and a backstab chance takes
    // precedence over a block.
    rollSmoothSpeedAmt = is_zoomed && is_melee() ? 0.2f : rollSmoothSpeed;
    if (now() - shootStartTime < fireRate) weapRollAmt = 0.0f;
    else weapRollAmt = backstab ? backstabRoll : (is_zoomed && zoomIsBlock) ? blockRoll : 0.0f;
    const float sideways = FPSWalkerComponent ? FPSWalkerComponent->sideways_input : 0.0f;
    strafeSmoothed = std::lerp(strafeSmoothed, sideways, std::min(1.0f, 7.0f * smooth_dt));
    engine::Transform& model = weaponMesh->transform();
    // The angle that brings the model back to its neutral roll; the step rolls toward it.
    rollNeutralAngle = engine::delta_angle(model.local_euler_angles().z, initialRollAngle + weapRollAmt);
    // Scales per-frame amounts to a 60 fps frame: 1 at 1/60 s, 2 at 1/30 s, and at most 6, so a
    // long hitch can't throw the roll far. With the model 8 degrees past neutral and a smoothing
    // amount of 0.1, the pull back is 0.8 degrees for a 1/60 s frame.
    const float a = 60.0f * std::min(0.1f, static_cast<float>(clock.delta()));
    float target = a * rollNeutralAngle * rollSmoothSpeedAmt;
    if (!is_zoomed || zoomIsBlock) {
        const float sway = CameraControlComponent ? CameraControlComponent->side_sway * rollSwayAmt : 0.0f;
        const float pivot_roll = WeaponPivotComponent ? WeaponPivotComponent->roll_offset : 0.0f;
        const float bob = CameraControlComponent ? CameraControlComponent->bob_roll_amount : 1.0f;
        const float animated = CamAndWeapAnimsComponent ? CamAndWeapAnimsComponent->weap_angle_anim.z : 0.0f;
        target += a * (sway + pivot_roll - strafeSmoothed * strafeRoll - animated * bob);
    } else {
        // Turning the mesh about the muzzle also shifts its position, so while aiming it creeps
        // back to its rest position at 0.05 units per second. Snapping within the last step
        // prevents overshoot and keeps a zero distance out of the division.
        const engine::vec3 to_rest = weaponMeshInitalPos - model.local_position();
        const float step = 0.05f * smooth_dt;
        const float distance = glm::length(to_rest);
        model.set_local_position(distance <= step ? weaponMeshInitalPos
                                                  : model.local_position() + to_rest / distance * step);
    }
    // rollRot is the turn to apply this frame, not the model's total roll. The smoothing time is
    // about one frame, floored at 0.0001, so it follows the target closely.
    rollRot = engine::smooth_damp_angle(rollRot, target, rollVel, std::max(smooth_dt, 1e-4f),
                                        std::numeric_limits<float>::infinity(), std::max(smooth_dt, 1e-4f));
    const engine::Transform* about = muzzleFlash ? muzzleFlash.get() : shotOrigin.get();
    if (!about) return;
    const engine::vec3 point = about->position();
    const engine::quat turn = glm::angleAxis(glm::radians(rollRot), about->forward());
    // Position and rotation are turned together about the muzzle point, so the muzzle stays put
    // while the model rolls around it. Changing the rotation alone would swing the barrel off its
    // line.
    model.set_position(point + turn * (model.position() - point));
    model.set_rotation(turn * model.rotation());
}

// ---- registration ----

void WeaponBehavior::describe_control(engine::TypeBuilder<WeaponBehavior>& type) {
    // These operations are registered under plain strings, so the compiler can't catch a mismatch
    // with a caller that looks one up by name.
    type.op("CancelWeaponPull", &WeaponBehavior::CancelWeaponPull)
        .op("CheckForReload", &WeaponBehavior::CheckForReload)
        .op("Reload", &WeaponBehavior::Reload)
        .op("MuzzFlash", &WeaponBehavior::MuzzFlash)
        .op("BarrelSmoke", &WeaponBehavior::BarrelSmoke)
        .op("SpawnShell", &WeaponBehavior::SpawnShell);
}
