/*
 * Adds a health bar and hit icons to the kit's brain. A hit icon runs as a chain of delayed calls:
 * ShowHeadShot or ShowBodyShot hides the bar and schedules its effect, which turns the icon on and
 * schedules HideShotIcon. The icons are reached through the level controller, while the bar hangs
 * on the dinosaur's own canvas. start has to run before ShowHealthStates, because it takes the
 * full hit points that the fill is divided by.
 */
#include "dinosaurs/DinoBrain.h"

#include <algorithm>

#include "level/GameManager.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/damage_receiver.h"

namespace {

/// The level controller: its Instance once it has started, else the one in the scene (a
/// dinosaur created before it may start first).
GameManager* game_manager(const engine::Engine& e) {
    return GameManager::Instance ? GameManager::Instance.get() : e.find_object_of_type<GameManager>(true);
}

void set_active(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->set_active(active);
}

}  // namespace

void DinoBrain::start() {
    NpcBrain::start();  // records instance
    if (GameManager* gm = game_manager(engine())) {
        set_active(gm->newHeadShot, false);
        set_active(gm->newBodyShot, false);
    }
    if (damage_receiver) TotalHelath = damage_receiver->hit_points;
    if (game_object().name() == "Dino" && transform().child_count() > 0)
        legacy_animation = transform().child(0)->game_object().get_component<engine::ClipPlayer>();
    // A clip player already set through the field is kept, except on a "Dino" with children, where
    // the lookup above replaces it even with null and this search then fills in.
    if (!legacy_animation) legacy_animation = game_object().get_component_in_children<engine::ClipPlayer>(true);
}

engine::GameObject* DinoBrain::health_bar() const {
    // Callers may pass the null straight to set_active, which ignores it.
    if (!DinoCanvas || DinoCanvas->transform().child_count() == 0) return nullptr;
    return &DinoCanvas->transform().child(0)->game_object();
}

void DinoBrain::hide_health_bar() const { set_active(health_bar(), false); }

void DinoBrain::ShowHeadShot() {
    invoke("ShowEffectsHeadShot", kShotIconDelay);
    hide_health_bar();
}

void DinoBrain::ShowBodyShot() {
    invoke("ShowEffectsBodyshot", kShotIconDelay);
    hide_health_bar();
}

void DinoBrain::ShowEffectsHeadShot() {
    if (GameManager* gm = game_manager(engine())) set_active(gm->newHeadShot, true);
    // Counted from the hit, the icon appears at 0.16 s and goes at 2.16 s.
    invoke("HideShotIcon", kShotIconTime);
}

void DinoBrain::ShowEffectsBodyshot() {
    if (GameManager* gm = game_manager(engine())) set_active(gm->newBodyShot, true);
    invoke("HideShotIcon", kShotIconTime);
}

void DinoBrain::HideShotIcon() {
    if (GameManager* gm = game_manager(engine())) {
        // One callback serves both icons, so it needn't know which was shown.
        set_active(gm->newBodyShot, false);
        set_active(gm->newHeadShot, false);
    }
}

void DinoBrain::ShowHealthStates() {
    // With 100 full hit points, 25 left fills 0.25 of the bar, and -5 left is raised to 0.
    set_active(health_bar(), true);
    // A dinosaur that had no hit points at start would divide by zero: show it empty.
    if (HealthFill)
        HealthFill->set_fill_amount(TotalHelath > 0.0f ? std::max(hit_points(), 0.0f) / TotalHelath : 0.0f);
}

void DinoBrain::slowDown() {
    // The previous speeds are overwritten without being stored, so setNormal has nothing to
    // restore them from.
    run_speed = kSlowMoveSpeed;
    walk_speed = kSlowMoveSpeed;
    if (animator) animator->speed = kSlowAnimationSpeed;
}

void DinoBrain::setNormal() {
    if (animator) animator->speed = 1.0f;
}

void DinoBrain::on_reach_without_attack() { GameManager::levelFailed = true; }

void DinoBrain::describe(engine::TypeBuilder<DinoBrain>& type) {
    // The op names must match the strings given to invoke.
    type.base<kit::NpcBrain>()
        .field("HealthFill", &DinoBrain::HealthFill)
        .field("DinoCanvas", &DinoBrain::DinoCanvas)
        .field("TotalHelath", &DinoBrain::TotalHelath)
        .field("legacy_animation", &DinoBrain::legacy_animation)
        .op("ShowHeadShot", &DinoBrain::ShowHeadShot)
        .op("ShowBodyShot", &DinoBrain::ShowBodyShot)
        .op("ShowEffectsHeadShot", &DinoBrain::ShowEffectsHeadShot)
        .op("ShowEffectsBodyshot", &DinoBrain::ShowEffectsBodyshot)
        .op("HideShotIcon", &DinoBrain::HideShotIcon)
        .op("ShowHealthStates", &DinoBrain::ShowHealthStates)
        .op("slowDown", &DinoBrain::slowDown)
        .op("setNormal", &DinoBrain::setNormal);
}
