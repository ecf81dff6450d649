#pragma once

#include <array>

#include "menu/Weapon.h"

/// The weapon catalogue's seven fixed entries, by catalogue index.
class WeaponSpecs {
public:
    static const Weapon HandGun;
    static const Weapon Ak47;
    static const Weapon ACR;
    static const Weapon M16;
    static const Weapon M24;
    static const Weapon Snipper;
    static const Weapon SubMachine;

    static constexpr int kCount = 7;

    /// The entry of catalogue index `index`; empty outside 0..kCount - 1.
    [[nodiscard]] static const Weapon* at(int index);
};
