#pragma once

#include "platform/engine.h"

/// A big dinosaur's footsteps and calls, as operations its animation clips name in their
/// events: each step shakes the player's world camera and gun camera and thuds, dust puffs
/// under the feet, the alert call, the blood overlay refreshed by a strike, and the ends of
/// the alert and of the attack. Every tuning value and sound is the level's GameManager's, so
/// all dinosaurs of a level shake the view alike. Sits on the dinosaur's animated model.
class WalkShake : public engine::Component {
public:
    /// Randomness of every shake, degrees.
    static constexpr float kShakeRandomness = 90.0f;

    /// Objects holding the dust effect of each foot. Not owned.
    engine::Ref<engine::Transform> rightfoot;
    engine::Ref<engine::Transform> leftfoot;

    /// Walking step: the world camera for `duration`, the gun camera for half of it at half
    /// the vibrato; then the footstep sound. Animation event.
    void CameraShakeWalk();
    /// Running step: the world camera for `duration` squared, the gun camera for `duration`.
    void CameraShakerun();
    /// Restarts a foot's dust effect from the beginning.
    void PlayDustParticlesRight();
    void PlayDustParticlesLeft();
    void PlayAlertSound();
    /// Refreshes the blood overlay from the player's hit points.
    void ApplyDamageEffects();
    /// Ends the dinosaur's alert through the damage receiver above this model.
    void AlertFalse();
    /// Clears the animator's "Attack" flag on this object.
    void attack2();

    /// Level start: the level's shared dust effect is switched off.
    void start() override;

    static void describe(engine::TypeBuilder<WalkShake>& type);

private:
    void shake(engine::Camera* camera, double seconds, int vibrato) const;
    void play_footstep() const;
    static void restart(engine::Transform* foot);
};
