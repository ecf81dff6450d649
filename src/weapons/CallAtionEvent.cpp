#include "weapons/CallAtionEvent.h"

#include "weapons/bulletAction.h"

void CallAtionEvent::CallAction() { IsStartMove = true; }

void CallAtionEvent::update() {
    if (!IsStartMove) return;
    // Per frame, not per second: the ramp is as fast as the frame rate.
    speed += kRampPerFrame;
    engine::Transform* parent = transform().parent();
    if (auto* bullet = parent ? parent->game_object().get_component<bulletAction>() : nullptr) bullet->speed = speed;
}

void CallAtionEvent::describe(engine::TypeBuilder<CallAtionEvent>& type) {
    type.base<engine::Behaviour>()
        .field("IsStartMove", &CallAtionEvent::IsStartMove)
        .field("speed", &CallAtionEvent::speed)
        .op("CallAction", &CallAtionEvent::CallAction);
}
