/*
 * Defines the catalogue's fixed entries and turns an index into a pointer to one of them, with
 * null for an index outside the table.
 */
#include "menu/WeaponSpecs.h"

const Weapon WeaponSpecs::HandGun{"HandGun", 20, 40, 20, 40, 0};
const Weapon WeaponSpecs::Ak47{"AK47", 30, 50, 35, 60, 200};
const Weapon WeaponSpecs::ACR{"ACR", 40, 40, 60, 65, 500};
const Weapon WeaponSpecs::M16{"M16", 60, 65, 30, 70, 800};
const Weapon WeaponSpecs::M24{"M24", 90, 90, 30, 90, 1500};
const Weapon WeaponSpecs::Snipper{"Snipper", 95, 80, 80, 80, 2000};
const Weapon WeaponSpecs::SubMachine{"SubMachine Gun", 95, 80, 80, 80, 2000};

const Weapon* WeaponSpecs::at(int index) {
    // An entry's position here is its catalogue index, so 0 gives HandGun.
    static const std::array<const Weapon*, kCount> kTable{&HandGun, &Ak47, &ACR, &M16, &M24, &Snipper, &SubMachine};
    if (index < 0 || index >= kCount) return nullptr;
    return kTable[static_cast<std::size_t>(index)];
}
