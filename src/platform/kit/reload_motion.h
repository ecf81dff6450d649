#pragma once

#include "platform/engine/core/core.h"

namespace kit {

class AnimatedOffsets;
class CameraController;

/// Moves the weapon in hand through its reload when the gun's model has no clip for it: while
/// the rig's reloading flag is up the weapon dips, comes back toward the eye and tilts its
/// magazine well into view, working a little as hands would, and it settles back once the
/// reload ends. It writes its share of the animated weapon offsets on its object (the main
/// camera, beside the rig), which the weapon pivot adds to the weapon's placement, and
/// keeps what else writes them. Eased in unscaled time, so slow motion does not freeze it.
/// Frame phase 4.
class ReloadMotion : public engine::Behaviour {
public:
    /// Metres the weapon drops and comes back toward the eye at full reload pose; more, and
    /// a pistol leaves the view.
    float dip = 0.015f;
    float pull_back = 0.01f;
    /// Degrees the weapon pitches (positive: nose down) and turns (the magazine well toward
    /// the eye).
    float pitch = -10.0f;
    float turn = 25.0f;
    /// Metres and cycles a second of the working motion during the reload.
    float work_amplitude = 0.006f;
    float work_rate = 2.5f;
    /// How fast the pose eases in and out, 1/s.
    float ease_rate = 9.0f;

    void awake() override;
    void update() override;
    void on_disable() override;

    /// 0 at rest, 1 in the full reload pose.
    [[nodiscard]] float weight() const { return weight_; }

    static void describe(engine::TypeBuilder<ReloadMotion>& type);

private:
    void write(engine::vec3 position, engine::vec3 angles);

    engine::Ref<CameraController> rig_;
    engine::Ref<AnimatedOffsets> offsets_;
    float weight_ = 0.0f;
    double working_ = 0.0;
    /// What this component added last frame, taken back before the next share goes in.
    engine::vec3 written_position_{0.0f};
    engine::vec3 written_angles_{0.0f};
};

}  // namespace kit
