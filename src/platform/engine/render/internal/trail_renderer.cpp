/*
 * Keeps an object's recent positions in a queue ordered by time, and turns a point's age into a
 * width and colour. Enabling empties the queue, joins the Graphics service and records the first
 * point. Expiry looks only at the front, so it relies on record being called with times that do
 * not run backwards.
 */
#include "platform/engine/render/internal/trail_renderer.h"

#include <glm/geometric.hpp>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

void TrailRenderer::describe(TypeBuilder<TrailRenderer>& type) {
    type.base<Behaviour>();
    type.field("time", &TrailRenderer::time);
    type.field("start_width", &TrailRenderer::start_width);
    type.field("end_width", &TrailRenderer::end_width);
    type.field("start_color", &TrailRenderer::start_color);
    type.field("end_color", &TrailRenderer::end_color);
    type.field("min_vertex_distance", &TrailRenderer::min_vertex_distance);
    type.field("emitting", &TrailRenderer::emitting);
    type.op("Clear", &TrailRenderer::clear);
}

float TrailRenderer::blend(double age) const {
    // Avoids a division by zero; a trail of no duration takes its end width and colour.
    if (time <= 0.0f) return 1.0f;
    // With time at 5, age 2 gives 0.4, so the default widths 1 and 0 blend to 0.6.
    return static_cast<float>(glm::clamp(age / time, 0.0, 1.0));
}

float TrailRenderer::width_at(double age) const {
    const float t = blend(age);
    return start_width + (end_width - start_width) * t;
}

Color TrailRenderer::color_at(double age) const {
    const float t = blend(age);
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return {mix(start_color.r, end_color.r), mix(start_color.g, end_color.g), mix(start_color.b, end_color.b),
            mix(start_color.a, end_color.a)};
}

void TrailRenderer::record(double now) {
    while (!points_.empty() && now - points_.front().time > time) points_.pop_front();
    if (!emitting) return;
    const vec3 here = transform().position();
    // Measured from the last kept point, not the last call, so slow movement adds up until it
    // reaches the threshold.
    if (points_.empty() || glm::distance(points_.back().position, here) >= min_vertex_distance)
        points_.push_back({here, now});
}

void TrailRenderer::on_enable() {
    clear();
    engine().service<Graphics>().join(*this);
    record(engine().time().time());
}

void TrailRenderer::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine
