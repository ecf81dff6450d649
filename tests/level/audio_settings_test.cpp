// The loading scene's move on to the menu and the audio settings' sliders and volumes.
#include <gtest/gtest.h>

#include "level/DontDestroy.h"
#include "level/Load.h"
#include "level/level_types.h"
#include "platform/engine.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace {

constexpr int kLoadingScene = 0;
constexpr int kMenuScene = 1;

// Brackets the delay from both sides: the scene must still be loading 0.1 s before it and be the
// menu 0.1 s after it. The loader has to make the move by itself, as nobody is signed in.
TEST(Load, OpensTheMenuFiveSecondsAfterTheLoadingSceneWithoutASignIn) {
    register_level_types();
    test::TestWorld world;
    engine::Engine& e = world.engine();
    e.scenes().register_scene(kLoadingScene, "loading",
                              [](engine::Engine& en) { en.create_object("Loader").add_component<Load>(); });
    e.scenes().register_scene(kMenuScene, "menu", [](engine::Engine& en) { en.create_object("Menu"); });
    ASSERT_TRUE(e.scenes().load(kLoadingScene));

    world.seconds(Load::kMenuDelay - 0.1);
    EXPECT_EQ(e.scenes().active_index(), kLoadingScene);
    EXPECT_FALSE(e.service<engine::SystemServices>().is_signed_in()) << "no game services here";
    world.seconds(0.2);
    EXPECT_EQ(e.scenes().active_index(), kMenuScene);
}

/// The audio settings on a menu-like object: two sliders bound to it and a music player.
class AudioSettings : public ::testing::Test {
protected:
    // Members are initialised before this body, so the world already exists when the types are
    // registered, but no component has been added yet.
    AudioSettings() { register_level_types(); }

    // The menu object has to be created first, because slider() looks it up by name to bind the
    // callbacks. The settings read or store nothing the tests check until a frame runs or a slider
    // moves.
    DontDestroy& build() {
        engine::GameObject& menu = e.create_object("Menu");
        auto& settings = menu.add_component<DontDestroy>();
        settings.SoundSlider = &slider("Sound", "changeSound");
        settings.MusicSlider = &slider("Music", "changemusic");
        settings.audioSorce = &e.create_object("Music").add_component<engine::AudioSource>();
        return settings;
    }
    // Binds value changes to the method called op on the menu's DontDestroy component, both given
    // by name, so a misspelt name is not caught by the compiler.
    engine::Slider& slider(const char* name, const char* op) {
        auto& s = e.create_object(name).add_component<engine::Slider>();
        s.on_value_changed.push_back({e.find("Menu"), "DontDestroy", op, {}});
        return s;
    }

    // Must stay declared before the two references below, which are initialised from it in
    // declaration order.
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::Audio& audio = e.service<engine::Audio>();
};

// With no stored preferences, the first frame sets both sliders and both volumes to 0.6.
TEST_F(AudioSettings, AFreshInstallStartsBothSlidersAndVolumesAtSixTenths) {
    DontDestroy& settings = build();
    world.frames(1);
    EXPECT_FLOAT_EQ(settings.SoundSlider->value, 0.6f);
    EXPECT_FLOAT_EQ(settings.MusicSlider->value, 0.6f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.6f);
    EXPECT_FLOAT_EQ(settings.audioSorce->volume, 0.6f);
    EXPECT_FALSE(e.prefs().has_key("Sound")) << "taking the default is not a change to store";
}

TEST_F(AudioSettings, TheStoredValuesComeBackAtTheNextStart) {
    // Stored before the component exists, so its start-up finds them. The two values differ so
    // that a mix-up of sound and music would show.
    e.prefs().set_float("Sound", 0.25f);
    e.prefs().set_float("Music", 0.9f);
    DontDestroy& settings = build();
    world.frames(1);
    EXPECT_FLOAT_EQ(settings.SoundSlider->value, 0.25f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.25f);
    EXPECT_FLOAT_EQ(settings.audioSorce->volume, 0.9f);
}

TEST_F(AudioSettings, TheMusicSliderAtZeroSilencesTheMusicOnly) {
    DontDestroy& settings = build();
    world.frames(1);
    // No frame runs between this and the checks, so the bound method has to act and store within
    // set_value itself.
    settings.MusicSlider->set_value(0.0f);
    EXPECT_FLOAT_EQ(settings.audioSorce->volume, 0.0f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.6f);
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_FLOAT_EQ(e.prefs().get_float("Music", -1.0f), 0.0f);
    EXPECT_FALSE(e.prefs().has_key("Sound"));

    settings.SoundSlider->set_value(0.3f);
    EXPECT_FLOAT_EQ(audio.master_volume(), 0.3f);
    EXPECT_FLOAT_EQ(e.prefs().get_float("Sound", -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(settings.audioSorce->volume, 0.0f);
}

}  // namespace
