#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

// Each environment carries its own fog; the level turns one on and the others off, in
// either order.
TEST(SceneFog, TheEnabledPlaceGivesTheSceneItsFog) {
    engine::register_rendering_types();
    test::TestWorld world;
    engine::Engine& e = world.engine();
    const engine::AmbientSettings& ambient = e.service<engine::Graphics>().ambient();
    ASSERT_FALSE(ambient.fog);

    auto& jungle = e.create_object("Jungle").add_component<engine::SceneFog>();
    jungle.color = {0.6f, 0.7f, 0.6f, 1.0f};
    jungle.start = 30.0f;
    jungle.end = 240.0f;
    auto& snow = e.create_object("Snow").add_component<engine::SceneFog>();
    snow.color = {0.9f, 0.9f, 0.95f, 1.0f};
    snow.mode = engine::FogMode::ExponentialSquared;
    snow.density = 0.012f;
    snow.game_object().set_active(false);
    world.frames(1);  // fields set after the fog was enabled show from the next frame

    ASSERT_TRUE(ambient.fog);
    EXPECT_FLOAT_EQ(ambient.fog_color.g, 0.7f);
    EXPECT_EQ(ambient.fog_mode, engine::FogMode::Linear);
    EXPECT_FLOAT_EQ(ambient.fog_start, 30.0f);
    EXPECT_FLOAT_EQ(ambient.fog_end, 240.0f);

    snow.game_object().set_active(true);  // the new place first, then the old one off
    jungle.game_object().set_active(false);
    ASSERT_TRUE(ambient.fog) << "turning the old place off keeps the new one's fog";
    EXPECT_EQ(ambient.fog_mode, engine::FogMode::ExponentialSquared);
    EXPECT_FLOAT_EQ(ambient.fog_density, 0.012f);
    EXPECT_FLOAT_EQ(ambient.fog_color.b, 0.95f);

    snow.game_object().set_active(false);  // the old one off first, then the new one on
    EXPECT_FALSE(ambient.fog) << "no place, no fog";
    jungle.game_object().set_active(true);
    EXPECT_TRUE(ambient.fog);
    EXPECT_FLOAT_EQ(ambient.fog_end, 240.0f);
}

}  // namespace
