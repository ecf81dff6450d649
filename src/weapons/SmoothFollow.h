#pragma once

#include "platform/engine.h"
#include "platform/kit.h"

/// The kill camera's follow camera, on the weapon's kill-camera object: trails its target
/// (the flying bullet) from behind and above, and while enabled eases the slow motion out in
/// five timed steps of the player's bullet-time speed. When the bullet arrives it pulls back
/// to a wide view.
class SmoothFollow : public engine::Behaviour {
public:
    /// Seconds of game time to the first slow-motion step, and between steps.
    static constexpr double kFirstStep = 0.09;
    static constexpr double kStepInterval = 0.2;

    /// Whose bullet-time speed the steps raise. Scene data; not owned.
    engine::Ref<kit::PlayerController> fpsplayer;
    /// What the camera follows. Not owned.
    engine::Ref<engine::Transform> target;
    /// Metres behind and above the target.
    float distance = 10.0f;
    float height = 5.0f;
    /// Rates (1/s) at which heading and height catch up with the target's.
    float rotationDamping = 0.0f;
    float heightDamping = 0.0f;
    /// Timed steps run so far; never reset, so a later kill camera ends the ramp at once.
    int i = 0;

    /// The bullet arrived: a wide view of the victim.
    void hitCalled();
    /// One step of the slow-motion ramp (repeating delayed call).
    void timeScIn();

    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    /// Frame phase 7: follows the target.
    void late_update() override;

    static void describe(engine::TypeBuilder<SmoothFollow>& type);
};
