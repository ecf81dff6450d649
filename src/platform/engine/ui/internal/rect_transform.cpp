/*
 * Finds a widget's place on the screen by passing its object to the layout code with the UI
 * service's current screen size and projector. The rectangle is worked out anew on each call, so
 * it follows changes to the widget's ancestors.
 */
#include "platform/engine/ui/internal/rect_transform.h"

#include "platform/engine/core/internal/engine.h"

namespace engine {

std::optional<UiRect> RectTransform::screen_rect() const {
    const UiLayout& ui = engine().service<UiLayout>();
    return layout_screen_rect(game_object(), ui.screen_size(), ui.world_projector());
}

void RectTransform::describe(TypeBuilder<RectTransform>& type) {
    type.field("anchor_min", &RectTransform::anchor_min).field("anchor_max", &RectTransform::anchor_max);
    type.field("pivot", &RectTransform::pivot).field("anchored_position", &RectTransform::anchored_position);
    type.field("size_delta", &RectTransform::size_delta);
    // Equal anchors pass: the size then comes from size_delta alone.
    type.invariant([](const RectTransform& rt) {
        std::vector<std::string> errors;
        if (rt.anchor_min.x > rt.anchor_max.x || rt.anchor_min.y > rt.anchor_max.y)
            errors.push_back("anchor_min must not exceed anchor_max");
        return errors;
    });
}

}  // namespace engine
