/*
 * Reads the length of the animator's state once at start and lets a routine destroy the object
 * after that time; without an animator the wait is zero seconds.
 */
#include "level/FloatingTxt.h"

#include "platform/engine/animation/animation.h"

void FloatingTxt::start() {
    const double length = anim ? anim->current_state_length(0) : 0.0;
    start_routine(destroy_after(length), "destroy_after");
}

engine::Routine FloatingTxt::destroy_after(double seconds) {
    co_await engine::wait_seconds(seconds);
    engine().destroy(game_object());
}

void FloatingTxt::describe(engine::TypeBuilder<FloatingTxt>& type) { type.field("anim", &FloatingTxt::anim); }
