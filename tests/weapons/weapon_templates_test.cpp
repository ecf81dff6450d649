/*
 * Loads each weapon template from the game's data directory into a small test world and checks
 * that it starts up as the selected weapon. Each table row supplies a template name, a slot and
 * two expected traits. The parameterised test builds the object, selects its slot, runs two frames
 * and then inspects the resulting behaviour. A separate test compares the template names found in
 * the data with a fixed list, so an added or removed gun shows up as a failure.
 */
#include <gtest/gtest.h>

#include "app/data/data_check.h"
#include "app/data/game_data.h"
#include "weapon_fixture.h"

namespace {

struct GunCase {
    const char* name;
    int slot;
    bool melee;
    bool kill_camera;
};

class WeaponTemplate : public ::testing::TestWithParam<GunCase> {};

TEST_P(WeaponTemplate, LoadsValidatesAndStartsInHand) {
    const GunCase c = GetParam();
    test::TestWorld world;
    weapontest::Rig rig(world.engine());
    const app::GameData data(DINOHUNT_SOURCE_DIR "/data");
    (void)data.install(world.engine());
    // Fillers take the lower slots so that the weapon pushed below lands at its own index: for the
    // shotgun, slot 3, Filler0 to Filler2 come first.
    for (int i = 0; i < c.slot; ++i) rig.add("Filler" + std::to_string(i));
    // Throws DataError, naming file, object, component and field, when a check fails.
    engine::GameObject& object = data.instantiate(world.engine(), "templates", std::string("weapons/") + c.name,
                                                  &rig.pivot->transform(), {});
    rig.carrier->weapons.push_back(&object);
    // Set before any frame runs, so the selection is already stored when the weapons start up.
    world.engine().prefs().set_int("SelectedGun", c.slot);
    world.frames(2);

    auto* w = object.get_component<WeaponBehavior>();
    // ASSERT rather than EXPECT, because every later check dereferences this pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rig.carrier->current_slot(), c.slot);
    EXPECT_TRUE(object.active_self());
    EXPECT_TRUE(w->haveWeapon);
    EXPECT_EQ(w->weaponNumber, c.slot) << "the slot number is the weapon number";
    EXPECT_EQ(w->is_melee(), c.melee);
    EXPECT_EQ(w->has_kill_camera(), c.kill_camera);
    EXPECT_FALSE(w->meshRenderers.empty()) << "a model of its own";
    EXPECT_GE(w->bulletsLeft, 0);
    EXPECT_LE(w->bulletsLeft, w->bulletsPerClip);
    EXPECT_LE(w->bulletsToReload, w->bulletsPerClip);
    // Melee weapons stop here; the firing sound, ammo counter and muzzle checks below apply to
    // guns only.
    if (c.melee) {
        EXPECT_TRUE(w->meleeSnd);
        return;
    }
    EXPECT_TRUE(w->fireSnd);
    EXPECT_EQ(w->firefx->clip, w->fireSnd);
    // With doReload set, 5 rounds left and 20 in ammo must read "5 / 20"; without it the label is
    // just "20".
    EXPECT_EQ(rig.counters[0]->label(), w->doReload ? std::to_string(w->bulletsLeft) + " / " + std::to_string(w->ammo)
                                                    : std::to_string(w->ammo));
    if (!w->muzzleFlash) return;  // a thrown weapon has no muzzle
    ASSERT_NE(w->FPmuzzleRenderer, nullptr);
    EXPECT_FALSE(w->FPmuzzleRenderer->enabled());
    if (w->muzzleLightObj) {
        ASSERT_NE(w->muzzleLightComponent, nullptr);
        EXPECT_FALSE(w->muzzleLightComponent->enabled()) << "the muzzle light waits for a shot";
    }
    if (c.kill_camera) {
        EXPECT_FALSE(w->CameraObj->active_self()) << "the kill camera rests until a kill shot";
        EXPECT_FALSE(w->bulletPref->active_self());
        EXPECT_NE(w->bulletPref->get_component<bulletAction>(), nullptr);
        EXPECT_EQ(w->CameraObj->transform().parent(), w->camParent);
    }
}

// The row's name becomes the test name suffix, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Guns, WeaponTemplate,
                         ::testing::Values(GunCase{"knife", 0, true, false}, GunCase{"pistol", 1, false, true},
                                           GunCase{"smg", 2, false, true}, GunCase{"shotgun", 3, false, true},
                                           GunCase{"crossbow", 4, false, false},
                                           GunCase{"assault_rifle", 5, false, true},
                                           GunCase{"burst_rifle", 6, false, true}, GunCase{"sniper", 7, false, true},
                                           GunCase{"heavy_mg", 8, false, true},
                                           GunCase{"throwing_knife", 9, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WeaponTemplates, EveryWeaponTemplateIsCovered) {
    const app::GameData data(DINOHUNT_SOURCE_DIR "/data");
    std::vector<std::string> guns;
    // Strips the eight characters of "weapons/", leaving bare gun names. The comparison below is
    // order-sensitive, and its list is separate from the GunCase rows, so a new gun needs an entry
    // in both.
    for (const std::string& name : data.names_in("templates"))
        if (name.starts_with("weapons/") && name != "weapons/shell" && name != "weapons/crossbow_bolt" &&
            name != "weapons/kill_bullet" && name != "weapons/thrown_knife")
            guns.push_back(name.substr(8));
    EXPECT_EQ(guns, (std::vector<std::string>{"assault_rifle", "burst_rifle", "crossbow", "heavy_mg", "knife", "pistol",
                                              "shotgun", "smg", "sniper", "throwing_knife"}));
}

}  // namespace
