/*
 * Writes a component's fog fields into the ambient settings that the Graphics service shares, on
 * enabling and on each update. No owner is recorded there: on disabling, the component compares
 * values to decide whether the fog is still its own, so the last writer wins.
 */
#include "platform/engine/render/internal/scene_fog.h"

#include "platform/engine/core/internal/engine.h"

namespace engine {

void SceneFog::describe(TypeBuilder<SceneFog>& type) {
    type.base<Behaviour>();
    type.field("color", &SceneFog::color);
    type.field("mode", &SceneFog::mode);
    type.field("density", &SceneFog::density);
    type.field("start", &SceneFog::start);
    type.field("end", &SceneFog::end);
}

void SceneFog::on_enable() { apply(); }
void SceneFog::update() { apply(); }

void SceneFog::apply() {
    AmbientSettings& ambient = engine().service<Graphics>().ambient();
    ambient.fog = true;
    ambient.fog_color = color;
    ambient.fog_mode = mode;
    ambient.fog_density = density;
    ambient.fog_start = start;
    ambient.fog_end = end;
}

void SceneFog::on_disable() {
    AmbientSettings& ambient = engine().service<Graphics>().ambient();
    if (holds(ambient)) ambient.fog = false;
}

// Exact float comparison works here because apply copies the values without any arithmetic.
bool SceneFog::holds(const AmbientSettings& ambient) const {
    const Color& c = ambient.fog_color;
    return ambient.fog && c.r == color.r && c.g == color.g && c.b == color.b && ambient.fog_mode == mode &&
           ambient.fog_density == density && ambient.fog_start == start && ambient.fog_end == end;
}

}  // namespace engine
