#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <set>
#include <string>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "app/window/frame_renderer.h"
#include "app/window/gl_display.h"
#include "app/window/screenshot.h"
#include "level/LevelType.h"
#include "platform/engine.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/physics/physics.h"
#include "platform/kit/damage_receiver.h"
#include "platform/touch_controls.h"
#include "app/window/pixels.h"
#include "support/test_world.h"

namespace {

using engine::Color;
using engine::vec3;

using pixels::at;
using pixels::colored;
using pixels::Rgb;

using pixels::distance;

/// Pixels in a rectangle (top-left origin) that are near white.
int white_pixels(const app::Image8& image, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (const Rgb p = at(image, x, y); p.r > 200 && p.g > 200 && p.b > 200) ++n;
    return n;
}

/// A small level: sky, a ground plane, a box, a creature of body parts and a HUD counter.
class WindowRendering : public ::testing::Test {
protected:
    WindowRendering() {
        engine::register_engine_types();
        engine::register_rendering_types();
        engine::register_ui_types();
        auto& graphics = e.service<engine::Graphics>();
        graphics.set_screen_size(320, 180);
        auto sky = std::make_shared<engine::Material>("skybox");
        sky->set_color("_SkyTint", {0.35f, 0.55f, 0.95f, 1.0f});
        sky->set_color("_GroundColor", {0.3f, 0.25f, 0.2f, 1.0f});
        sky->set_vector("_SunDirection", {0.2f, 0.7f, 0.7f, 0.0f});
        sky->set_float("_SunSize", 0.05f);
        graphics.set_skybox(sky);

        engine::GameObject& eye = e.create_object("Camera");
        eye.set_tag("MainCamera");
        eye.transform().set_position({0.0f, 2.0f, -8.0f});
        eye.transform().set_euler_angles({8.0f, 0.0f, 0.0f});  // a little down
        camera = &eye.add_component<engine::Camera>();

        engine::GameObject& ground = e.create_object("Ground");
        ground.transform().set_local_scale(vec3(10.0f));
        auto& plane = ground.add_component<engine::MeshRenderer>();
        plane.primitive = engine::PrimitiveMesh::Plane;
        plane.set_material(colored({0.2f, 0.6f, 0.15f, 1.0f}));

        engine::GameObject& box = e.create_object("Box");
        box.transform().set_position({-2.0f, 0.5f, 0.0f});
        auto& cube = box.add_component<engine::MeshRenderer>();
        cube.set_material(colored({0.9f, 0.1f, 0.1f, 1.0f}));

        engine::GameObject& hud = e.create_object("Hud");
        hud.add_component<engine::RectTransform>();
        hud.add_component<engine::Canvas>();
        engine::GameObject& kills = e.create_object("Kills", &hud.transform());
        auto& rect = kills.add_component<engine::RectTransform>();
        rect.anchor_min = rect.anchor_max = {0.0f, 1.0f};  // top-left corner
        rect.pivot = {0.0f, 1.0f};
        rect.anchored_position = {20.0f, -20.0f};
        rect.size_delta = {400.0f, 80.0f};
        auto& text = kills.add_component<engine::Text>();
        text.text = "KILLS 3";
        text.font_size = 60;
        text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    }

    /// Captures a frame, skipping the test when no GL context can be made here at all.
    app::Image8 capture() {
        app::Image8 image;
        std::string error;
        // capture_frame fails only when no GL context can be made.
        if (!app::capture_frame(e, image, error)) skip_reason = "no GL context can be made here: " + error;
        return image;
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::Camera* camera = nullptr;
    std::string skip_reason;
};

TEST_F(WindowRendering, DrawsSkyGroundBoxAndHudText) {
    world.frames(2);
    const app::Image8 image = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 180);

    const Rgb sky = at(image, 160, 5);
    const Rgb ground = at(image, 160, 175);
    EXPECT_GT(sky.b, 150) << "the sky is drawn from the skybox tint";
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(ground.g, ground.b) << "the ground is green";
    EXPECT_GT(distance(sky, ground), 120) << "sky and ground differ";

    const vec3 box = camera->world_to_screen_point({-2.0f, 0.5f, 0.0f});
    const Rgb red = at(image, static_cast<int>(box.x), 180 - static_cast<int>(box.y));
    EXPECT_GT(red.r, 2 * red.g) << "the box shows where the camera sees it";

    // The counter's rectangle: 20..420 × 20..100 reference units at a scale of 0.25.
    EXPECT_GT(white_pixels(image, 5, 5, 100, 20), 15) << "the kill counter has text pixels";
    EXPECT_EQ(white_pixels(image, 200, 60, 100, 20), 0) << "no text where there is none";
}

TEST_F(WindowRendering, CreaturePartsAreDrawnWhereTheirCollidersAre) {
    // A damage receiver with no mesh of its own marks the creature to be drawn from its parts
    // once the tree is complete, whatever order the parts came in.
    engine::GameObject& rex = e.create_object("Rex");
    rex.transform().set_position({2.0f, 0.0f, 0.0f});
    rex.add_component<engine::Animator>();
    rex.add_component<kit::DamageReceiver>();
    engine::GameObject& head = e.create_object("Head", &rex.transform());
    head.transform().set_local_position({0.0f, 2.5f, 0.5f});
    head.add_component<engine::SphereCollider>().radius = 0.4f;
    world.frames(1);

    const app::Image8 image = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    const vec3 p = camera->world_to_screen_point({2.0f, 2.5f, 0.5f});
    const Rgb there = at(image, static_cast<int>(p.x), 180 - static_cast<int>(p.y));
    const Rgb sky_beside = at(image, static_cast<int>(p.x) + 40, 180 - static_cast<int>(p.y) - 20);
    EXPECT_GT(distance(there, sky_beside), 60) << "the head is drawn at its collider, over the sky";
    EXPECT_GT(there.g, there.b) << "in the creature's earthy colours";
}

TEST_F(WindowRendering, ScreenshotWritesAPngOfTheScreenSize) {
    world.frames(1);
    std::string error;
    const std::string path = world.dir().file("shot.png");
    if (!app::take_screenshot(e, path, error)) {
        if (error.find(".png") == std::string::npos) GTEST_SKIP() << "no GL context: " << error;
        FAIL() << error;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << path;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    stbi_image_free(pixels);

    EXPECT_FALSE(app::take_screenshot(e, world.dir().file("missing/dir/shot.png"), error));
    EXPECT_NE(error.find("missing/dir/shot.png"), std::string::npos) << error;
}

int brightness(Rgb p) { return p.r + p.g + p.b; }

// The sun's shadow map: a pillar darkens the ground on its far side from the sun, only while
// it casts shadows and only while the sun gives them.
TEST_F(WindowRendering, TheSunCastsShadowsOfWhatCastsThem) {
    engine::GameObject& sun_object = e.create_object("Sun");
    sun_object.transform().set_euler_angles({45.0f, 200.0f, 0.0f});  // from behind the pillar, toward the camera
    auto& sun = sun_object.add_component<engine::Light>();
    sun.type = engine::LightType::Directional;
    sun.shadows = engine::LightShadows::Soft;
    engine::GameObject& pillar = e.create_object("Pillar");
    pillar.transform().set_position({1.5f, 1.5f, 0.0f});
    pillar.transform().set_local_scale({0.6f, 3.0f, 0.6f});
    auto& block = pillar.add_component<engine::MeshRenderer>();
    block.set_material(colored({0.5f, 0.5f, 0.5f, 1.0f}));
    world.frames(1);
    // Where the middle of the pillar's shadow falls on the ground, and a point beside it.
    const vec3 d = sun.direction();
    const vec3 shade = vec3(1.5f, 1.5f, 0.0f) + d * (1.5f / -d.y);
    const vec3 p = camera->world_to_screen_point(shade);
    const int x = static_cast<int>(p.x), y = 180 - static_cast<int>(p.y);

    const app::Image8 shadowed = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    block.cast_shadows = false;
    const app::Image8 no_caster = capture();
    block.cast_shadows = true;
    sun.shadows = engine::LightShadows::None;
    const app::Image8 no_shadows = capture();

    EXPECT_LT(brightness(at(shadowed, x, y)), brightness(at(no_caster, x, y)) * 3 / 4)
        << "the ground behind the pillar is in its shadow";
    EXPECT_EQ(brightness(at(no_caster, x, y)), brightness(at(no_shadows, x, y))) << "no shadow from a sun without them";
    EXPECT_LE(distance(at(shadowed, x + 40, y), at(no_caster, x + 40, y)), 6) << "the ground beside it stays lit";
}

// The terrain wears its material's layers, with grain that keeps the near ground from being
// one flat colour; fog turns far things toward its colour.
TEST_F(WindowRendering, TerrainWearsItsMaterialAndFogCoversTheDistance) {
    e.find("Ground")->set_active(false);
    engine::GameObject& land = e.create_object("Land");
    land.transform().set_position({-50.0f, 0.0f, -50.0f});
    auto& terrain = land.add_component<engine::TerrainCollider>();
    terrain.size = {100.0f, 5.0f, 100.0f};
    terrain.set_heights(2, {0.0f, 0.0f, 0.0f, 0.0f});
    auto snow = std::make_shared<engine::Material>("snow");
    snow->set_color("_GroundColor", {0.9f, 0.92f, 0.97f, 1.0f});
    snow->set_color("_PatchColor", {0.8f, 0.84f, 0.92f, 1.0f});
    land.add_component<engine::TerrainMaterial>().material = snow;
    world.frames(1);

    const app::Image8 image = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    const Rgb ground = at(image, 160, 170);
    EXPECT_GT(ground.b, 150) << "snow, not the default grass";
    EXPECT_GE(ground.b, ground.g - 10);
    std::set<int> shades;
    for (int x = 100; x < 220; x += 4) shades.insert(brightness(at(image, x, 170)) / 6);
    EXPECT_GE(shades.size(), 4u) << "the near ground has grain";

    const vec3 box = camera->world_to_screen_point({-2.0f, 0.5f, 0.0f});
    const int bx = static_cast<int>(box.x), by = 180 - static_cast<int>(box.y);
    const Rgb clear = at(image, bx, by);
    auto& ambient = e.service<engine::Graphics>().ambient();
    ambient.fog = true;
    ambient.fog_mode = engine::FogMode::Linear;
    ambient.fog_color = {0.1f, 0.9f, 0.9f, 1.0f};
    ambient.fog_start = 2.0f;
    ambient.fog_end = 12.0f;
    const app::Image8 foggy = capture();
    const Rgb fogged = at(foggy, bx, by);
    EXPECT_GT(fogged.g, clear.g + 100) << "the box, 8 m away, is mostly fog";
    EXPECT_GT(fogged.b, clear.b + 100);
}

// A point light brightens what it reaches while it is on; once it is off the frame is as it
// was before it came (the view's program then leaves the point lights out).
TEST_F(WindowRendering, APointLightLightsWhatItReachesWhileOn) {
    world.frames(1);
    const vec3 box = camera->world_to_screen_point({-2.0f, 0.5f, 0.0f});
    const int bx = static_cast<int>(box.x), by = 180 - static_cast<int>(box.y);
    const app::Image8 before = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;

    engine::GameObject& lamp = e.create_object("Lamp");
    lamp.transform().set_position({-2.0f, 1.0f, -1.5f});  // in front of the box, toward the camera
    auto& light = lamp.add_component<engine::Light>();
    light.type = engine::LightType::Point;
    light.color = {0.2f, 1.0f, 0.2f, 1.0f};  // green, on a red box under a blue sky
    light.intensity = 3.0f;
    light.range = 5.0f;
    const app::Image8 lit = capture();
    light.set_enabled(false);
    const app::Image8 after = capture();

    EXPECT_GT(at(lit, bx, by).g, at(before, bx, by).g + 25) << "the green lamp lights the box's front";
    EXPECT_EQ(at(lit, 160, 5).b, at(before, 160, 5).b) << "the sky is not lit by it";
    EXPECT_EQ(at(after, bx, by).g, at(before, bx, by).g) << "off, it lights nothing";
}

// Each fog formula turns the box 8 m away toward the fog's colour, the denser the more. Each
// case's settings give fog only through its own formula's parameters.
TEST_F(WindowRendering, EveryFogModeCoversTheDistance) {
    world.frames(1);
    const vec3 box = camera->world_to_screen_point({-2.0f, 0.5f, 0.0f});
    const int bx = static_cast<int>(box.x), by = 180 - static_cast<int>(box.y);
    const app::Image8 clear = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    struct Case {
        engine::FogMode mode;
        float start, end, density;
        const char* name;
    };
    const Case cases[] = {{engine::FogMode::Linear, 2.0f, 12.0f, 0.0f, "linear"},
                          {engine::FogMode::Exponential, 500.0f, 1000.0f, 0.3f, "exponential"},
                          {engine::FogMode::ExponentialSquared, 500.0f, 1000.0f, 0.2f, "exponential squared"}};
    auto& ambient = e.service<engine::Graphics>().ambient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ambient.fog = true;
        ambient.fog_mode = c.mode;
        ambient.fog_color = {0.1f, 0.9f, 0.9f, 1.0f};
        ambient.fog_start = c.start;
        ambient.fog_end = c.end;
        ambient.fog_density = c.density;
        const Rgb fogged = at(capture(), bx, by);
        EXPECT_GT(fogged.g, at(clear, bx, by).g + 80);
        EXPECT_GT(fogged.b, at(clear, bx, by).b + 80);
        ambient.fog_end = c.start + (c.end - c.start) * 4.0f;
        ambient.fog_density = c.density * 0.25f;
        const Rgb thinner = at(capture(), bx, by);
        EXPECT_LT(thinner.g, fogged.g - 20) << "thinner fog covers it less";
    }
    ambient.fog = false;
    EXPECT_EQ(distance(at(capture(), bx, by), at(clear, bx, by)), 0) << "without fog the box is as it was";
}

// The game's own level scene, as a player sees it after pressing start.
TEST(LevelSceneRendering, ShowsSkyGroundAndTheKillCounter) {
    app::register_all_types();
    test::TestWorld world;
    engine::Engine& e = world.engine();
    const app::GameData data(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    ASSERT_TRUE(data.install(e).empty());
    e.service<engine::Graphics>().set_screen_size(640, 360);
    e.prefs().set_int("Level", 1);
    ASSERT_TRUE(e.scenes().load(2)) << e.scenes().last_error();
    engine::Component* level = e.find_object_of_type("GameManager");
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(e.call(*level, "StartGame"));
    world.frames(30);

    app::Image8 image;
    std::string error;
    if (!app::capture_frame(e, image, error)) GTEST_SKIP() << "no GL context can be made here: " << error;
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 360);

    const Rgb sky = at(image, 320, 40);
    const Rgb ground = at(image, 320, 340);
    EXPECT_GT(sky.b, sky.r) << "a blue sky at the top";
    EXPECT_GT(ground.g, ground.b) << "green ground at the bottom";
    EXPECT_GT(distance(sky, ground), 100) << "sky and ground differ";

    engine::GameObject* counter = e.find("UI/HUD/Enemy_");
    ASSERT_NE(counter, nullptr);
    const auto rect = counter->get_component<engine::RectTransform>()->screen_rect();
    ASSERT_TRUE(rect.has_value());
    const int x0 = std::max(0, static_cast<int>(rect->x));
    const int y0 = std::max(0, static_cast<int>(rect->y));
    const int w = std::min(image.width - x0, static_cast<int>(rect->width));
    const int h = std::min(image.height - y0, static_cast<int>(rect->height));
    EXPECT_GT(white_pixels(image, x0, y0, w, h), 10) << "the kill counter \"00/02\" has text pixels";
}

// The build option picks the context's profile, and the shaders compile under it (the
// renderer would fail to start otherwise).
TEST(WindowProfile, TheContextIsTheProfileTheBuildAskedFor) {
    std::string error;
    auto display = app::GlDisplay::open({.offscreen = true, .width = 64, .height = 64}, error);
    ASSERT_TRUE(display) << error;
    const std::string version = display->driver_version();
#ifdef DINOHUNT_GLES
    EXPECT_EQ(version.rfind("OpenGL ES 3.", 0), 0u) << version;
#else
    EXPECT_EQ(version.find("OpenGL ES"), std::string::npos) << version;
    EXPECT_GE(std::stod(version), 3.3) << version;
#endif
    auto renderer = app::FrameRenderer::create(error);
    EXPECT_TRUE(renderer) << error;
}

}  // namespace

namespace {

int luminance(Rgb p) { return (2126 * p.r + 7152 * p.g + 722 * p.b) / 10000; }

/// Pixels inside `rect` whose brightness the text changes by more than `step`: where the eye
/// finds the glyphs against whatever lies behind them.
int standing_out(const app::Image8& with, const app::Image8& without, const engine::UiRect& rect, int step) {
    const int x0 = std::max(0, static_cast<int>(rect.x)), y0 = std::max(0, static_cast<int>(rect.y));
    const int x1 = std::min(with.width, static_cast<int>(rect.x + rect.width));
    const int y1 = std::min(with.height, static_cast<int>(rect.y + rect.height));
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += std::abs(luminance(at(with, x, y)) - luminance(at(without, x, y))) > step;
    return n;
}

}  // namespace

// Every HUD text reads on every environment, snow and bright sky included: drawn over the
// same frame, each text changes enough pixels by a wide step of brightness, whatever lies
// behind it (white glyphs alone would vanish on snow; their dark outline does not).
TEST(LevelSceneRendering, HudTextsStandOutOnEveryEnvironment) {
    app::register_all_types();
    test::TestWorld world;
    engine::Engine& e = world.engine();
    const app::GameData data(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    ASSERT_TRUE(data.install(e).empty());
    e.service<engine::Graphics>().set_screen_size(1280, 720);
    e.service<engine::TouchControls>().set_input_style(engine::InputStyle::Desktop);
    const char* const kTexts[] = {"UI/HUD/Enemy_", "UI/HUD/KillsCaption", "UI/HUD/scoreTxt", "UI/HUD/ScoreCaption",
                                  "UI/HUD/currentLevelText", "UI/HUD/LevelCaption", "UI/HUD/Ammo/Readout",
                                  "UI/HUD/WeaponName"};
    std::set<int> environments_seen;
    for (int level = 1; level < 10; ++level) {
        e.prefs().set_int("Level", level);
        ASSERT_TRUE(e.scenes().load(2)) << e.scenes().last_error();
        const auto* type = e.find("Level/Levels/Level" + std::to_string(level))->get_component<LevelType>();
        if (!environments_seen.insert(type->EnvironmentIndex).second) continue;
        SCOPED_TRACE("level " + std::to_string(level) + ", environment " + std::to_string(type->EnvironmentIndex));
        ASSERT_TRUE(e.call(*e.find_object_of_type("GameManager"), "StartGame"));
        world.frames(20);

        app::Image8 with, without;
        std::string error;
        if (!app::capture_frame(e, with, error)) GTEST_SKIP() << "no GL context can be made here: " << error;
        std::vector<engine::Text*> texts;
        for (const char* path : kTexts) {
            engine::GameObject* object = e.find(path);
            ASSERT_NE(object, nullptr) << path;
            texts.push_back(object->get_component<engine::Text>());
            ASSERT_FALSE(texts.back()->text.empty()) << path;
        }
        for (engine::Text* t : texts) t->set_enabled(false);
        ASSERT_TRUE(app::capture_frame(e, without, error)) << error;
        for (engine::Text* t : texts) t->set_enabled(true);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto rect = texts[i]->game_object().get_component<engine::RectTransform>()->screen_rect();
            ASSERT_TRUE(rect) << kTexts[i];
            EXPECT_GT(standing_out(with, without, *rect, 110), 40) << kTexts[i];
        }
    }
    EXPECT_EQ(environments_seen.size(), 3u) << "jungle, canyon and snow";
}
