#pragma once

#include <string>
#include <string_view>

#include "platform/engine/core/core.h"

namespace kit {

class WeaponCarrier;

/// The name of the weapon in hand on the HUD: the Text on this object shows the carrier's
/// current weapon object's name in capitals, its words split ("AssaultRifle" reads
/// "ASSAULT RIFLE", "HeavyMG" reads "HEAVY MG"); empty while no weapon is in hand. Late
/// update, after the carrier has switched.
class WeaponLabel : public engine::Behaviour {
public:
    /// Scene data. Not owned.
    engine::Ref<WeaponCarrier> carrier;

    void late_update() override;

    /// "AssaultRifle" -> "ASSAULT RIFLE".
    [[nodiscard]] static std::string display_name(std::string_view object_name);

    static void describe(engine::TypeBuilder<WeaponLabel>& type);
};

}  // namespace kit
