#pragma once

#include "platform/engine/core/core.h"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

namespace kit {

class PlayerController;

/// The player's hit indicator on the HUD: an image on this object that lights up when the
/// player takes damage and fades out over the controller's `hit_indicator_time`, placed on a
/// circle around the screen centre on the side the blow came from (at the top when the
/// attacker is unknown). Frame phase 4.
class HitIndicator : public engine::Behaviour {
public:
    /// Scene data. Not owned.
    engine::Ref<PlayerController> player;
    /// The view whose facing turns the direction into a screen side (the main camera).
    engine::Ref<engine::Transform> view;
    /// Reference pixels from the screen centre.
    float radius = 220.0f;
    /// Opacity right after a hit.
    float peak_alpha = 0.9f;

    void start() override;
    void update() override;

    static void describe(engine::TypeBuilder<HitIndicator>& type);

private:
    /// Radians clockwise from straight ahead to the attacker, seen from above.
    [[nodiscard]] float side_angle() const;

    engine::Image* image_ = nullptr;
    engine::RectTransform* rect_ = nullptr;
};

}  // namespace kit
