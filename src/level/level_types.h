#pragma once

/// Registers the level play components (GameManager, LevelType, PlayerShelter,
/// LevelSelector, TotrialLevel, Load, DontDestroy) and the platform pieces they use
/// (Minimap, the kit's player and NPC types). Safe to call more than once.
void register_level_types();
