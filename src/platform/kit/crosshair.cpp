#include "platform/kit/crosshair.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"

namespace kit {

void Crosshair::describe(engine::TypeBuilder<Crosshair>& type) {
    type.base<engine::Behaviour>()
        .field("spread", &Crosshair::spread)
        .field("base_gap", &Crosshair::base_gap)
        .field("max_gap", &Crosshair::max_gap);
}

float Crosshair::gap() const {
    const engine::Camera* camera = engine().service<engine::Graphics>().main_camera();
    const float fov = camera ? camera->field_of_view : 60.0f;
    // A stray of `spread` per unit ahead lands this far from the centre of the screen.
    // The HUD is laid out on the reference screen.
    const float per_unit = static_cast<float>(engine::Graphics::kReferenceHeight) * 0.5f / std::tan(glm::radians(fov) * 0.5f);
    return std::min(max_gap, base_gap + std::max(0.0f, spread) * per_unit);
}

void Crosshair::late_update() {
    static constexpr std::array<engine::vec2, 4> kDirections{{{0, 1}, {0, -1}, {-1, 0}, {1, 0}}};
    const float g = gap();
    const auto& children = transform().children();
    for (std::size_t i = 0; i < children.size() && i < kDirections.size(); ++i)
        if (auto* rect = children[i]->game_object().get_component<engine::RectTransform>())
            rect->anchored_position = kDirections[i] * g;
}

}  // namespace kit
