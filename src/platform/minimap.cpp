#include "platform/minimap.h"

#include "platform/engine/core/core.h"
#include "platform/engine/render/render.h"

namespace engine {

void Minimap::describe(TypeBuilder<Minimap>& type) {
    type.base<Behaviour>();
    type.field("centre", &Minimap::centre);
    type.field("range", &Minimap::range);
    type.field("size", &Minimap::size);
    type.invariant([](const Minimap& m) {
        std::vector<std::string> errors;
        if (!(m.range > 0.0f)) errors.push_back("range must be above 0");
        if (!(m.size > 0.0f)) errors.push_back("size must be above 0");
        return errors;
    });
}

void Minimap::on_enable() { engine().service<Graphics>().join(*this); }
void Minimap::on_disable() { engine().service<Graphics>().leave(*this); }

void register_minimap_types() {
    register_engine_types();
    type_registry().add<Minimap>("Minimap");
}

}  // namespace engine
