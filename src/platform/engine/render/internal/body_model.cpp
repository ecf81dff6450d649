#include "platform/engine/render/internal/body_model.h"

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

void BodyModel::describe(TypeBuilder<BodyModel>& type) { type.base<Behaviour>(); }

void BodyModel::on_enable() { engine().service<Graphics>().join(*this); }
void BodyModel::on_disable() { engine().service<Graphics>().leave(*this); }

}  // namespace engine
