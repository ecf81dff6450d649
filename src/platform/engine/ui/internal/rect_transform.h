#pragma once

#include <optional>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

/// Places a widget inside its parent's rectangle, in reference-screen units (the canvas's
/// 1280 × 720 reference, scaled to the real screen by the canvas). Conventional meanings,
/// with y up: anchors are fractions of the parent's rectangle ((0, 0) bottom-left, (1, 1)
/// top-right); the pivot is a fraction of this rectangle; `anchored_position` is the pivot's
/// offset from the anchor point; `size_delta` is the size beyond the anchors' span (the
/// whole size when both anchors coincide). The transform's local x/y scale scales the
/// rectangle about its pivot, children included; its position and rotation are not used.
class RectTransform : public Component {
public:
    vec2 anchor_min{0.5f, 0.5f};
    vec2 anchor_max{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};
    vec2 anchored_position{0.0f};
    vec2 size_delta{100.0f, 100.0f};

    /// Pixels from the top-left of the screen at the UI's current screen size; empty on a
    /// world-space canvas that cannot be projected. Any phase.
    [[nodiscard]] std::optional<UiRect> screen_rect() const;

    static void describe(TypeBuilder<RectTransform>& type);
};

}  // namespace engine
