// What a shot shows beside the hit: the muzzle flash with its light and smoke, the smoke
// trailing from the barrel, the spent case and the tracer.

#include <cmath>

#include "weapons/WeaponBehavior.h"

namespace {

constexpr float kMuzzleLightIntensity = 8.0f;
/// Barrel smoke starts this long after its routine (seconds of game time).
constexpr double kBarrelSmokeDelay = 0.45;
/// While fire is held and the last shot is younger than this, the barrel keeps no smoke.
constexpr double kStillFiring = 0.1;

engine::quat spin_about_forward(float degrees) { return engine::quat_from_euler({0.0f, 0.0f, degrees}); }

}  // namespace

// Turns the system's emission rate into one burst: a rate of 12.4 emits 12 particles at once. The
// smoke routines therefore decide when puffs appear by calling this.
void WeaponBehavior::emit_all(engine::ParticleSystem& smoke) const {
    smoke.emit(static_cast<int>(std::lround(smoke.emission_rate)));
}

// Moves the emitter without emitting, so callers place first and emit afterwards. In third person
// the emitter takes the position of thirdPersonSmokePos, or stays where it was if that is unset.
// In first person the position is built from the camera, with offset.z running along the weapon's
// look direction.
void WeaponBehavior::place_smoke(engine::ParticleSystem& smoke, const engine::vec3& offset, bool barrel) {
    engine::Transform& at = smoke.transform();
    if (third_person()) {
        if (thirdPersonSmokePos) at.set_position(thirdPersonSmokePos->position());
        return;
    }
    if (!mainCamTransform) return;
    const engine::Transform& cam = *mainCamTransform;
    const bool deadzone_zooming = CameraControlComponent && CameraControlComponent->deadzone_zooming;
    engine::vec3 p = cam.position() + cam.forward() * smokeForward + weaponLookDirection * offset.z;
    // The sideways and upward offsets apply from the hip and are dropped when zoomed, which keeps
    // the smoke on the line of sight. Barrel smoke during deadzone zooming is the exception and
    // keeps them.
    if (!(zoomed() && !(barrel && deadzone_zooming))) p += cam.right() * offset.x + cam.up() * offset.y;
    at.set_position(p);
}

// Started by release_shot for gun shots, not for melee. It lights the flash, puffs muzzle smoke
// and may start BarrelSmoke. In third person it first waits until muzzActive is set; a reload or a
// change to first person also ends that wait. The light and renderer are switched on here but not
// off.
engine::Routine WeaponBehavior::MuzzFlash() {
    if (!muzzleFlash) co_return;
    while (!muzzActive && third_person() && !reloading()) co_await engine::next_frame();
    const bool under_water = head_under_water();
    // Under water the light and smoke are skipped, while the flash itself still shows, tinted
    // further down with the water colour.
    if (!under_water) {
        if (muzzleLightComponent && !third_person()) {
            muzzleLightComponent->intensity = kMuzzleLightIntensity;
            muzzleLightComponent->set_enabled(true);
        }
        if (useMuzzleSmoke && muzzleSmokeParticles) {
            muzzleSmokeColor.a = muzzleSmokeAlpha;
            if (muzzleSmokeComponent)
                if (auto material = muzzleSmokeComponent->instance_material())
                    material->set_color("_TintColor", muzzleSmokeColor);
            place_smoke(*muzzleSmokeParticles, muzzleSmokeOffset, false);
            emit_all(*muzzleSmokeParticles);
        }
    }
    // bulletsJustFired already includes this shot, because release_shot counts it first. With
    // barrelSmokeShots at 3, the third shot of a string starts the smoke. The flag keeps a second
    // BarrelSmoke from running beside the first.
    if (barrelSmokeParticles && bulletsJustFired >= barrelSmokeShots && !barrelSmokeActive) {
        start_routine(BarrelSmoke(), "BarrelSmoke");
        barrelSmokeActive = true;
    }
    auto& random = engine().random();
    engine::Color flash{1.0f, 1.0f, 1.0f, 1.0f};
    if (under_water && PlayerWeaponsComponent) {
        const engine::Color& water = PlayerWeaponsComponent->water_muzzle_flash_color;
        flash = {water.r, water.g, water.b, 1.0f};
    }
    // This overrides the alpha of 1 set above, for both the white and the water-tinted flash, so
    // brightness varies a little from shot to shot.
    flash.a = random.range(0.4f, 0.5f);
    muzzleFlashColor = flash;
    engine::MeshRenderer* renderer = muzzleRendererComponent ? muzzleRendererComponent.get() : FPmuzzleRenderer.get();
    if (renderer) {
        if (auto material = renderer->instance_material()) material->set_color("_TintColor", muzzleFlashColor);
        renderer->set_enabled(true);
    }
    const float spin = random.range(0.0f, 360.0f);
    if (!third_person()) {
        // First person replaces the local rotation outright. Third person below multiplies the
        // spin onto the current rotation instead, because that renderer's own orientation has to
        // survive.
        muzzleFlash->set_local_rotation(spin_about_forward(spin));
    } else if (TPmuzzleRenderer) {
        engine::Transform& tp = TPmuzzleRenderer->transform();
        tp.set_local_rotation(tp.local_rotation() * spin_about_forward(spin));
    }
}

// Runs beside the firing routines and emits a burst per frame until its time is up or an action
// interrupts it. Every way out of the loop reaches the last line, which clears barrelSmokeActive;
// an early return that skipped it would keep MuzzFlash from starting barrel smoke again.
engine::Routine WeaponBehavior::BarrelSmoke() {
    while (!muzzActive && third_person()) co_await engine::next_frame();
    // The start is taken before the delay, so the delay counts against the duration: with
    // barrelSmokeDuration at 2, smoke shows for about 1.55 seconds, and a duration under 0.45
    // shows none.
    const double start = now();
    co_await engine::wait_seconds(kBarrelSmokeDelay);
    while (now() < start + barrelSmokeDuration && barrelSmokeParticles) {
        const bool melee_done = now() > lastMeleeTime + meleeAttackTime;
        const bool sprinting = FPSWalkerComponent && FPSWalkerComponent->sprinting;
        const bool throwing = PlayerWeaponsComponent && PlayerWeaponsComponent->offhand_throw;
        // A melee swing, sprinting or an offhand throw ends the smoke for good, whereas continued
        // fire further down merely withholds it for that frame.
        if (!melee_done || sprinting || throwing) break;
        const bool still_firing = held(kit::InputFlag::Fire) && !reloading() && now() - shootStartTime <= kStillFiring;
        if (!still_firing) {
            place_smoke(*barrelSmokeParticles, barrelSmokeOffset, true);
            // Frames still pass while game time stands still, but now() does not advance, so
            // emitting at scale 0 would pile up particles without end.
            if (engine().time().scale() > 0.0) emit_all(*barrelSmokeParticles);
        }
        co_await engine::next_frame();
    }
    barrelSmokeActive = false;
}

// Takes a case from the object pool, hands it its references, places and scales it, pushes it, and
// lastly initializes it. With no eject point, pool or spawned object it ends without a case.
engine::Routine WeaponBehavior::SpawnShell() {
    while (!muzzActive && third_person() && !reloading()) co_await engine::next_frame();
    if (shellEjectDelay > 0.0f) co_await engine::wait_seconds(shellEjectDelay);
    // The view is read after the waits, so a camera change during the eject delay is respected.
    // This one value then serves the position, scale and impulse alike.
    const bool tp = third_person();
    const bool deadzone_zooming = CameraControlComponent && CameraControlComponent->deadzone_zooming;
    if (tp) shellEjectPos = shellEjectPositionTP;
    else if (zoomed() && shellEjectPositionZoom) shellEjectPos = deadzone_zooming ? shellEjectPosition : shellEjectPositionZoom;
    else shellEjectPos = shellEjectPosition;
    kit::ObjectPool* pool = kit::ObjectPool::find(engine());
    if (!shellEjectPos || !pool) co_return;
    engine::GameObject* spawned = pool->spawn(shellRBPoolIndex, shellEjectPos->position(), shellEjectPos->rotation());
    if (!spawned) co_return;
    shell = spawned;
    auto* ejector = spawned->get_component<kit::ShellEjector>();
    auto* body = spawned->get_component<engine::RigidBody>();
    // InitializeShell runs at the very end, once these fields, the parent, the scale and the
    // impulse are all set. Keep that order when adding fields.
    if (ejector) {
        ejector->player_object = playerObj;
        ejector->deadzone_aiming = CameraControlComponent && CameraControlComponent->deadzone_aiming;
        ejector->player_body = playerObj ? playerObj->get_component<engine::RigidBody>() : nullptr;
        ejector->weapon = &game_object();
        ejector->body = body;
        ejector->player_controller = FPSPlayerComponent.get();
        ejector->gun_object = &game_object();
        ejector->pool_index = shellRBPoolIndex;
    }
    if (shellEjectPosition && shellEjectPosition->parent()) spawned->transform().set_parent(shellEjectPosition->parent(), true);
    engine::vec3 scale = shellScale;
    // Third person resizes the case by its configured size: a scale of 4 shrinks to 2.6, while a
    // scale of 1 grows to 1.5.
    if (tp) scale *= shellScale.x > 3.0f ? 0.65f : 1.5f;
    spawned->transform().set_local_scale(scale);
    auto& random = engine().random();
    // The vector is not normalized, so the random factors vary the strength of the throw as well
    // as its angle. Side runs from 0.7 to 1.1, up from 0.6 to 1.1 and forward from 0.4 to 0.6 of
    // the configured values.
    shellEjectDirection = {shellSide * (0.7f + 0.4f * random.value()), shellUp * (0.6f + 0.5f * random.value()),
                           shellForward * (0.4f + 0.2f * random.value())};
    // The direction is local: to the eject point in third person, to the weapon in first person.
    engine::vec3 impulse = tp ? shellEjectPos->transform_direction(shellEjectDirection) * shellForce
                              : transform().transform_direction(shellEjectDirection) * shellForce;
    if (tp && shellScale.x < 3.0f) impulse *= 1.5f;
    if (body) body->add_impulse(impulse);
    if (ejector) ejector->InitializeShell();
}

// tracerDirection is the pellet's spread, which is added to the aim: lookDirection from
// fire_pellet in third person, weaponLookDirection in first person. Third person passes a swim
// distance of 0.
engine::Routine WeaponBehavior::EmitTracers(engine::vec3 tracerDirection) {
    while (!muzzActive && third_person() && !reloading()) co_await engine::next_frame();
    if (!WeaponEffectsComponent) co_return;
    if (third_person()) {
        if (thirdPersonSmokePos)
            WeaponEffectsComponent->tracer_from(lookDirection + tracerDirection, thirdPersonSmokePos->position(),
                                                tracerDistTp, 0.0f, true);
        co_return;
    }
    if (!mainCamTransform) co_return;
    const engine::Transform& cam = *mainCamTransform;
    const engine::vec3 start = cam.position() + cam.right() * tracerOffset.x + cam.up() * tracerOffset.y +
                               cam.forward() * smokeForward + weaponLookDirection * tracerOffset.z;
    WeaponEffectsComponent->tracer_from(weaponLookDirection + tracerDirection, start, tracerDist, tracerSwimDist, true);
}
