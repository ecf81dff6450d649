/*
 * Adds the dinosaur and score components to the engine's type registry, and turns a scripted hit
 * into an ApplyDamage call on a body part. The hit handler checks the component's type, works out
 * where the hit comes from and which way it travels, and leaves its effect to LocationDamage.
 */
#include "dinosaurs/dinosaur_types.h"

#include "dinosaurs/AAA.h"
#include "dinosaurs/DinoBrain.h"
#include "dinosaurs/DinoDamage.h"
#include "dinosaurs/Dinohit.h"
#include "dinosaurs/EdgeClimbTriggerActivate.h"
#include "dinosaurs/Enemy.h"
#include "dinosaurs/EnemyPlayer.h"
#include "dinosaurs/LocationDamage.h"
#include "dinosaurs/MultiDimensionalInt.h"
#include "dinosaurs/NPCAttack.h"
#include "dinosaurs/WalkShake.h"
#include "dinosaurs/racastingTesting.h"
#include "level/CashManager.h"
#include "level/FloatingTxt.h"
#include "level/popTextManager.h"
#include "platform/engine/render/render.h"

void register_dinosaur_types() {
    auto& registry = engine::type_registry();
    registry.add<LocationDamage>("LocationDamage");
    registry.add<Dinohit>("Dinohit");
    registry.add<DinoBrain>("DinoBrain");
    registry.add<DinoDamage>("DinoDamage");
    registry.add<NPCAttack>("NPCAttack");
    registry.add<WalkShake>("WalkShake");
    registry.add<EnemyPlayer>("EnemyPlayer");
    registry.add<Enemy>("Enemy");
    registry.add<EdgeClimbTriggerActivate>("EdgeClimbTriggerActivate");
    registry.add<AAA>("AAA");
    registry.add<MultiDimensionalInt>("MultiDimensionalInt");
    registry.add<racastingTesting>("racastingTesting");
    registry.add<popTextManager>("popTextManager");
    registry.add<FloatingTxt>("FloatingTxt");
    registry.add<CashManager>("CashManager");
}

bool dinosaur_hit(engine::Component& location_damage, const DinosaurHit& hit, std::string& error) {
    auto* part = dynamic_cast<LocationDamage*>(&location_damage);
    if (!part) {
        error = "\"" + location_damage.game_object().path() + "\" has no LocationDamage";
        return false;
    }
    // An explosion counts as the player's too; the last argument of ApplyDamage is what sets it
    // apart.
    const bool by_player = hit.source != DinosaurHitSource::Npc;
    const engine::vec3 point = part->transform().position();
    // Starting from the part itself means that a hit with neither attacker nor main camera ends up
    // with a zero direction.
    engine::vec3 from = point;
    if (hit.attacker)
        from = hit.attacker->transform().position();
    else if (by_player)
        if (engine::Camera* camera = part->engine().service<engine::Graphics>().main_camera())
            from = camera->transform().position();
    // Points from the source to the part: a source at (0, 0, 0) and a part at (0, 0, 5) give (0,
    // 0, 1). Nearly coinciding points give zero, since a zero-length vector cannot be normalised.
    const engine::vec3 direction = glm::length(point - from) > 1e-4f ? glm::normalize(point - from) : engine::vec3(0.0f);
    engine::Transform* attacker = hit.attacker ? &hit.attacker->transform() : nullptr;
    part->ApplyDamage(point, hit.damage, by_player ? direction : engine::vec3(0.0f), from, attacker, by_player,
                      hit.source == DinosaurHitSource::Explosion);
    return true;
}
