/*
 * Lets a shown object take a pending back press and fire its bindings in response.
 */
#include "platform/back_key_action.h"

#include "platform/touch_controls.h"

namespace engine {

void BackKeyAction::update() {
    // Tested before take_back so that a hidden object does not use up the press.
    if (hidden_by_canvas(game_object())) return;
    if (engine().service<TouchControls>().take_back()) fire_bindings(*this, "on_back", on_back);
}

void BackKeyAction::describe(TypeBuilder<BackKeyAction>& type) {
    type.base<Behaviour>();
    type.field("on_back", &BackKeyAction::on_back);
    type.invariant([](const BackKeyAction& b) { return binding_problems("on_back", b.on_back); });
}

}  // namespace engine
