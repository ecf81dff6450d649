#pragma once

#include <vector>

#include "platform/engine/ui/internal/button.h"
#include "platform/engine/core/internal/component.h"

namespace engine {

/// A value between min_value and max_value chosen by dragging (sound and music volume).
/// Its track is its object's RectTransform, minimum at the left.
class Slider : public Behaviour {
public:
    bool interactable = true;
    float min_value = 0.0f;
    float max_value = 1.0f;
    /// Kept within [min_value, max_value] (and whole when `whole_numbers`) by the setters;
    /// a value read from data is brought in range when the slider wakes.
    float value = 0.0f;
    bool whole_numbers = false;
    /// Fired by set_value when the value changes; a binding without an argument gets the
    /// new value as a float.
    std::vector<UiBinding> on_value_changed;

    /// Clamps (and rounds); fires on_value_changed only when the value changed. Any phase.
    void set_value(float v);
    /// Clamps (and rounds) without firing.
    void set_value_without_notify(float v);
    /// 0 at min_value, 1 at max_value.
    [[nodiscard]] float normalized_value() const;
    void set_normalized_value(float t);
    /// Can the user drag it now.
    [[nodiscard]] bool accepts_drag() const;

    void awake() override;
    void on_disable() override;

    static void describe(TypeBuilder<Slider>& type);

private:
    [[nodiscard]] float constrain(float v) const;
};

}  // namespace engine
