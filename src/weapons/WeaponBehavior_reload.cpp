// Reloading: a magazine change, or shell by shell where each step starts the next.

#include <algorithm>

#include "level/GameManager.h"
#include "weapons/WeaponBehavior.h"

namespace {

/// Sideways or forward input above this while sprinting refuses a reload.
constexpr float kSprintInput = 0.75f;

}  // namespace

// Blocks only while the mover sprints with neither `cancel_sprint` nor `sprint_reload_allowed`
// set. The comparison is strict on either axis, so an input of exactly 0.75 still lets the reload
// through. Without a mover nothing is blocked.
bool WeaponBehavior::sprint_blocks_reload() const {
    const kit::PlayerMover* mover = FPSWalkerComponent;
    if (!mover || !mover->sprinting || mover->cancel_sprint || mover->sprint_reload_allowed) return false;
    return std::abs(mover->sideways_input) > kSprintInput || std::abs(mover->forward_input) > kSprintInput;
}

engine::Routine WeaponBehavior::Reload() {
    if (meleeActive || weapon_hidden() || engine().time().time_since_scene_load() <= kQuietStartSeconds) co_return;
    if (sprint_blocks_reload() || ammo <= 0) co_return;
    if (FPSPlayerComponent) FPSPlayerComponent->clear_zoom();
    // Read once before the wait, so the same path is followed after the coroutine resumes.
    const bool magazine = magazine_reload();
    if (magazine) {
        if (otherfx && reloadSnd) {
            otherfx->clip = reloadSnd;
            otherfx->volume = 1.0f;
            otherfx->play();
        }
        camera_trigger(PistolSprintAnim                                  ? "CamReloadPistol"
                       : weaponNumber >= 5 && weaponNumber <= 7 ? "CamReloadAK47"
                                                                : "CamReloadMP5",
                       1.0f);
        animate(WeaponAnimatorComponent, "Reload");
        if (GameManager::Instance) GameManager::Instance->SetZoomtrue(false);
    }
    set_reloading(true);
    reloadStartTime = static_cast<float>(now());
    burstState = false;
    burstShotsFired = 0;
    // The first shell goes in at once; every later step waits its turn.
    if (magazine || bulletsReloaded > 0) co_await engine::wait_seconds(reloadTime);
    // Taken after the wait, because `bulletsLeft` may have changed while the coroutine was
    // suspended. `load_shells` and `finish_shell_step` both work from this value.
    bulletsNeeded = bulletsPerClip - bulletsLeft;
    if (magazine) {
        set_reloading(false);
        refill_magazine();
        co_return;
    }
    load_shells();
    // A full tube ends the chain. `load_shells` can raise `bulletsReloaded` even when nothing was
    // needed, so the reset has to follow it; a count of zero is what lets the next reload skip the
    // wait.
    if (bulletsNeeded <= 0) {
        set_reloading(false);
        bulletsReloaded = 0;
        co_return;
    }
    finish_shell_step();
}

// With 30 per clip, 12 left and 10 in reserve, 18 are needed, so all 10 go in: 22 left, reserve 0.
// With 50 in reserve the clip ends at 30 and the reserve at 32.
void WeaponBehavior::refill_magazine() {
    const int needed = bulletsPerClip - bulletsLeft;
    if (ammo < needed) {
        bulletsLeft += ammo;
        ammo = 0;
    } else {
        ammo -= needed;
        bulletsLeft = bulletsPerClip;
    }
}

void WeaponBehavior::load_shells() {
    // Less than a full step is missing, so the tube is topped up exactly instead of overfilled.
    // With a step of 2, one missing and 5 in reserve, the reserve drops to 4.
    if (bulletsNeeded < bulletsToReload) {
        if (ammo < bulletsNeeded) {
            bulletsLeft += ammo;
            ammo = 0;
        } else {
            ammo -= bulletsNeeded;
            bulletsLeft = bulletsPerClip;
            bulletsReloaded += bulletsToReload;
        }
        return;
    }
    if (ammo < bulletsToReload) {
        bulletsLeft += ammo;
        ammo = 0;
    } else {
        ammo -= bulletsToReload;
        bulletsLeft += bulletsToReload;
        bulletsReloaded += bulletsToReload;
    }
}

void WeaponBehavior::finish_shell_step() {
    // `bulletsNeeded` is still the count from before this step's load, while `ammo` is already
    // reduced. With a step of 1, needing 3 means more follow; needing 1 means this shell was the
    // last.
    const bool more = bulletsToReload < bulletsNeeded && ammo > 0;
    const bool prone = FPSWalkerComponent && FPSWalkerComponent->prone;
    // The next step waits reloadTime; the one started after the last finds the tube full.
    start_routine(Reload(), "Reload");
    animate(WeaponAnimatorComponent, "Reload");
    camera_trigger("CamReloadSingle", CameraAnimatorComponent ? CameraAnimatorComponent->speed : 1.0f);
    if (otherfx) otherfx->clip = more ? reloadSnd : reloadLastSnd;
    if (more) {
        if (!prone) animate(PlayerModelAnim, "ReloadSingle");
    } else {
        animate(WeaponAnimatorComponent, "Neutral");
        if (!prone && PlayerModelAnim) {
            PlayerModelAnim->set_trigger("ReloadLast");
            if (tpUseShotgunAnims) animate(tpShotgunAnim, "Pump");
        }
        reloadLastStartTime = static_cast<float>(now());
        set_reloading(false);
    }
    if (otherfx && otherfx->clip) {
        const auto scale = static_cast<float>(engine().time().scale());
        // The pitch follows the time scale, so slow motion deepens the sound: at scale 0.5 it
        // falls between 0.475 and 0.5.
        otherfx->pitch = engine().random().range(0.95f * scale, scale);
        otherfx->play_one_shot(otherfx->clip, 1.0f);
    }
    reloadEndTime = static_cast<float>(now());
}
