/*
 * Turns menu keys into focus moves, button presses and slider steps. Each key_down and each rect
 * call rebuilds the list of reachable widgets from the current layout, then looks for the
 * remembered object in it by address. A widget that was hidden, covered or destroyed therefore
 * just drops out of the list. The focused object is the only state kept between calls, and the
 * list lives no longer than the call that built it.
 */
#include "app/window/keyboard_focus.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

namespace {

using engine::Key;

struct Target {
    engine::GameObject* object;
    engine::UiRect rect;
    engine::Button* button;
    engine::Slider* slider;
};

/// Reachable widgets in reading order (top to bottom, then left to right).
std::vector<Target> targets(engine::Engine& engine) {
    const auto& ui = engine.service<engine::UiLayout>();
    std::vector<Target> out;
    for (const engine::UiElement& e : ui.elements()) {
        if (!e.rect || !e.canvas || e.canvas->render_mode == engine::CanvasRenderMode::WorldSpace) continue;
        const engine::vec2 c = e.rect->center();
        auto* button = e.object->get_component<engine::Button>();
        auto* slider = e.object->get_component<engine::Slider>();
        // The pointer's own hit test at the widget's centre has to return this same widget, so one
        // whose centre lies under something else is left out.
        if (button && button->accepts_press() && ui.hit_test(c) == button)
            out.push_back({e.object, *e.rect, button, nullptr});
        else if (slider && slider->accepts_drag() && ui.slider_at(c) == slider)
            out.push_back({e.object, *e.rect, nullptr, slider});
    }
    std::stable_sort(out.begin(), out.end(), [](const Target& a, const Target& b) {
        if (std::abs(a.rect.y - b.rect.y) > 4.0f) return a.rect.y < b.rect.y;
        return a.rect.x < b.rect.x;
    });
    return out;
}

/// The nearest target from `from` in direction `dir` (screen pixels, y down), favouring
/// targets straight ahead over ones off to the side.
const Target* nearest(const std::vector<Target>& all, const Target& from, engine::vec2 dir) {
    const Target* best = nullptr;
    float best_cost = 0.0f;
    for (const Target& t : all) {
        const engine::vec2 d = t.rect.center() - from.rect.center();
        const float ahead = d.x * dir.x + d.y * dir.y;
        // A target must lie more than one pixel ahead, which drops widgets level with the current
        // one as well as those behind it.
        if (t.object == from.object || ahead <= 1.0f) continue;
        const float aside = std::abs(d.x * dir.y - d.y * dir.x);
        // Sideways distance counts double: 100 ahead and 30 aside costs 160, beating 90 ahead and
        // 50 aside at 190.
        const float cost = ahead + 2.0f * aside;
        if (!best || cost < best_cost) {
            best = &t;
            best_cost = cost;
        }
    }
    return best;
}

std::optional<engine::vec2> direction_of(Key key) {
    switch (key) {
        case Key::Up: return engine::vec2(0.0f, -1.0f);
        case Key::Down: return engine::vec2(0.0f, 1.0f);
        case Key::Left: return engine::vec2(-1.0f, 0.0f);
        case Key::Right: return engine::vec2(1.0f, 0.0f);
        default: return std::nullopt;
    }
}

void step_slider(engine::Slider& slider, Key key) {
    const float step = (slider.max_value - slider.min_value) / 20.0f;
    slider.set_value(slider.value + (key == Key::Right ? step : -step));
}

}  // namespace

bool KeyboardFocus::key_down(Key key, engine::Engine& engine) {
    const bool moves = direction_of(key) || key == Key::Tab;
    if (!moves && key != Key::Enter && key != Key::Space) return false;
    const std::vector<Target> all = targets(engine);
    if (all.empty()) return false;
    const auto current = std::find_if(all.begin(), all.end(), [&](const Target& t) { return t.object == focused_; });
    // Reached when nothing is focused yet, after clear(), and when the focused widget can no
    // longer be reached.
    if (current == all.end()) {
        // The first key only shows where the focus is.
        focused_ = all.front().object;
        return true;
    }
    // On a slider these two keys fall through to the end, where moves is false, so the key counts
    // as unhandled.
    if ((key == Key::Enter || key == Key::Space) && current->button) return current->button->press();
    if ((key == Key::Left || key == Key::Right) && current->slider) {
        step_slider(*current->slider, key);
        return true;
    }
    if (key == Key::Tab) {
        focused_ = (current + 1 == all.end() ? all.begin() : current + 1)->object;
        return true;
    }
    // Left and Right on a slider have already returned. With no target that way the focus stays
    // put, yet the key still counts as handled.
    if (const auto dir = direction_of(key))
        if (const Target* next = nearest(all, *current, *dir)) focused_ = next->object;
    return moves;
}

std::optional<engine::UiRect> KeyboardFocus::rect(engine::Engine& engine) const {
    for (const Target& t : targets(engine))
        if (t.object == focused_) return t.rect;
    return std::nullopt;
}

}  // namespace app
