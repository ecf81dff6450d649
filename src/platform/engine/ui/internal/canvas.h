#pragma once

#include <array>
#include <string_view>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Camera;

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

/// The root of a group of widgets. A screen-space canvas covers the screen; a world-space
/// canvas is a rectangle (its RectTransform, in local units of its object) placed in the
/// world and seen through `world_camera`. Disabling the canvas hides and mutes its widgets.
class Canvas : public Behaviour {
public:
    CanvasRenderMode render_mode = CanvasRenderMode::ScreenSpaceOverlay;
    /// The camera a world-space canvas is seen through (not owned); without one it is not
    /// placed on the screen (unless the UI has a projector).
    Ref<Camera> world_camera;
    /// Higher draws on top among canvases of the same mode.
    int sort_order = 0;
    /// The screen size widgets are laid out for, in pixels.
    vec2 reference_resolution{1280.0f, 720.0f};
    /// Scale with the screen size (true) or keep `scale_factor` pixels per unit.
    bool scale_with_screen_size = true;
    /// 0 follows the width, 1 the height; between, a geometric blend of the two.
    float match = 1.0f;
    /// Pixels per unit when not scaling with the screen size.
    float scale_factor = 1.0f;

    /// Pixels per reference unit on a screen of `screen` pixels (screen-space modes).
    [[nodiscard]] float scale_for(vec2 screen) const;

    /// Joins (and leaves) the UI layout's canvases.
    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<Canvas>& type);
};

}  // namespace engine

template <>
struct engine::EnumNames<engine::CanvasRenderMode> {
    static constexpr std::array<std::string_view, 3> names{"screen_space_overlay", "screen_space_camera",
                                                           "world_space"};
};
