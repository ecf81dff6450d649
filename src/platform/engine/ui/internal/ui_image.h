#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/texture.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

/// How much of an image a fill amount below 1 shows: horizontal grows from the left,
/// vertical from the bottom, radial clockwise from the top.
enum class FillMethod { None, Horizontal, Vertical, Radial };

/// A coloured rectangle, or a sprite tinted by `color` (overlays, icons, health bars).
class Image : public Behaviour {
public:
    /// Multiplies the sprite; alone when there is no sprite. Alpha fades it.
    Color color;
    /// Shared with the asset library; empty draws `color` alone.
    std::shared_ptr<Sprite> sprite;
    /// 0..1, used by every method but None.
    float fill_amount = 1.0f;
    FillMethod fill_method = FillMethod::None;
    /// Catches the pointer, so buttons beneath it cannot be clicked.
    bool raycast_target = true;

    /// Clamps to 0..1.
    void set_fill_amount(float amount);
    /// The rectangle a horizontal or vertical fill shows within `full`; the whole rectangle for the
    /// other methods (radial is cut by angle when drawn).
    [[nodiscard]] UiRect filled_rect(const UiRect& full) const;

    static void describe(TypeBuilder<Image>& type);
};

}  // namespace engine

template <>
struct engine::EnumNames<engine::FillMethod> {
    static constexpr std::array<std::string_view, 4> names{"none", "horizontal", "vertical", "radial"};
};
