#include "dinosaurs/Dinohit.h"

#include "platform/engine/physics/physics.h"
#include "platform/kit/player_controller.h"

void Dinohit::start() { fpsplayer = game_object().get_component<kit::PlayerController>(); }

void Dinohit::on_trigger_enter(engine::Collider& other) {
    // No cooldown: each entry of an attack volume is a new blow.
    if (fpsplayer && other.game_object().compare_tag("Dinohit")) fpsplayer->apply_damage(kDamage, nullptr, true);
}

void Dinohit::describe(engine::TypeBuilder<Dinohit>& type) { type.field("fpsplayer", &Dinohit::fpsplayer); }
