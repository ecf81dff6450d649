/*
 * Carries out what a dinosaur's animation events ask for: camera shakes, sounds, dust and calls on
 * the level. Operations that need the level's tuning or sounds look up the GameManager at each
 * call and skip their effect when it is absent. The two step operations pass that tuning through
 * shake() for each camera and then play the footstep. The only state kept here is the pair of foot
 * references, so the events may arrive in any order.
 */
#include "dinosaurs/WalkShake.h"

#include "dinosaurs/DinoDamage.h"
#include "level/GameManager.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/render/render.h"

namespace {

/// The level controller: its Instance once started, else the scene's (a dinosaur may start first).
GameManager* game_manager(const engine::Engine& e) {
    return GameManager::Instance ? GameManager::Instance.get() : e.find_object_of_type<GameManager>(true);
}

}  // namespace

void WalkShake::start() {
    if (GameManager* gm = game_manager(engine()); gm && gm->dust_particleEffect) gm->dust_particleEffect->set_active(false);
}

void WalkShake::shake(engine::Camera* camera, double seconds, int vibrato) const {
    const GameManager* gm = game_manager(engine());
    // A missing camera skips just its own shake; the other camera and the footstep still go ahead.
    if (!camera || !gm) return;
    const engine::vec3 strength(gm->strength_x, gm->strength_y, gm->strength_z);
    engine().tweens().shake_position(camera->game_object(), seconds,
                                     {.strength = strength, .vibrato = vibrato, .randomness = kShakeRandomness});
}

void WalkShake::play_footstep() const {
    const GameManager* gm = game_manager(engine());
    if (gm && gm->trexAudioSource && gm->T_RexWalkSound) gm->trexAudioSource->play_one_shot(gm->T_RexWalkSound);
}

void WalkShake::CameraShakeWalk() {
    const GameManager* gm = game_manager(engine());
    if (!gm) return;
    shake(gm->mainCamera, gm->duration, gm->vibrato);
    // The halved vibrato is truncated to a whole number: 5 gives 2, and 1 gives 0.
    shake(gm->weaponCamera, gm->duration * 0.5, gm->vibrato / 2);
    play_footstep();
}

void WalkShake::CameraShakerun() {
    const GameManager* gm = game_manager(engine());
    if (!gm) return;
    // The square of the duration: a running step is shorter than a walking one.
    shake(gm->mainCamera, static_cast<double>(gm->duration) * gm->duration, gm->vibrato);
    // With a duration of 0.5 the world camera shakes for 0.25 seconds and the gun camera for 0.5.
    shake(gm->weaponCamera, gm->duration, gm->vibrato);
    play_footstep();
}

void WalkShake::restart(engine::Transform* foot) {
    if (!foot) return;
    // Off and then on, so a foot that is still active is activated afresh. The object ends up
    // active even if it was off before.
    foot->game_object().set_active(false);
    foot->game_object().set_active(true);
}

void WalkShake::PlayDustParticlesRight() { restart(rightfoot); }

void WalkShake::PlayDustParticlesLeft() { restart(leftfoot); }

void WalkShake::PlayAlertSound() {
    const GameManager* gm = game_manager(engine());
    if (gm && gm->trexAudioSource && gm->DinoAlertSound) gm->trexAudioSource->play_one_shot(gm->DinoAlertSound);
}

void WalkShake::ApplyDamageEffects() {
    log().info("Damgae Eneter");
    if (GameManager* gm = game_manager(engine())) gm->ApplyDamage();
}

void WalkShake::AlertFalse() {
    // The search begins at the parent, so a DinoDamage on this model's own object is passed over.
    engine::Transform* parent = transform().parent();
    if (auto* receiver = parent ? parent->game_object().get_component_in_parent<DinoDamage>() : nullptr)
        receiver->SetAlertFals();
}

void WalkShake::attack2() {
    if (auto* animator = game_object().get_component<engine::Animator>()) animator->set_bool("Attack", false);
}

// Animation clips refer to these operation names in their events, so a name changed here must
// change in the clips too.
void WalkShake::describe(engine::TypeBuilder<WalkShake>& type) {
    type.field("rightfoot", &WalkShake::rightfoot)
        .field("leftfoot", &WalkShake::leftfoot)
        .op("CameraShakeWalk", &WalkShake::CameraShakeWalk)
        .op("CameraShakerun", &WalkShake::CameraShakerun)
        .op("PlayDustParticlesRight", &WalkShake::PlayDustParticlesRight)
        .op("PlayDustParticlesLeft", &WalkShake::PlayDustParticlesLeft)
        .op("PlayAlertSound", &WalkShake::PlayAlertSound)
        .op("ApplyDamageEffects", &WalkShake::ApplyDamageEffects)
        .op("AlertFalse", &WalkShake::AlertFalse)
        .op("attack2", &WalkShake::attack2);
}
