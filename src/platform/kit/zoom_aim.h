#pragma once

#include "platform/engine/core/core.h"

namespace engine {
class Camera;
}

namespace kit {

class PlayerController;

/// The zoom-and-aim part of the camera rig, on the main camera: eases the camera's field of
/// view to the selected weapon's zoom field of view while the player controller is zoomed,
/// and back to `default_fov` otherwise. The game sets the weapon's values through the
/// setters when a weapon is selected.
class ZoomAim : public engine::Behaviour {
public:
    /// Unzoomed vertical field of view, degrees; the player's option replaces it at start.
    float default_fov = 65.0f;
    /// Zoomed field of view of the selected weapon, degrees.
    float zoom_fov = 55.0f;
    /// Mouse sensitivity factor while zoomed (the selected weapon's).
    float zoom_sensitivity = 0.3f;
    /// How fast the field of view eases, 1/s of unscaled time.
    float ease_rate = 10.0f;
    /// The player controller whose zoom state drives this; found at start when unset.
    engine::Ref<PlayerController> player;

    static void describe(engine::TypeBuilder<ZoomAim>& type);

    /// Any phase: the field of view to ease to while zoomed (degrees, > 0).
    void set_zoom_fov(float degrees);
    void set_zoom_sensitivity(float factor) { zoom_sensitivity = factor; }
    /// Sensitivity factor to apply to the mouse look now: zoom_sensitivity times the player's
    /// scoped sensitivity while zoomed, else 1.
    [[nodiscard]] float sensitivity_factor() const;
    [[nodiscard]] bool zoomed() const;

    void start() override;
    /// Frame phase 7: eases the field of view.
    void late_update() override;

private:
    engine::Camera* camera_ = nullptr;
};

}  // namespace kit
