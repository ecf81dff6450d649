#include "platform/touch_only.h"

#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace engine {

namespace {

template <class T>
void switch_all(const GameObject& root, bool on) {
    root.for_each_component_in_children<T>(
        [on](T& widget) {
            if (widget.enabled() != on) widget.set_enabled(on);
        },
        true);
}

}  // namespace

void TouchOnly::apply() {
    const bool on = engine().service<TouchControls>().touch_in_use();
    switch_all<Button>(game_object(), on);
    switch_all<Image>(game_object(), on);
    switch_all<Text>(game_object(), on);
}

void TouchOnly::describe(TypeBuilder<TouchOnly>& type) { type.base<Behaviour>(); }

}  // namespace engine
