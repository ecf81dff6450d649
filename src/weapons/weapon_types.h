#pragma once

/// Registers the weapons' components (WeaponBehavior, bulletAction, CamAndWeapAnims,
/// gunRotate), after the engine's and the kit's types. Safe to call more than once.
void register_weapon_types();
