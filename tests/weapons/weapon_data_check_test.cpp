/*
 * Writes a small data folder with one good weapon and one file per fault, runs the data check over
 * it once, and expects one problem for each bad file, naming the object, component and field. The
 * total is compared as well, so a complaint about the good weapon, the clip or the scene also
 * fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/data/data_check.h"
#include "support/test_world.h"

namespace {

struct BadWeapon {
    const char* name;
    const char* fields;  // JSON members added to a valid gun's
    const char* field;   // the field reported
};

// Parent folders are created first because opening a stream does not create them. The temporary
// stream closes at the end of its statement, so the text is on disk before the check reads it.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Splices extra in after the valid fields, so a non-empty extra must begin with a comma. A case
// that repeats a key, such as fireSnd with null, relies on the later value winning.
std::string gun(const std::string& extra) {
    return R"({"name": "Gun", "components": [{"type": "WeaponBehavior", "fields": {)"
           R"("weaponMesh": "@./Model", "fireSnd": "clip:shot", "reloadSnd": "clip:shot", "noammoSnd": "clip:shot")" +
           extra + R"(}}], "children": [{"name": "Model"}, {"name": "Marker"}]})";
}

TEST(WeaponDataCheck, ReportsEachBadValueWithFileObjectComponentAndField) {
    const std::vector<BadWeapon> cases{
        {"negative_magazine", R"(, "bulletsPerClip": -1)", "bulletsPerClip"},
        {"no_fire_rate", R"(, "fireRate": 0)", "fireRate"},
        {"wild_spread", R"(, "shotSpread": 1.5)", "shotSpread"},
        {"silent_gun", R"(, "fireSnd": null)", "fireSnd"},
        {"shell_reload_without_last_sound", R"(, "bulletsPerClip": 8, "bulletsToReload": 1)", "reloadLastSnd"},
        {"kill_camera_without_bullet",
         R"(, "target": "@./Marker", "bulletStartPos": "@./Marker", "CameraObj": "@./Marker", "camParent": "@.")",
         "bulletPref"},
        {"no_model", R"(, "weaponMesh": null)", "weaponMesh"},
        {"melee_without_swing_sound", R"(, "meleeSwingDelay": 0.2)", "meleeSnd"},
    };
    test::TempDir dir;
    write(dir.path() / "assets/clips/shot.json", R"({"synth": "gunshot", "length": 0.2})");
    write(dir.path() / "scenes/empty.json", R"({"name": "empty", "build_index": 0, "objects": []})");
    write(dir.path() / "templates/weapons/good.json", gun(""));
    for (const auto& c : cases) write(dir.path() / "templates/weapons" / (std::string(c.name) + ".json"), gun(c.fields));

    const auto problems = app::check_data(dir.path().string());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built the same way as the path written above, since problems are matched to cases by
        // comparing file names as text.
        const std::string file = (dir.path() / "templates/weapons" / (std::string(c.name) + ".json")).string();
        int found = 0;
        for (const auto& p : problems)
            if (p.place.file == file) {
                ++found;
                EXPECT_EQ(p.place.object, "Gun");
                EXPECT_EQ(p.place.component, "WeaponBehavior");
                EXPECT_EQ(p.place.field, c.field) << p.text();
            }
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(problems.size(), cases.size()) << "the good gun passes";
}

}  // namespace
