#pragma once

#include "platform/engine/core/core.h"

namespace engine {

/// Lets a button show or hide a panel that no game operation closes (a notice, a pop-up):
/// its operations act on its own object. Main thread, any phase.
class PanelSwitch : public Component {
public:
    /// Activates this object. Operation "show".
    void show();
    /// Deactivates this object. Operation "hide".
    void hide();

    static void describe(TypeBuilder<PanelSwitch>& type);
};

/// Registers PanelSwitch. Safe to call more than once.
void register_panel_switch_types();

}  // namespace engine
