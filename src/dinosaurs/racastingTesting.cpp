/*
 * Draws a debug ray of fixed length along the object's forward axis at each update.
 */
#include "dinosaurs/racastingTesting.h"

#include "platform/engine/render/render.h"

void racastingTesting::update() {
    engine().service<engine::Graphics>().draw_debug_ray(transform().position(), transform().forward() * kLength);
}

void racastingTesting::describe(engine::TypeBuilder<racastingTesting>&) {}
