/*
 * Fades images and texts with one shared value, shown_, which rises while the player is dead and
 * falls otherwise. awake() must read each widget's opacity before apply(0) overwrites it, because
 * update() later scales those stored values.
 */
#include "platform/kit/death_view.h"

#include <algorithm>

#include "platform/engine/ui/ui.h"
#include "platform/kit/player_controller.h"

namespace kit {

void DeathView::awake() {
    for (engine::Image* image : game_object().get_components_in_children<engine::Image>(true))
        images_.push_back({image, image->color.a});
    for (engine::Text* text : game_object().get_components_in_children<engine::Text>(true))
        texts_.push_back({text, text->color.a});
    apply(0.0f);
}

void DeathView::update() {
    const bool dead = player && player->dead();
    if (gives_way_to && gives_way_to->active_in_hierarchy()) {
        shown_ = 0.0f;
        apply(shown_);
        return;
    }
    // The 1e-3 floor keeps a zero fade_seconds from dividing by zero. With 1.2 s and a 0.03 s
    // frame the step is 0.025, so a full fade takes about 40 frames.
    const float step = static_cast<float>(engine().time().delta()) / std::max(fade_seconds, 1e-3f);
    shown_ = std::clamp(shown_ + (dead ? step : -step), 0.0f, 1.0f);
    apply(shown_);
}

void DeathView::apply(float share) {
    for (const auto& f : images_)
        if (f.widget) f.widget->color.a = f.alpha * share;
    for (const auto& f : texts_)
        if (f.widget) f.widget->color.a = f.alpha * share;
}

void DeathView::describe(engine::TypeBuilder<DeathView>& type) {
    type.base<engine::Behaviour>()
        .field("player", &DeathView::player)
        .field("fade_seconds", &DeathView::fade_seconds)
        .field("gives_way_to", &DeathView::gives_way_to);
}

}  // namespace kit
