#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// Where text sits inside its rectangle.
enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

/// A line or block of text drawn in its object's rectangle (HUD counters, captions).
class Text : public Behaviour {
public:
    std::string text;
    /// Reference-screen units (scaled with the canvas).
    int font_size = 14;
    Color color{0.196f, 0.196f, 0.196f, 1.0f};
    TextAlignment alignment = TextAlignment::UpperLeft;

    /// Any phase; the window shows it in the next frame it draws.
    void set_text(const std::string& value) { text = value; }

    static void describe(TypeBuilder<Text>& type);
};

}  // namespace engine

template <>
struct engine::EnumNames<engine::TextAlignment> {
    static constexpr std::array<std::string_view, 9> names{
        "upper_left", "upper_center", "upper_right", "middle_left", "middle_center",
        "middle_right", "lower_left", "lower_center", "lower_right"};
};
