#pragma once

#include <string>

namespace engine {
class Component;
}

/// Registers the dinosaurs' components (LocationDamage, Dinohit, DinoBrain, DinoDamage,
/// NPCAttack, WalkShake, the patrolling creatures and their scenes' small parts) and
/// the level's score pop-up and cash manager (popTextManager, FloatingTxt, CashManager), after
/// the engine's and the kit's types. Safe to call more than once.
void register_dinosaur_types();

/// The hit handler for scripted "hit" commands: deals `damage` to the body part
/// `location_damage` (a LocationDamage) as the player's weapon (attacker at the main camera)
/// or as a dinosaur's strike. False, with `error` filled, when it is not a body part.
bool dinosaur_hit(engine::Component& location_damage, float damage, bool is_player, std::string& error);
