#pragma once

#include "platform/engine/core/core.h"

namespace kit {

/// The HUD's aiming cross: its child ticks sit as far from the centre as the selected
/// weapon's shots may stray, measured through the main camera's field of view, so the cross
/// opens while crouching stops, zooming narrows it and recoil growth widens it. The weapon in
/// hand writes `spread` every frame; each late step places the ticks.
class Crosshair : public engine::Behaviour {
public:
    /// Sideways stray of a shot per unit of distance ahead (the weapons' spread), 0 for none.
    float spread = 0.0f;
    /// Reference-screen units between the centre and each tick at no spread.
    float base_gap = 6.0f;
    /// The widest the cross opens, reference-screen units.
    float max_gap = 160.0f;

    /// The gap the ticks sit at now, reference-screen units.
    [[nodiscard]] float gap() const;

    /// Frame phase 7: places the child ticks (up, down, left, right in child order).
    void late_update() override;

    static void describe(engine::TypeBuilder<Crosshair>& type);
};

}  // namespace kit
