#pragma once

// A dinosaur built in code the way the templates lay one out: a root with the brain, the
// damage receiver and a world-space canvas whose first child is the health bar; an animated
// model; a body part (layer 13) and a head part (layer 22), each with LocationDamage.

#include <memory>
#include <string>

#include "app/data/game_types.h"
#include "dinosaurs/DinoBrain.h"
#include "dinosaurs/DinoDamage.h"
#include "dinosaurs/LocationDamage.h"
#include "level/GameManager.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/player_controller.h"
#include "support/test_world.h"

namespace dinotest {

struct DinoSetup {
    float hit_points = 100.0f;
    /// 1 keeps a single physics body (the plain death); 2 or more gives a ragdoll.
    int bodies = 2;
    bool no_hunt = false;
    engine::vec3 position{0.0f};
};

struct Dino {
    engine::GameObject* root = nullptr;
    DinoBrain* brain = nullptr;
    DinoDamage* damage = nullptr;
    LocationDamage* body = nullptr;
    LocationDamage* head = nullptr;
    engine::Animator* animator = nullptr;
    engine::Image* fill = nullptr;
    engine::GameObject* health_bar = nullptr;
};

inline std::shared_ptr<engine::AnimatorController> dinosaur_animator(engine::Engine& e) {
    auto& assets = e.service<engine::AssetLibrary>();
    assets.set_data_dir(DINOHUNT_SOURCE_DIR "/data");
    return assets.get<engine::AnimatorController>("dinosaur");
}

inline Dino build_dino(engine::Engine& e, const DinoSetup& setup = {}) {
    engine::ObjectBuild build(e);
    Dino d;
    d.root = &build.create("Dino" + std::to_string(e.objects().size()));
    d.root->transform().set_position(setup.position);
    auto& canvas_object = build.create("Canvas", &d.root->transform());
    auto& canvas = canvas_object.add_component<engine::Canvas>();
    canvas.render_mode = engine::CanvasRenderMode::WorldSpace;
    d.health_bar = &build.create("HealthBar", &canvas_object.transform());
    d.health_bar->set_active(false);
    d.fill = &build.create("Fill", &d.health_bar->transform()).add_component<engine::Image>();
    d.animator = &build.create("Model", &d.root->transform()).add_component<engine::Animator>();
    d.animator->controller = dinosaur_animator(e);

    auto& body = build.create("Body", &d.root->transform());
    body.set_layer(13);
    body.add_component<engine::RigidBody>().is_kinematic = true;
    body.add_component<engine::BoxCollider>();
    d.body = &body.add_component<LocationDamage>();
    auto& head = build.create("Head", &d.root->transform());
    head.set_layer(LocationDamage::kHeadLayer);
    head.transform().set_local_position({0.0f, 0.5f, 1.5f});
    for (int i = 1; i < setup.bodies; ++i) head.add_component<engine::RigidBody>().is_kinematic = true;
    head.add_component<engine::SphereCollider>();
    d.head = &head.add_component<LocationDamage>();

    d.brain = &d.root->add_component<DinoBrain>();
    d.brain->DinoCanvas = &canvas;
    d.brain->HealthFill = d.fill;
    d.damage = &d.root->add_component<DinoDamage>();
    d.damage->hit_points = setup.hit_points;
    d.damage->NoHunt = setup.no_hunt;
    build.commit();
    return d;
}

/// The player: tagged "Player", with a controller at full hit points.
inline kit::PlayerController& build_player(engine::Engine& e, const engine::vec3& position = {0.0f, 0.0f, 0.0f}) {
    engine::GameObject& player = e.create_object("Player");
    player.set_tag("Player");
    player.transform().set_position(position);
    return player.add_component<kit::PlayerController>();
}

/// Registers every type and clears the level's class-wide counters.
class DinoWorld : public test::TestWorld {
public:
    DinoWorld() : test::TestWorld(true) {
        app::register_all_types();
        GameManager::Killed = 0;
        GameManager::score = 0;
        GameManager::levelFailed = false;
    }
};

}  // namespace dinotest
