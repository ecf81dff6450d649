#pragma once

#include <vector>

#include "platform/engine.h"

namespace kit {
class InputFacility;
}

/// The tutorial of level 0: a row of hint items that appear one after another as the player
/// acts. Pressing zoom brings up the firing hint, firing makes it blink, and each hint's
/// own button can advance to the next one.
class TotrialLevel : public engine::Component {
public:
    /// The hint items in the order they appear: 1 is the zoom hint, 2 the firing hint; at
    /// least three. Not owned.
    std::vector<engine::Ref<engine::GameObject>> AllTutorialPanelButtons;
    /// Whose zoom-press and fire flags are read (the zoom press is consumed). Not owned.
    engine::Ref<kit::InputFacility> inputControl;

    /// The level scene's tutorial, recorded at scene creation; cleared when it goes.
    static engine::Ref<TotrialLevel> instacne;

    /// Hides hint `index` and shows hint `index` + 1 one second (game time) later. Bound to
    /// the hints' own buttons.
    void HideTutorialItem(int index);
    /// Routine: waits 1 s of game time, then shows hint `nextIndex`.
    engine::Routine SetNextTrue(int nextIndex);

    void awake() override;
    /// Phase 4: the zoom and fire hints.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<TotrialLevel>& type);

private:
    [[nodiscard]] engine::GameObject* item(int index) const;
    [[nodiscard]] bool showing(int index) const;
    void hide(int index) const;
    engine::RoutineId show_later(int index);
    void shrink_zoom_hint();

    engine::TweenId shrink_tween_ = 0;
    /// The return of the firing hint after a fire press.
    engine::RoutineId fire_return_ = 0;
};
