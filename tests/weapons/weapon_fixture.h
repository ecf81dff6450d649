#pragma once

// The player's rig built in code the way the level scene lays it out: the player with its
// controller, mover and input; the main camera with the camera controller and the animated
// offsets; the weapon pivot with the carrier (its three audio sources) and the weapons; the
// ammo HUD with two counters. Weapons are added before the first frame.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/game_types.h"
#include "platform/engine.h"
#include "platform/kit.h"
#include "support/test_world.h"
#include "weapons/CamAndWeapAnims.h"
#include "weapons/WeaponBehavior.h"
#include "weapons/bulletAction.h"

namespace weapontest {

inline std::shared_ptr<engine::AudioClip> clip(const char* name, double seconds = 1.0) {
    auto c = std::make_shared<engine::AudioClip>(std::vector<float>(static_cast<std::size_t>(seconds * 44100), 0.1f), 44100);
    c->set_name(name);
    return c;
}

struct Rig {
    explicit Rig(engine::Engine& e) : engine(e) {
        app::register_all_types();
        e.service<engine::AssetLibrary>().set_data_dir(DINOHUNT_SOURCE_DIR "/data");
        engine::ObjectBuild build(e);
        player = &build.create("Player");
        player->add_component<engine::CharacterMover>();
        mover = &player->add_component<kit::PlayerMover>();
        input = &player->add_component<kit::InputFacility>();
        controller = &player->add_component<kit::PlayerController>();
        engine::GameObject& cam = build.create("MainCamera", &player->transform());
        cam.set_tag("MainCamera");
        cam.add_component<engine::Camera>();
        camera = &cam.add_component<kit::CameraController>();
        offsets = &cam.add_component<CamAndWeapAnims>();
        pivot = &build.create("WeaponPivot", &cam.transform());
        carrier = &pivot->add_component<kit::WeaponCarrier>();
        // These rigs own slots by their own number ("gun" + i owns slot i).
        carrier->purchase_slot_offset = 0;
        hud = &build.create("Ammo");
        hud->add_component<engine::Text>();
        counters.push_back(&hud->add_component<kit::AmmoCounter>());
        engine::GameObject& readout = build.create("Readout", &hud->transform());
        readout.add_component<engine::Text>();
        counters.push_back(&readout.add_component<kit::AmmoCounter>());
        camera->player_object = player;
        camera->weapon_object = pivot;
        controller->mover = mover;
        controller->input = input;
        controller->camera_rig = camera;
        controller->weapon_object = pivot;
        carrier->ammo_hud = hud;
        build.commit();
    }

    /// A weapon object in the next slot, its model carrying the game's weapon animator. The
    /// component is configured before it wakes.
    WeaponBehavior& add(const std::string& name, const std::function<void(WeaponBehavior&)>& configure = {}) {
        engine::ObjectBuild build(engine);
        engine::GameObject& w = build.create(name, &pivot->transform());
        auto& weapon = w.add_component<WeaponBehavior>();
        engine::GameObject& model = build.create("Model", &w.transform());
        model.add_component<engine::Animator>().controller =
            engine.service<engine::AssetLibrary>().get<engine::AnimatorController>("weapon");
        model.add_component<engine::MeshRenderer>();
        weapon.weaponMesh = &model;
        weapon.weaponNumber = static_cast<int>(carrier->weapons.size());
        weapon.readySnd = clip("ready");
        if (configure) configure(weapon);
        build.commit();
        carrier->weapons.push_back(&w);
        return weapon;
    }

    [[nodiscard]] WeaponBehavior& weapon(int slot) const {
        return *carrier->weapons[static_cast<std::size_t>(slot)]->get_component<WeaponBehavior>();
    }

    engine::Engine& engine;
    engine::GameObject* player = nullptr;
    kit::PlayerMover* mover = nullptr;
    kit::InputFacility* input = nullptr;
    kit::PlayerController* controller = nullptr;
    kit::CameraController* camera = nullptr;
    CamAndWeapAnims* offsets = nullptr;
    engine::GameObject* pivot = nullptr;
    kit::WeaponCarrier* carrier = nullptr;
    engine::GameObject* hud = nullptr;
    std::vector<kit::AmmoCounter*> counters;
};

}  // namespace weapontest
