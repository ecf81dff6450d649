#include "platform/touch_only.h"

#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace engine {

namespace {

bool is_touch_widget(Component& c) {
    return dynamic_cast<Button*>(&c) || dynamic_cast<Image*>(&c) || dynamic_cast<Text*>(&c);
}

/// Whether any button, image or text of the object or below is enabled otherwise than `on`. Each
/// component's flag is read before its type: most frames every widget is as it should be, and
/// a type check costs more than the flag.
bool any_widget_to_switch(const GameObject& o, bool on) {
    for (const auto& c : o.components())
        if (c->enabled() != on && !c->is_destroyed() && is_touch_widget(*c)) return true;
    for (const Transform* child : o.transform().children())
        if (any_widget_to_switch(child->game_object(), on)) return true;
    return false;
}

template <class T>
void switch_all(const GameObject& root, bool on) {
    for (T* widget : root.get_components_in_children<T>(true))
        if (widget->enabled() != on) widget->set_enabled(on);
}

}  // namespace

void TouchOnly::apply() {
    const bool on = engine().service<TouchControls>().touch_in_use();
    // Most frames nothing changes: look first, and list the widgets (their hooks run as they
    // switch) only when some must.
    if (!any_widget_to_switch(game_object(), on)) return;
    switch_all<Button>(game_object(), on);
    switch_all<Image>(game_object(), on);
    switch_all<Text>(game_object(), on);
}

void TouchOnly::describe(TypeBuilder<TouchOnly>& type) { type.base<Behaviour>(); }

}  // namespace engine
