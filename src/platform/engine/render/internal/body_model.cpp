/*
 * Tells from the collider beside a renderer whether that renderer dresses a body part, and joins a
 * body to Graphics on enable and takes it out on disable.
 */
#include "platform/engine/render/internal/body_model.h"

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/physics/internal/collider.h"
#include "platform/engine/render/internal/graphics.h"
#include "platform/engine/render/internal/mesh_renderer.h"

namespace engine {

bool dresses_body_part(const MeshRenderer& renderer) {
    const Collider* part = renderer.game_object().get_component<Collider>();
    // No collider, or a trigger, means the mesh dresses nothing.
    return part && !part->is_trigger;
}

void BodyModel::describe(TypeBuilder<BodyModel>& type) { type.base<Behaviour>(); }

void BodyModel::on_enable() { engine().service<Graphics>().join(*this); }
void BodyModel::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine
