/*
 * Keeps a slider's value in range and tells its bindings when it changes. A drag arrives from the
 * UI layout as a fraction, becomes a value and goes through set_value, which is where bindings
 * fire.
 */
#include "platform/engine/ui/internal/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/internal/engine.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

// Bounds given in the wrong order are swapped here. With whole numbers and bounds 0.5 to 3.5, an
// input of 3.5 rounds to 4 and is brought back to 3.
float Slider::constrain(float v) const {
    const float lo = std::min(min_value, max_value);
    const float hi = std::max(min_value, max_value);
    // std::clamp would let NaN through, since every comparison with it is false.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    // Rounding may step past a fractional bound; clamp again.
    return whole_numbers ? std::clamp(std::round(v), std::ceil(lo), std::floor(hi)) : v;
}

void Slider::set_value(float v) {
    // Compared after constraining, so dragging past an end or within one whole step fires nothing.
    const float next = constrain(v);
    if (next == value) return;
    // Stored before firing, so a binding that reads the slider sees the new value.
    value = next;
    fire_bindings(*this, "on_value_changed", on_value_changed, value);
}

void Slider::set_value_without_notify(float v) { value = constrain(v); }

float Slider::normalized_value() const {
    const float span = max_value - min_value;
    return span == 0.0f ? 0.0f : (value - min_value) / span;
}

void Slider::set_normalized_value(float t) {
    set_value(min_value + (max_value - min_value) * std::clamp(t, 0.0f, 1.0f));
}

bool Slider::accepts_drag() const { return interactable && is_active_and_enabled() && !hidden_by_canvas(game_object()); }

// Assigned directly, so bindings do not fire on waking.
void Slider::awake() { value = constrain(value); }

// The layout holds a plain pointer to the dragged slider; this ends the drag.
void Slider::on_disable() { engine().service<UiLayout>().release(*this); }

void Slider::describe(TypeBuilder<Slider>& type) {
    type.base<Behaviour>();
    type.field("interactable", &Slider::interactable).field("min_value", &Slider::min_value);
    type.field("max_value", &Slider::max_value).field("value", &Slider::value);
    type.field("whole_numbers", &Slider::whole_numbers).field("on_value_changed", &Slider::on_value_changed);
    type.op("set_value", &Slider::set_value);
    type.invariant([](const Slider& s) {
        // The value stands in for an empty argument, just as when set_value fires.
        auto problems = binding_problems("on_value_changed", s.on_value_changed, s.value);
        if (s.min_value > s.max_value) problems.push_back("min_value must not exceed max_value");
        return problems;
    });
}

}  // namespace engine
