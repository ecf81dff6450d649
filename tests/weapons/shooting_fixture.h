#pragma once

// The player's rig of weapon_fixture.h with what a shot meets: the impact effects and a pool
// of the effects they spawn on the carrier's object, dinosaurs built as dino_fixture.h lays
// them out, and a kill-camera set on a weapon the way the weapon templates wire one.

#include <string>

#include "../dinosaurs/dino_fixture.h"
#include "weapon_fixture.h"
#include "weapons/CallAtionEvent.h"
#include "weapons/SmoothFollow.h"

namespace weapontest {

class Shooting : public ::testing::Test {
public:
    dinotest::DinoWorld world;
    engine::Engine& e = world.engine();
    Rig rig{e};
    kit::ObjectPool* pool = nullptr;

    Shooting() {
        GameManager::lastDino = false;
        GameManager::zoomblock = false;
        WeaponBehavior::killCamOwner = nullptr;
        engine::ObjectBuild build(e);
        engine::GameObject& pools = build.create("Pools");
        pool = &pools.add_component<kit::ObjectPool>();
        for (const char* name : {"impact_flesh", "impact_water", "impact_dirt", "mark_dirt"}) {
            engine::GameObject& prefab = build.create(name, &pools.transform());
            prefab.set_active(false);
            pool->pools.push_back({.name = name, .prefab = &prefab, .size = 2, .grow = true, .lifetime = 0.0f});
        }
        // A crossbow bolt: a 50 g body that sticks for 2 s after a hit.
        engine::GameObject& bolt = build.create("bolt", &pools.transform());
        bolt.set_active(false);
        bolt.add_component<engine::RigidBody>().mass = 0.05f;
        bolt.add_component<engine::SphereCollider>().radius = 0.02f;
        auto& flight = bolt.add_component<kit::Projectile>();
        flight.damage_bonus = 20.0f;
        flight.return_after = 2.0f;
        pool->pools.push_back({.name = "bolt", .prefab = &bolt, .size = 1, .grow = false, .lifetime = 0.0f});
        // Ground for the player to stand on (its top at y = 0), under everything shot at.
        engine::GameObject& ground = build.create("Ground");
        ground.transform().set_position({0.0f, -0.5f, 0.0f});
        ground.transform().set_local_scale({2000.0f, 1.0f, 2000.0f});
        ground.add_component<engine::BoxCollider>();
        build.commit();
        rig.pivot->add_component<kit::ImpactEffects>().pool = pool;
    }

    /// Effects of pool `name` that are out now.
    [[nodiscard]] std::size_t spawned(const char* name) const {
        const int i = pool->index_of(name);
        return pool->clone_count(i) - pool->free_count(i);
    }

    /// A gun that may fire as soon as the rig's sprint recovery has passed.
    WeaponBehavior& gun(const std::function<void(WeaponBehavior&)>& configure = {}) {
        return rig.add("Gun", [&](WeaponBehavior& w) {
            w.bulletsLeft = 30;
            w.fireRate = 0.1f;
            w.bulletMask = ~(1 << 20);
            if (configure) configure(w);
        });
    }

    /// A bleeding dinosaur `distance` ahead whose body part, a box 3 units high and wide,
    /// fills the line of the standing player's eye and gun.
    dinotest::Dino dino_ahead(float distance, float hit_points = 100.0f) {
        dinotest::Dino d = dinotest::build_dino(e, {.hit_points = hit_points, .position = {0.0f, 1.5f, distance}});
        d.body->transform().set_local_scale({3.0f, 3.0f, 1.0f});
        d.body->game_object().set_tag("Flesh");
        d.head->game_object().set_tag("Flesh");
        return d;
    }

    /// Lets the rig settle past its sprint recovery (0.4 s) so a shot may leave.
    void ready() { world.seconds(0.5); }

    /// Gives `w` a kill camera: the marker, the bullet template (inactive, its flight
    /// disabled until it leaves the gun), its start point with the body-shot trail child,
    /// and the kill-camera object with its follow camera under the weapon.
    void wire_kill_camera(WeaponBehavior& w) {
        engine::ObjectBuild build(e);
        engine::Transform& weapon = w.transform();
        w.target = &build.create("KillTarget", &weapon).transform();
        engine::GameObject& start = build.create("BulletStart", &weapon);
        build.create("BodyShotTrail", &start.transform()).set_active(false);
        w.bulletStartPos = &start.transform();
        engine::GameObject& bullet = build.create("KillBullet", &weapon);
        bullet.set_active(false);
        bullet.add_component<bulletAction>().set_enabled(false);
        bullet.add_component<engine::AudioSource>().play_on_awake = false;
        build.create("Slug", &bullet.transform());
        w.bulletPref = &bullet;
        engine::GameObject& camera = build.create("KillCamera", &weapon);
        camera.set_active(false);
        camera.add_component<engine::Camera>().depth = 2.0f;
        auto& follow = camera.add_component<SmoothFollow>();
        follow.set_enabled(false);
        follow.fpsplayer = rig.controller;
        w.CameraObj = &camera;
        w.camParent = &weapon;
        build.commit();
    }
};

}  // namespace weapontest
