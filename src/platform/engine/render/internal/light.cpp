/*
 * Exposes a light's settings as named fields and keeps Graphics' list of lights in step with the
 * enabled state. Joining on enable and leaving on disable must stay paired, or the list would keep
 * a pointer to a disabled light.
 */
#include "platform/engine/render/internal/light.h"

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

void Light::describe(TypeBuilder<Light>& type) {
    type.base<Behaviour>();
    type.field("type", &Light::type);
    type.field("color", &Light::color);
    type.field("intensity", &Light::intensity);
    type.field("range", &Light::range);
    type.field("spot_angle", &Light::spot_angle);
    type.field("shadows", &Light::shadows);
    type.field("shadow_strength", &Light::shadow_strength);
    type.field("culling_mask", &Light::culling_mask);
}

vec3 Light::direction() const { return transform().forward(); }

void Light::on_enable() { engine().service<Graphics>().join(*this); }
void Light::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine
