#pragma once

#include "platform/engine.h"
#include "platform/kit/npc_brain.h"

namespace engine {
class Canvas;
class ClipPlayer;
class Image;
}  // namespace engine

/// The game's dinosaur brain: the kit's NPC brain with a health bar over the dinosaur, the
/// headshot and body-shot icons of the level's HUD, the kill camera's slow-down, and the
/// level failure when the dinosaur reaches the player without being able to strike.
/// The class-wide `instance` (the brain that started last) is the kit brain's.
class DinoBrain : public kit::NpcBrain {
public:
    /// Seconds from a kill-camera hit to its icon, and how long the icon stays.
    static constexpr double kShotIconDelay = 0.16;
    static constexpr double kShotIconTime = 2.0;
    /// Speeds the kill camera slows the dinosaur to: m/s, and the animator's playback speed.
    static constexpr float kSlowMoveSpeed = 0.1f;
    static constexpr float kSlowAnimationSpeed = 0.2f;

    /// Fill image of the health bar. Not owned.
    engine::Ref<engine::Image> HealthFill;
    /// World-space canvas over the dinosaur; its first child is the health bar. Not owned.
    engine::Ref<engine::Canvas> DinoCanvas;
    /// Full hit points, copied from the damage receiver at start.
    float TotalHelath = 0.0f;
    /// The legacy clip player the flip-over death plays "die" on: a child's, or for an
    /// object named "Dino" its first child's (found at start). Not owned.
    engine::Ref<engine::ClipPlayer> legacy_animation;

    /// Shows the headshot (body-shot) icon 0.16 s later and hides the health bar now.
    /// Weapon hit resolution, any phase.
    void ShowHeadShot();
    void ShowBodyShot();
    /// Shows one icon and hides both 2 s later. Delayed calls by name.
    void ShowEffectsHeadShot();
    void ShowEffectsBodyshot();
    void HideShotIcon();
    /// Shows the health bar filled to hit points / TotalHelath.
    void ShowHealthStates();
    /// Kill camera: moves at 0.1 m/s and animates at 0.2; setNormal brings the animation
    /// (only) back to speed 1.
    void slowDown();
    void setNormal();

    void start() override;

    static void describe(engine::TypeBuilder<DinoBrain>& type);

protected:
    /// A downed dinosaur, or one still in its last strike, at the player fails the level.
    void on_reach_without_attack() override;

private:
    [[nodiscard]] engine::GameObject* health_bar() const;
    void hide_health_bar() const;
};
