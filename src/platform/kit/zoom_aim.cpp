#include "platform/kit/zoom_aim.h"

#include <algorithm>
#include <cmath>
#include <cassert>

#include "platform/engine/render/render.h"
#include "platform/engine/core/core.h"
#include "platform/kit/player_controller.h"
#include "platform/player_options.h"

namespace kit {

void ZoomAim::describe(engine::TypeBuilder<ZoomAim>& type) {
    type.base<engine::Behaviour>();
    type.field("default_fov", &ZoomAim::default_fov);
    type.field("zoom_fov", &ZoomAim::zoom_fov);
    type.field("zoom_sensitivity", &ZoomAim::zoom_sensitivity);
    type.field("ease_rate", &ZoomAim::ease_rate);
    type.field("player", &ZoomAim::player);
}

void ZoomAim::set_zoom_fov(float degrees) {
    assert(degrees > 0.0f && "a field of view is positive");
    zoom_fov = degrees;
}

bool ZoomAim::zoomed() const { return player && player->zoomed(); }

float ZoomAim::sensitivity_factor() const {
    return zoomed() ? zoom_sensitivity * engine().service<engine::PlayerOptions>().scoped_sensitivity() : 1.0f;
}

void ZoomAim::start() {
    default_fov = engine().service<engine::PlayerOptions>().field_of_view();
    camera_ = game_object().get_component<engine::Camera>();
    if (!player) player = engine().find_object_of_type<PlayerController>();
    if (!camera_) log().warning("KIT: ZoomAim on " + game_object().path() + " has no Camera; zoom does nothing");
}

void ZoomAim::late_update() {
    if (!camera_) return;
    const float target = zoomed() ? zoom_fov : default_fov;
    const float k = std::min(1.0f, ease_rate * static_cast<float>(engine().time().unscaled_delta()));
    camera_->field_of_view += (target - camera_->field_of_view) * k;
    if (std::abs(camera_->field_of_view - target) < 0.01f) camera_->field_of_view = target;
}

}  // namespace kit
