#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

class Engine;
class GameObject;
class Canvas;
class RectTransform;
class Button;
class Slider;

/// A rectangle on the screen in pixels, origin at the top-left corner, y down.
struct UiRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    /// Half-open: the left and top edges are inside, the right and bottom edges are not.
    [[nodiscard]] bool contains(vec2 point) const {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    [[nodiscard]] vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    friend bool operator==(const UiRect&, const UiRect&) = default;
};

/// One object under a canvas with the place it takes on the screen.
struct UiElement {
    GameObject* object = nullptr;
    /// The root canvas the object is drawn by.
    Canvas* canvas = nullptr;
    /// Empty for a world-space canvas that cannot be projected (no projector, behind the camera).
    std::optional<UiRect> rect;
};

/// Maps a world point (a corner of a world-space canvas) to screen pixels (origin top-left);
/// empty when the point is behind the camera.
using WorldProjector = std::function<std::optional<vec2>(const Canvas& canvas, const vec3& world)>;

/// Screen rectangle of a widget from its rect-transform chain up to its root canvas, for a
/// screen of `screen` pixels. A widget under no canvas is placed on the bare screen at scale 1.
/// A world-space canvas is projected by `projector` when given, else through its world_camera
/// (when active and enabled), else it has no screen rectangle. Any phase.
[[nodiscard]] std::optional<UiRect> layout_screen_rect(const GameObject& widget, vec2 screen,
                                                       const WorldProjector& projector = {});

/// The UI of one engine: screen size, layout of every canvas, hit testing and the pointer
/// (hover, press and click of buttons, dragging of sliders). Layout is computed when asked,
/// so it always reflects the objects as they are now; call it outside or between phases.
class UiLayout : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::UiLayout;
    explicit UiLayout(Engine& engine) : engine_(engine) {}

    /// Pixels: the Graphics service's screen size, which the window sets on every resize.
    [[nodiscard]] vec2 screen_size() const;
    /// Overrides the canvases' cameras in placing world-space canvases on the screen; an
    /// empty function restores them.
    void set_world_projector(WorldProjector projector) { projector_ = std::move(projector); }
    [[nodiscard]] const WorldProjector& world_projector() const { return projector_; }

    /// Every object shown by an active, enabled canvas, back to front: canvases by mode
    /// (world space, then screen space with camera, then overlay), then sort order, then
    /// creation order; within a canvas parents before children, later siblings on top.
    [[nodiscard]] std::vector<UiElement> elements() const;
    /// The top-most object at a screen point that catches the pointer (a button, a slider or
    /// an enabled image with raycast_target); null when none.
    [[nodiscard]] GameObject* pick(vec2 point) const;
    /// The button that a click at `point` reaches: the one on or above the picked object,
    /// when it is interactable and active and enabled. Whatever catches the pointer on top
    /// blocks buttons beneath it.
    [[nodiscard]] Button* hit_test(vec2 point) const;
    /// As hit_test, for sliders.
    [[nodiscard]] Slider* slider_at(vec2 point) const;

    /// The pointer this frame (pixels, button held): updates hover and pressed flags, clicks
    /// a button released over the one it went down on, and drags the slider it went down on.
    /// Called by the window once a frame, before the engine steps.
    void pointer(vec2 position, bool down);
    /// Forgets a widget that goes away (called from its on_disable).
    void release(const Button& button);
    void release(const Slider& slider);

private:
    friend class Canvas;
    /// Canvas only, from on_enable / on_disable: the canvases layout starts from, so it never
    /// searches the scene for them.
    void join(Canvas& canvas);
    void leave(Canvas& canvas);

    Engine& engine_;
    /// Enabled canvases in creation order.
    std::vector<Canvas*> canvases_;
    WorldProjector projector_;
    Button* hovered_ = nullptr;
    Button* pressed_ = nullptr;
    Slider* dragged_ = nullptr;
    bool was_down_ = false;
};

/// Registers Canvas, RectTransform, Text, Image, Button and Slider. Safe to call more than once.
void register_ui_types();

}  // namespace engine
