/*
 * Turns the kit receiver's hit and death callbacks into game effects. A survived hit refreshes the
 * brain's health bar, while a lethal one fires the onDie bindings and raises the static kill
 * counter. The plain and ragdoll deaths then both spawn the score text, but only the ragdoll path
 * adds score, updates the saved kill count, hides the canvas and may schedule the flip-over.
 */
#include "dinosaurs/DinoDamage.h"

#include "dinosaurs/DinoBrain.h"
#include "dinosaurs/LocationDamage.h"
#include "level/GameManager.h"
#include "level/TotrialLevel.h"
#include "level/popTextManager.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/npc_brain.h"

// Null when the brain is unset or is not a DinoBrain, so callers have to check.
DinoBrain* DinoDamage::dino_brain() const { return dynamic_cast<DinoBrain*>(brain.get()); }

void DinoDamage::on_hurt(const kit::DamageHit& /*hit*/) {
    if (DinoBrain* b = dino_brain()) b->ShowHealthStates();
}

void DinoDamage::on_lethal_hit(const kit::DamageHit& /*hit*/) {
    // The bindings run before the counter rises, so a bound operation reads Killed without this
    // kill.
    engine::fire_bindings(*this, "onDie", onDie);
    GameManager::Killed += 1;
}

void DinoDamage::on_body_released(engine::RigidBody& body) {
    if (auto* part = body.game_object().get_component<LocationDamage>()) part->SetRigidBodyfalse();
}

void DinoDamage::on_plain_death(const kit::DamageHit& hit) {
    // A single-body dinosaur counts as killed but earns no score.
    spawn_pop_up(hit.position);
    log().info("dead1");
}

void DinoDamage::on_ragdoll_death(const kit::DamageHit& hit) {
    if (dino1) invoke("call", kFlipDelay);
    spawn_pop_up(hit.position);
    log().info("dead2");
    hide_canvas();
    if (on_tutorial_level()) shrink_tutorial_prompts();
    auto& prefs = engine().prefs();
    // A missing entry reads as 0, so the first ragdoll kill stores 1.
    prefs.set_int("dinokilled", prefs.get_int("dinokilled", 0) + 1);
    GameManager::score += kKillScore;
}

void DinoDamage::spawn_pop_up(const engine::vec3& position) const {
    // Templates cannot reference the level's manager; an unwired dinosaur uses the scene's.
    popTextManager* manager = popUpTxtManager ? popUpTxtManager.get() : engine().find_object_of_type<popTextManager>();
    if (manager) manager->instantiatPopUp(position);
}

void DinoDamage::hide_canvas() const {
    DinoBrain* b = dino_brain();
    if (!b || !b->DinoCanvas) return;
    // A canvas on the dinosaur's own object is switched off rather than taking the body along.
    if (&b->DinoCanvas->game_object() == &game_object()) {
        b->DinoCanvas->set_enabled(false);
    } else {
        b->DinoCanvas->game_object().set_active(false);
    }
}

bool DinoDamage::on_tutorial_level() const {
    // With no saved "Level" the default 0 also counts as the tutorial.
    if (engine().prefs().get_int("Level", 0) == 0) return true;
    const GameManager* gm = GameManager::Instance.get();
    return gm && gm->IsTestLevel && gm->testLevelNo == 0;
}

void DinoDamage::shrink_tutorial_prompts() const {
    const TotrialLevel* tutorial = TotrialLevel::instacne.get();
    if (!tutorial) return;
    const auto& items = tutorial->AllTutorialPanelButtons;
    // The bounds check allows short lists: with two items, index 2 is skipped and only index 1
    // shrinks.
    for (std::size_t index : {std::size_t{2}, std::size_t{1}})
        if (index < items.size() && items[index]) engine().tweens().scale_to_zero(*items[index], kPromptShrinkTime);
}

void DinoDamage::SetAlertFals() {
    if (!brain) return;
    if (brain->animator) brain->animator->set_bool("AlertHunt", false);
    brain->set_enabled(true);
}

void DinoDamage::call() {
    // The drop comes before the turn: once z is 180 degrees, up() points down and the negated step
    // would point upward.
    transform().translate(-transform().up() * kFlipDrop);
    // Replaces all three angles, so pitch and yaw become 0 whatever the heading was.
    transform().set_euler_angles({0.0f, 0.0f, 180.0f});
    const DinoBrain* b = dino_brain();
    // The child search is only for objects without a DinoBrain; a DinoBrain with no clip player
    // ends the call below.
    engine::ClipPlayer* clips = b ? b->legacy_animation.get() : game_object().get_component_in_children<engine::ClipPlayer>(true);
    if (!clips) return;
    clips->play_automatically = false;
    clips->play("die");
}

void DinoDamage::describe(engine::TypeBuilder<DinoDamage>& type) {
    type.base<kit::DamageReceiver>()
        .field("NoHunt", &DinoDamage::NoHunt)
        .field("popUpTxtManager", &DinoDamage::popUpTxtManager)
        .field("onDie", &DinoDamage::onDie)
        .field("dino1", &DinoDamage::dino1)
        .op("SetAlertFals", &DinoDamage::SetAlertFals)
        .op("call", &DinoDamage::call)
        .invariant([](const DinoDamage& d) { return engine::binding_problems("onDie", d.onDie); });
}
