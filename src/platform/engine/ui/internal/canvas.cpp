/*
 * Works out how many pixels one layout unit takes on a given screen, and keeps the canvas in the
 * UI layout's list only while it is enabled. The layout asks scale_for when it places a
 * screen-space canvas; a world-space one is placed without it.
 */
#include "platform/engine/ui/internal/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/camera.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

float Canvas::scale_for(vec2 screen) const {
    if (!scale_with_screen_size) return scale_factor;
    // A zero or negative size has no usable logarithm, so the scale falls back to 1.
    if (reference_resolution.x <= 0.0f || reference_resolution.y <= 0.0f || screen.x <= 0.0f || screen.y <= 0.0f)
        return 1.0f;
    // Blending in log space keeps 2× wider and 2× taller symmetric around the reference.
    const float by_width = std::log2(screen.x / reference_resolution.x);
    const float by_height = std::log2(screen.y / reference_resolution.y);
    // For a 2560 × 720 screen and a 1280 × 720 reference, by_width is 1 and by_height 0: match 0
    // gives 2, match 1 gives 1, and 0.5 gives about 1.41.
    return std::exp2(by_width + (by_height - by_width) * std::clamp(match, 0.0f, 1.0f));
}

void Canvas::on_enable() { engine().service<UiLayout>().join(*this); }
void Canvas::on_disable() { engine().service<UiLayout>().leave(*this); }

void Canvas::describe(TypeBuilder<Canvas>& type) {
    type.base<Behaviour>();
    type.field("render_mode", &Canvas::render_mode).field("world_camera", &Canvas::world_camera);
    type.field("sort_order", &Canvas::sort_order).field("reference_resolution", &Canvas::reference_resolution);
    type.field("scale_with_screen_size", &Canvas::scale_with_screen_size).field("match", &Canvas::match);
    type.field("scale_factor", &Canvas::scale_factor);
    // scale_for copes with a bad match or reference size but returns scale_factor unchanged.
    type.invariant([](const Canvas& c) {
        std::vector<std::string> errors;
        if (c.reference_resolution.x <= 0.0f || c.reference_resolution.y <= 0.0f)
            errors.push_back("reference_resolution must be positive");
        if (c.match < 0.0f || c.match > 1.0f) errors.push_back("match must be within 0..1");
        if (c.scale_factor <= 0.0f) errors.push_back("scale_factor must be positive");
        return errors;
    });
}

}  // namespace engine
