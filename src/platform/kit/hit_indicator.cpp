/*
 * Turns the player's last hit into an image's opacity and its place on a circle. update() works
 * out the opacity from the hit's age, then asks side_angle() for a direction only while something
 * is visible.
 */
#include "platform/kit/hit_indicator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/ui.h"
#include "platform/kit/player_controller.h"

namespace kit {

void HitIndicator::start() {
    image_ = game_object().get_component<engine::Image>();
    rect_ = game_object().get_component<engine::RectTransform>();
}

float HitIndicator::side_angle() const {
    const engine::vec3 to = player->hit_direction();
    if (!view || glm::length(to) < 1e-4f) return 0.0f;
    engine::vec3 ahead = view->forward();
    ahead.y = 0.0f;
    if (glm::length(ahead) < 1e-4f) return 0.0f;
    ahead = glm::normalize(ahead);
    // Facing +z gives right = (1, 0, 0), so a blow from +x yields atan2(1, 0), a quarter turn, and
    // the image lands at (radius, 0). Both axes are horizontal, so height in the hit direction
    // drops out, and its length cancels in atan2.
    const engine::vec3 right(ahead.z, 0.0f, -ahead.x);
    return std::atan2(glm::dot(to, right), glm::dot(to, ahead));
}

void HitIndicator::update() {
    if (!image_ || !player) return;
    float alpha = 0.0f;
    if (player->hit_indicator_visible() && player->hit_indicator_time > 0.0f) {
        const double age = engine().time().time() - player->last_hit_time();
        alpha = peak_alpha * std::clamp(1.0f - static_cast<float>(age) / player->hit_indicator_time, 0.0f, 1.0f);
    }
    image_->color.a = alpha;
    if (rect_ && alpha > 0.0f) {
        const float angle = side_angle();
        rect_->anchored_position = {std::sin(angle) * radius, std::cos(angle) * radius};
    }
}

void HitIndicator::describe(engine::TypeBuilder<HitIndicator>& type) {
    type.base<engine::Behaviour>()
        .field("player", &HitIndicator::player)
        .field("view", &HitIndicator::view)
        .field("radius", &HitIndicator::radius)
        .field("peak_alpha", &HitIndicator::peak_alpha);
}

}  // namespace kit
