#pragma once

#include <deque>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// A recorded position of a trail and the game time it was recorded at.
struct TrailPoint {
    vec3 position{0.0f};
    double time = 0.0;
};

/// A ribbon behind a moving object (bullet tracers): the positions its object passed
/// through during the last `time` seconds, widening and colouring from the newest point
/// (start) to the oldest (end). Graphics records enabled trails in frame phase 6, by game
/// time; the window draws the points as a camera-facing strip, joining the newest point to
/// the object's current position. Enabling the component
/// starts an empty trail, so a pooled tracer does not draw a streak from where it was.
class TrailRenderer : public Behaviour {
public:
    /// Seconds a point stays.
    float time = 5.0f;
    /// World units across the trail at its newest and oldest ends.
    float start_width = 1.0f;
    float end_width = 0.0f;
    Color start_color;
    Color end_color{1.0f, 1.0f, 1.0f, 0.0f};
    /// A new point is kept only once the object has moved this far (world units).
    float min_vertex_distance = 0.1f;
    /// While off, no new points are added; old ones still expire.
    bool emitting = true;

    static void describe(TypeBuilder<TrailRenderer>& type);

    /// Oldest first; the last point is the newest.
    [[nodiscard]] const std::deque<TrailPoint>& points() const { return points_; }
    void clear() { points_.clear(); }
    /// Width and colour at a point `age` seconds old, blended from start to end over `time`.
    [[nodiscard]] float width_at(double age) const;
    [[nodiscard]] Color color_at(double age) const;

    /// Drops points older than `time` and adds the object's position as of game time `now`.
    /// Graphics calls it in frame phase 6.
    void record(double now);

    void on_enable() override;
    void on_disable() override;

private:
    [[nodiscard]] float blend(double age) const;

    std::deque<TrailPoint> points_;
};

}  // namespace engine
