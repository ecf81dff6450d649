/*
 * Holds an image's fill amount and cuts its rectangle down to the part a straight fill shows. A
 * radial fill gets the full rectangle back.
 */
#include "platform/engine/ui/internal/ui_image.h"

#include <algorithm>

namespace engine {

void Image::set_fill_amount(float amount) { fill_amount = std::clamp(amount, 0.0f, 1.0f); }

UiRect Image::filled_rect(const UiRect& full) const {
    // Clamped again because the field is public and can be written without the setter.
    const float a = std::clamp(fill_amount, 0.0f, 1.0f);
    switch (fill_method) {
        case FillMethod::Horizontal: return {full.x, full.y, full.width * a, full.height};
        // Screen y runs downwards, so the top edge moves to keep the bottom fixed: y 20, height
        // 100 and amount 0.25 give y 95 and height 25.
        case FillMethod::Vertical: return {full.x, full.y + full.height * (1.0f - a), full.width, full.height * a};
        case FillMethod::None:
        case FillMethod::Radial: break;
    }
    return full;
}

void Image::describe(TypeBuilder<Image>& type) {
    type.base<Behaviour>();
    type.field("color", &Image::color).field("sprite", &Image::sprite);
    type.field("fill_amount", &Image::fill_amount).field("fill_method", &Image::fill_method);
    type.field("raycast_target", &Image::raycast_target);
    type.op("set_fill_amount", &Image::set_fill_amount);
    type.invariant([](const Image& i) {
        return i.fill_amount >= 0.0f && i.fill_amount <= 1.0f ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"fill_amount must be within 0..1"};
    });
}

}  // namespace engine
