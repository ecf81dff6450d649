#pragma once

#include <string>

namespace engine {
class Component;
class GameObject;
}  // namespace engine

/// Registers the dinosaurs' components (LocationDamage, Dinohit, DinoBrain, DinoDamage,
/// NPCAttack, WalkShake, the patrolling creatures and their scenes' small parts) and
/// the level's score pop-up and cash manager (popTextManager, FloatingTxt, CashManager), after
/// the engine's and the kit's types. Safe to call more than once.
void register_dinosaur_types();

/// Who deals a scripted hit.
enum class DinosaurHitSource {
    Player,     ///< The player's weapon: scaled by the part's multiplier.
    Npc,        ///< A dinosaur's strike.
    Explosion,  ///< The player's grenade or a blast: the player's, but never provokes a hunt.
};

struct DinosaurHit {
    float damage = 0.0f;
    DinosaurHitSource source = DinosaurHitSource::Player;
    /// Where the hit comes from; null puts the player's at the main camera and an NPC's at the part.
    engine::GameObject* attacker = nullptr;
};

/// The hit handler for scripted "hit" commands: deals `hit` to the body part
/// `location_damage` (a LocationDamage). False, with `error` filled, when it is not a body part.
bool dinosaur_hit(engine::Component& location_damage, const DinosaurHit& hit, std::string& error);
