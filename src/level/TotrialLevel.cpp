#include "level/TotrialLevel.h"

#include "platform/kit/input_facility.h"

engine::Ref<TotrialLevel> TotrialLevel::instacne;

namespace {
constexpr int kZoomHint = 1;
constexpr int kFireHint = 2;
constexpr double kNextDelay = 1.0;
constexpr double kShrinkSeconds = 0.1;
}  // namespace

void TotrialLevel::awake() { instacne = this; }

void TotrialLevel::on_destroy() {
    if (instacne == this) instacne = nullptr;
}

void TotrialLevel::update() {
    if (!inputControl) return;
    if (inputControl->pressed(kit::InputFlag::Zoom) && !showing(kFireHint)) {
        hide(kZoomHint);
        show_later(kFireHint);
        inputControl->clear(kit::InputFlag::Zoom);
    }
    // Fire is read as held: every frame of the press hides the firing hint and restarts its
    // one-second return, so it comes back 1 s after the last frame of the press. (Leaving the
    // earlier returns running would show it again from the second second of a long press.)
    if (inputControl->held(kit::InputFlag::Fire)) {
        hide(kFireHint);
        stop_routine(fire_return_);
        fire_return_ = show_later(kFireHint);
    }
    if (showing(kFireHint)) shrink_zoom_hint();
}

void TotrialLevel::shrink_zoom_hint() {
    engine::GameObject* zoom_hint = item(kZoomHint);
    if (!zoom_hint) return;
    // One tween at a time: a fresh tween every frame would restart from the scale reached so
    // far and only ever shrink the hint by a sixth per frame, never to nothing.
    if (engine().tweens().is_running(shrink_tween_)) return;
    if (zoom_hint->transform().local_scale() == engine::vec3(0.0f)) return;
    shrink_tween_ = engine().tweens().scale_to_zero(*zoom_hint, kShrinkSeconds);
}

void TotrialLevel::HideTutorialItem(int index) {
    hide(index);
    if (!item(index + 1))
        log().warning("LEVEL: HideTutorialItem(" + std::to_string(index) + ") on " + game_object().path() +
                      " has no hint " + std::to_string(index + 1) + " to show");
    show_later(index + 1);
}

engine::Routine TotrialLevel::SetNextTrue(int nextIndex) {
    co_await engine::wait_seconds(kNextDelay);
    engine::GameObject* next = item(nextIndex);
    if (!next) co_return;
    // The hints share one place on the screen: one a player skipped (zooming before taking
    // the look-around hint) would show through the next one's text.
    for (int earlier = 0; earlier < nextIndex; ++earlier) hide(earlier);
    next->set_active(true);
}

engine::GameObject* TotrialLevel::item(int index) const {
    if (index < 0 || index >= static_cast<int>(AllTutorialPanelButtons.size())) return nullptr;
    return AllTutorialPanelButtons[static_cast<std::size_t>(index)].get();
}

bool TotrialLevel::showing(int index) const {
    engine::GameObject* hint = item(index);
    return hint && hint->active_self();
}

void TotrialLevel::hide(int index) const {
    if (engine::GameObject* hint = item(index)) hint->set_active(false);
}

engine::RoutineId TotrialLevel::show_later(int index) { return start_routine(SetNextTrue(index), "SetNextTrue"); }

void TotrialLevel::describe(engine::TypeBuilder<TotrialLevel>& type) {
    type.field("AllTutorialPanelButtons", &TotrialLevel::AllTutorialPanelButtons);
    type.field("inputControl", &TotrialLevel::inputControl);
    type.static_field("instacne", &TotrialLevel::instacne);
    type.op("HideTutorialItem", &TotrialLevel::HideTutorialItem);
    type.op("SetNextTrue", &TotrialLevel::SetNextTrue);
    type.invariant([](const TotrialLevel& t) {
        std::vector<std::string> errors;
        if (!t.inputControl) errors.push_back("inputControl must be set");
        if (t.AllTutorialPanelButtons.size() < 3)
            errors.push_back("AllTutorialPanelButtons must hold at least three hint items, has " +
                             std::to_string(t.AllTutorialPanelButtons.size()));
        return errors;
    });
}
