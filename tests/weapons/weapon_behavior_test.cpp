/*
 * Checks weapons apart from their shots: what start-up clamps and looks up, how a switch raises or
 * hides a weapon, who listens for the kill camera's bullet, and what the ammunition counters show.
 * Weapons are added and preferences stored before the first stepped frame, because that frame runs
 * the start-up that reads them. Switches then go through the carrier's select(), followed by
 * enough frames for the change to finish. The closing tests cover the spinning display gun and the
 * event type behind the bullet's arrival, without a rig.
 */
#include <gtest/gtest.h>

#include <optional>

#include "level/LevelType.h"
#include "weapon_fixture.h"
#include "weapons/gunRotate.h"

namespace {

using weapontest::Rig;

// The member order matters: e refers into world and rig is built on e, so they must be constructed
// in this order and destroyed in reverse.
class Weapons : public ::testing::Test {
protected:
    test::TestWorld world;
    engine::Engine& e = world.engine();
    Rig rig{e};
};

// The callback changes a weapon before start-up; the numbers are what its fields must hold one
// frame later.
struct StartCase {
    const char* name;
    std::function<void(WeaponBehavior&)> configure;
    int bulletsLeft;
    int bulletsToReload;
    int ammo;
    float muzzleFlashReduction;
};

TEST_F(Weapons, StartUpClampsAmmunitionAndSetsTheFlashFade) {
    // Fields a row leaves alone show the rig's defaults after start-up: an empty magazine, a
    // reload step of 30 and a reserve of 150. The last row shows what clamping does, since unarmed
    // skips it: the reload step keeps its 50, which other rows cut to the magazine size of 30, and
    // 45 bullets stay 45. For the flash fade, several projectiles win over semi-automatic, giving
    // 2.0 and not 3.5.
    const std::vector<StartCase> cases{
        {"magazine preset above its size is full, not more",
         [](WeaponBehavior& w) { w.bulletsLeft = 45; }, 30, 30, 150, 6.5f},
        {"negative magazine is empty", [](WeaponBehavior& w) { w.bulletsLeft = -3; }, 0, 30, 150, 6.5f},
        {"melee weapon always full",
         [](WeaponBehavior& w) { w.meleeSwingDelay = 0.2f; w.bulletsPerClip = 1; w.bulletsLeft = 0; }, 1, 1, 150, 6.5f},
        {"reserve clamped to maxAmmo", [](WeaponBehavior& w) { w.ammo = 5000; w.maxAmmo = 400; }, 0, 30, 400, 6.5f},
        {"negative reserve is none", [](WeaponBehavior& w) { w.ammo = -7; }, 0, 30, 0, 6.5f},
        {"shell-by-shell step kept",
         [](WeaponBehavior& w) { w.bulletsPerClip = 8; w.bulletsToReload = 1; w.bulletsLeft = 8; }, 8, 1, 150, 6.5f},
        {"semi-automatic fades slower", [](WeaponBehavior& w) { w.semiAuto = true; }, 0, 30, 150, 3.5f},
        {"shotgun fades slowest even when semi-automatic",
         [](WeaponBehavior& w) { w.projectileCount = 8; w.semiAuto = true; }, 0, 30, 150, 2.0f},
        {"the hands stop before any clamp",
         [](WeaponBehavior& w) { w.unarmed = true; w.bulletsLeft = 45; w.ammo = 5000; }, 45, 50, 5000, 6.5f},
    };
    // The cases share one rig, so case i is slot i and one frame starts them together. The last
    // one added is also the last to start, which the check of instance relies on.
    for (const auto& c : cases) rig.add(c.name, c.configure);
    world.frames(1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const WeaponBehavior& w = rig.weapon(static_cast<int>(i));
        EXPECT_EQ(w.bulletsLeft, cases[i].bulletsLeft);
        EXPECT_EQ(w.bulletsToReload, cases[i].bulletsToReload);
        EXPECT_EQ(w.ammo, cases[i].ammo);
        EXPECT_FLOAT_EQ(w.muzzleFlashReduction, cases[i].muzzleFlashReduction);
    }
    EXPECT_EQ(WeaponBehavior::instance, &rig.weapon(static_cast<int>(cases.size()) - 1)) << "the last to start wins";
}

TEST_F(Weapons, StartUpFindsItsPartnersAndPreparesTheMuzzle) {
    engine::MeshRenderer* flash = nullptr;
    WeaponBehavior& gun = rig.add("Gun", [&](WeaponBehavior& w) {
        w.bulletMask = engine::kEveryLayer;
        w.PistolSprintAnim = true;
        w.silentShots = true;
        w.shotSpread = 0.05f;
        w.gunAnglesTarget = {0.0f, 2.0f, 0.0f};
        // Placed under the weapon's model on purpose: the search for the model's renderers could
        // pick the flash up as well, and materialList must still end up with one entry.
        engine::GameObject& f = w.engine().create_object("Flash", &w.weaponMesh->transform());
        flash = &f.add_component<engine::MeshRenderer>();
        auto material = std::make_shared<engine::Material>();
        material->set_color("_TintColor", {1.0f, 0.5f, 0.25f, 0.6f});
        flash->set_material(material);
        // Turned by 30 degrees beforehand, so that start-up resetting the rotation to zero can be
        // seen.
        f.transform().set_local_euler_angles({0.0f, 0.0f, 30.0f});
        w.muzzleFlash = &f.transform();
    });
    world.frames(1);
    EXPECT_EQ(gun.FPSPlayerComponent, rig.controller);
    EXPECT_EQ(gun.FPSWalkerComponent, rig.mover);
    EXPECT_EQ(gun.PlayerWeaponsComponent, rig.carrier);
    EXPECT_EQ(gun.CameraControlComponent, rig.camera);
    EXPECT_EQ(gun.CamAndWeapAnimsComponent, rig.offsets);
    EXPECT_EQ(gun.weaponObj, rig.pivot);
    EXPECT_EQ(gun.AmmoText1, rig.counters[0]);
    EXPECT_EQ(std::vector<kit::AmmoCounter*>(gun.AmmoText2.begin(), gun.AmmoText2.end()), rig.counters);
    ASSERT_EQ(gun.aSources.size(), 3u);
    EXPECT_EQ(gun.otherfx, gun.aSources[1]);
    EXPECT_EQ(gun.autoFireAsource2, gun.aSources[2]);
    EXPECT_EQ(gun.FPmuzzleRenderer, flash);
    EXPECT_FALSE(flash->enabled()) << "the flash is dark until a shot";
    EXPECT_FLOAT_EQ(gun.muzzleFlashColor.a, 0.6f) << "the flash colour comes from its material";
    EXPECT_EQ(flash->transform().local_euler_angles(), engine::vec3(0.0f)) << "no shot origin: flash faces forward";
    // Start-up derives this mask from bulletMask by clearing bit 18, so the weapon's other layers
    // carry over unchanged.
    EXPECT_EQ(gun.liquidMask, engine::kEveryLayer & ~(1 << 18));
    EXPECT_FLOAT_EQ(gun.recoveryTimeAmt, 0.2f);
    EXPECT_TRUE(gun.initialSilentShots);
    EXPECT_FLOAT_EQ(gun.shotSpreadAmt, 0.05f);
    EXPECT_FLOAT_EQ(gun.shootStartTime, -1.0f);
    EXPECT_NEAR(gun.transform().local_euler_angles().y, 2.0f, 1e-3f);
    EXPECT_EQ(gun.materialList.size(), 1u) << "the model's renderer, not the flash's";
}

TEST_F(Weapons, SelectionRaisesQuietlyInTheFirstTwoSecondsThenWithReadySoundAndAnimation) {
    // The start time of -5 is a marker: raising a weapon with its ready sound overwrites it, while
    // a quiet raise leaves it as it was.
    for (const char* name : {"Knife", "Pistol", "Rifle"}) rig.add(name, [](WeaponBehavior& w) { w.startTime = -5.0f; });
    // SelectedGun names the slot in hand, and a gun entry of 1 makes that slot owned, which the
    // switch to slot 2 needs.
    e.prefs().set_int("SelectedGun", 1);
    e.prefs().set_int("gun2", 1);
    world.frames(1);
    WeaponBehavior& pistol = rig.weapon(1);
    WeaponBehavior& rifle = rig.weapon(2);
    EXPECT_FLOAT_EQ(pistol.startTime, -5.0f) << "the level start is not a switch";

    // The switch comes one frame into the level and is checked about half a second in, well inside
    // the quiet two seconds.
    ASSERT_TRUE(rig.carrier->select(2));
    world.seconds(0.5);
    ASSERT_FALSE(rig.carrier->switching());
    EXPECT_FLOAT_EQ(rifle.startTime, -5.0f);
    EXPECT_EQ(rifle.otherfx->one_shots_playing(), 0u);
    EXPECT_FALSE(rifle.WeaponAnimatorComponent->is_in_state("Ready"));
    EXPECT_FLOAT_EQ(static_cast<float>(rifle.firingPauseMinimumTime), rifle.fireRate) << "earlier steps still run";

    // Brings the clock to about 2.5 s, past the quiet start, so the next switch is a full one.
    world.seconds(2.0);
    ASSERT_TRUE(rig.carrier->select(1));
    world.seconds(0.3);
    EXPECT_GT(pistol.startTime, 2.0f);
    EXPECT_FLOAT_EQ(pistol.readyTimeAmt, pistol.readyTime);
    EXPECT_EQ(pistol.otherfx->one_shots_playing(), 1u) << "the ready sound";
    EXPECT_TRUE(pistol.WeaponAnimatorComponent->is_in_state("Ready"));
}

TEST_F(Weapons, AnEmptyWeaponWithoutMagazineIsHiddenAsSoonAsItIsSelected) {
    rig.add("Knife");
    rig.add("Launcher", [](WeaponBehavior& w) { w.doReload = false; w.nonReloadWeapon = true; w.ammo = 0; });
    rig.add("Grenade", [](WeaponBehavior& w) { w.doReload = false; w.ammo = 0; });
    // With no SelectedGun stored the rig begins with slot 1, here the empty launcher. Its
    // nonReloadWeapon flag is what sets it apart from the grenade, which does get hidden.
    e.prefs().set_int("gun2", 1);
    world.frames(1);
    EXPECT_FALSE(rig.mover->hide_weapon) << "a weapon that stays visible when empty";
    ASSERT_TRUE(rig.carrier->select(2));
    world.seconds(0.5);
    EXPECT_TRUE(rig.mover->hide_weapon) << "hidden even within the quiet start";
}

TEST_F(Weapons, OnlyTheWeaponInHandListensForTheKillCameraBullet) {
    rig.add("Knife");
    rig.add("Pistol");
    // Slot 1 is in hand from the start without a stored entry; slot 0 needs one before it can be
    // selected.
    e.prefs().set_int("gun0", 1);
    world.frames(1);
    EXPECT_TRUE(bulletAction::onReached.subscribed(&rig.weapon(1)));
    EXPECT_FALSE(bulletAction::onReached.subscribed(&rig.weapon(0)));
    rig.carrier->select(0);
    world.seconds(0.5);
    EXPECT_TRUE(bulletAction::onReached.subscribed(&rig.weapon(0)));
    EXPECT_FALSE(bulletAction::onReached.subscribed(&rig.weapon(1)));
}

TEST_F(Weapons, TheHudShowsTheWeaponInHand) {
    // A non-zero meleeSwingDelay is what makes the knife a melee weapon. The pistol's label is
    // magazine then reserve, and the bow, with doReload off, has no magazine to show.
    rig.add("Knife", [](WeaponBehavior& w) { w.meleeSwingDelay = 0.1f; });
    rig.add("Pistol", [](WeaponBehavior& w) { w.bulletsPerClip = 12; w.bulletsLeft = 12; w.ammo = 36; });
    rig.add("Bow", [](WeaponBehavior& w) { w.doReload = false; w.ammo = 9; });
    e.prefs().set_int("gun0", 1);
    e.prefs().set_int("gun2", 1);
    world.frames(2);
    for (kit::AmmoCounter* counter : rig.counters) EXPECT_EQ(counter->label(), "12 / 36");
    EXPECT_EQ(rig.counters[1]->offset, engine::vec2(0.0f));

    rig.carrier->select(2);
    world.seconds(0.5);
    EXPECT_EQ(rig.counters[1]->label(), "9") << "no magazine: the reserve alone";

    rig.carrier->select(0);
    world.seconds(0.5);
    EXPECT_GT(rig.counters[0]->offset.x, 1280.0f) << "melee weapons move the counter off the screen";
}

// In owned, the index is the slot, in the order in which the weapons are added.
struct OwnershipCase {
    const char* name;
    bool escape;
    int in_hand;
    std::vector<bool> owned;
};

TEST_F(Weapons, EscapeLevelsStartWithSlotOneAndIgnoreTheStore) {
    // Both cases store the same preferences, slot 3 selected and slot 2 owned. The plain level
    // follows them and adds slot 0, which is carried anyway; the escape level drops both and hands
    // out slot 1 instead.
    for (const OwnershipCase& c : std::vector<OwnershipCase>{{"escape level", true, 1, {true, true, false, false}},
                                                             {"plain level", false, 3, {true, false, true, true}}}) {
        SCOPED_TRACE(c.name);
        // A case needs a start-up of its own, so it builds a new world and rig and leaves the
        // fixture's alone.
        test::TestWorld w;
        Rig r(w.engine());
        for (const char* name : {"Knife", "Pistol", "Rifle", "Sniper"}) r.add(name);
        r.carrier->always_carried = {0};
        w.engine().create_object("Level").add_component<LevelType>().IsEscape = c.escape;
        // An inactive level object with the opposite setting must be passed over. If it were read
        // instead of the active one, the two cases would swap their results.
        engine::GameObject& other = w.engine().create_object("OtherLevel");
        other.add_component<LevelType>().IsEscape = !c.escape;
        other.set_active(false);
        w.engine().prefs().set_int("SelectedGun", 3);
        w.engine().prefs().set_int("gun2", 1);
        w.frames(1);
        EXPECT_EQ(r.carrier->current_slot(), c.in_hand);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.weapon(i).haveWeapon, c.owned[i]) << "slot " << i;
    }
}

}  // namespace

namespace {

TEST(WeaponParts, DisplayGunSpinsAboutItsOwnVerticalAxisInGameTime) {
    test::TestWorld world;
    app::register_all_types();
    engine::GameObject& gun = world.engine().create_object("DisplayGun");
    // The tilt makes the gun's own vertical axis differ from the world's. Spinning about the
    // world's axis would carry the tilted up vector round with it, and the comparison of up would
    // fail.
    gun.transform().set_local_euler_angles({0.0f, 0.0f, 10.0f});
    gun.add_component<gunRotate>().speed = 90.0f;
    const engine::vec3 up = gun.transform().up();
    const engine::vec3 forward = gun.transform().forward();
    world.engine().time().set_scale(0.5f);
    world.seconds(1.0);
    EXPECT_LT(glm::distance(gun.transform().up(), up), 1e-4f) << "about its own axis: the tilt stays";
    const float turned = glm::degrees(std::acos(glm::dot(gun.transform().forward(), forward)));
    // One unscaled second at scale 0.5 is half a second of game time, so 90 degrees a second give
    // 45. One frame turns 0.75 degrees, which the tolerance of 1 covers.
    EXPECT_NEAR(turned, 45.0f, 1.0f) << "90 degrees a second at half speed";
}

TEST(WeaponParts, ReachedEventCallsEachOwnerOnceAndSkipsOnesRemovedDuringTheRaise) {
    reached event;
    int first = 0, second = 0;
    // The values do not matter: the addresses of a and b serve as the owners' keys.
    const int a = 0, b = 0;
    event.add(&a, [&] { ++first; });
    event.add(&a, [&] { first += 10; event.remove(&b); });  // replaces: one handler per owner
    event.add(&b, [&] { ++second; });
    // The second handler of a has replaced the first, so first becomes 10 and not 11. It removes b
    // while the raise is under way, and b, added later, must then not be called.
    event.raise();
    EXPECT_EQ(first, 10);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(event.has_subscribers());
    // The handler had already removed b, so a is the last owner left and taking it out empties the
    // event.
    event.remove(&a);
    EXPECT_FALSE(event.has_subscribers());
}

}  // namespace
