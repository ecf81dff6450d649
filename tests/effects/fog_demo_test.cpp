/*
 * Checks that the Demo component copies its fog settings, colour, keywords and one shared noise
 * texture into the material of every volume it lists, and draws a caption. The fixture gives two
 * volumes a material each, so a value found in both must have gone through the controller.
 * Settings are plain fields that are read again each frame: tests change one, run a frame and then
 * look at the materials.
 */
#include <gtest/gtest.h>

#include "effects/Demo.h"
#include "platform/engine/core/json.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace {

/// A fog controller over two fog volumes sharing nothing but the controller.
struct Fog {
    test::TestWorld w;
    Demo* demo = nullptr;
    // Both materials use the same shader but are separate objects, so writing to one does not
    // change the other.
    std::shared_ptr<engine::Material> a = std::make_shared<engine::Material>("volumetric_fog");
    std::shared_ptr<engine::Material> b = std::make_shared<engine::Material>("volumetric_fog");

    Fog() {
        engine::ObjectBuild build(w.engine());
        demo = &build.create("Fog").add_component<Demo>();
        for (const auto& material : {a, b}) {
            engine::GameObject& volume = build.create("Volume");
            volume.add_component<engine::MeshRenderer>().set_material(material);
            // Volumes are listed before commit, so the controller knows them all when it starts.
            demo->m_FogObjects.emplace_back(&volume);
        }
        build.commit();
    }
};

TEST(FogDemo, EveryVolumeSharesOneNoiseTextureOfSixtyFourCubed) {
    Fog f;
    f.w.frames(1);
    ASSERT_TRUE(f.demo->m_NoiseTexture);
    EXPECT_EQ(f.demo->m_NoiseTexture->size(), 64);
    // The same texture object is expected in both materials, not an equal copy: one volume of
    // noise serves every fog object.
    EXPECT_EQ(f.a->get_texture("_FogNoiseTex"), f.demo->m_NoiseTexture->texture());
    EXPECT_EQ(f.b->get_texture("_FogNoiseTex"), f.demo->m_NoiseTexture->texture());
    EXPECT_EQ(f.demo->m_NoiseTexture->texture()->height(), 64 * 64) << "64 slices of 64 × 64";
}

TEST(FogDemo, TheNoiseDriftsUpwardsInRealTimeAlsoWhilePaused) {
    Fog f;
    f.w.frames(60);
    const float before = f.a->get_vector("_FogScaleBias").y;
    // Game time now almost stands still. Two real seconds at 0.5 units each still have to move the
    // noise by 1.0, whereas scaled time would move it by only 0.0001.
    f.w.engine().time().set_scale(0.0001);
    f.w.seconds(2.0);
    const engine::vec4 bias = f.a->get_vector("_FogScaleBias");
    EXPECT_NEAR(bias.y - before, 1.0f, 0.02f) << "0.5 units a second of real time";
    EXPECT_FLOAT_EQ(bias.x, 0.0f);
    EXPECT_FLOAT_EQ(bias.z, 0.0f);
    EXPECT_FLOAT_EQ(bias.w, 0.0008f);
    const double t = f.w.engine().time().real_time_since_start();
    // The offset follows the clock's total, not just the time since the last check: after about 3
    // s it is near 1.5.
    EXPECT_NEAR(bias.y, 0.5 * t, 0.02);
}

TEST(FogDemo, EachColourNameGivesItsTableEntryOnTheNextFrame) {
    struct Case {
        Demo::EColor name;
        engine::Color color;
    };
    const Case cases[] = {{Demo::EColor::White, {1, 1, 1, 1}},
                          {Demo::EColor::Brown, {0.9f, 1, 0.8f, 1}},
                          {Demo::EColor::LightBlue, {0, 0.5f, 1, 1}},
                          {Demo::EColor::LightGreen, {0.5f, 1, 0.5f, 1}}};
    Fog f;
    // One controller goes through all the colours, so each entry has to replace the one before it.
    // The second volume's material is read, which also shows that the colour reaches past the
    // first in the list.
    for (const Case& c : cases) {
        f.demo->m_FogColor = c.name;
        f.w.frames(1);
        const engine::Color got = f.b->get_color("_FogColor");
        EXPECT_NEAR(got.r, c.color.r, 1e-6f);
        EXPECT_NEAR(got.g, c.color.g, 1e-6f);
        EXPECT_NEAR(got.b, c.color.b, 1e-6f);
        EXPECT_NEAR(got.a, c.color.a, 1e-6f);
    }
    Demo::EColor colour{};
    EXPECT_THROW(engine::FieldTraits<Demo::EColor>::from_json(colour, engine::Json(4), nullptr), engine::FieldError)
        << "only the four table entries have names";
}

TEST(FogDemo, SettingsAndKeywordsReachEveryMaterial) {
    Fog f;
    f.demo->m_FogDensity = 0.02f;
    f.demo->m_FogHeightStart = 4.0f;
    f.demo->m_FogHeightEdgeFade = 2.5f;
    f.w.frames(1);
    for (const auto& m : {f.a, f.b}) {
        EXPECT_FLOAT_EQ(m->get_float("_FogDensity"), 0.02f);
        EXPECT_FLOAT_EQ(m->get_float("_FogHeightStart"), 4.0f);
        // The edge fade field is stored under the material name _FogHeightWidth, so the two names
        // have to be kept paired when either changes.
        EXPECT_FLOAT_EQ(m->get_float("_FogHeightWidth"), 2.5f);
        // High quality without the height feature is the starting state, as neither field has been
        // set yet.
        EXPECT_TRUE(m->is_keyword_enabled("DVF_HIGH"));
        EXPECT_FALSE(m->is_keyword_enabled("DVF_MEDIUM"));
        EXPECT_FALSE(m->is_keyword_enabled("DVF_HEIGHT_BASED"));
    }
    f.demo->m_FogQuality = Demo::EQuality::Medium;
    f.demo->m_FogFeature = Demo::EFeature::Height;
    f.w.frames(1);
    EXPECT_TRUE(f.a->is_keyword_enabled("DVF_MEDIUM"));
    // The quality keywords exclude each other: turning one on has to turn the other off, or the
    // material would keep both.
    EXPECT_FALSE(f.a->is_keyword_enabled("DVF_HIGH"));
    EXPECT_TRUE(f.a->is_keyword_enabled("DVF_HEIGHT_BASED"));
    // A value outside the enumerations changes no keyword.
    f.demo->m_FogQuality = static_cast<Demo::EQuality>(5);
    f.demo->m_FogFeature = static_cast<Demo::EFeature>(5);
    f.w.frames(1);
    EXPECT_TRUE(f.a->is_keyword_enabled("DVF_MEDIUM"));
    EXPECT_TRUE(f.a->is_keyword_enabled("DVF_HEIGHT_BASED"));
}

TEST(FogDemo, ShowsItsCaptionAndNamesAVolumeWithoutAMaterial) {
    Fog f;
    {
        engine::ObjectBuild build(f.w.engine());
        // The third object has no renderer and is added before the first frame, so the controller
        // meets it at start-up. It must name the object and itself in the log and carry on, as the
        // caption drawn in the same frame shows.
        f.demo->m_FogObjects.emplace_back(&build.create("Bare"));
        build.commit();
    }
    f.w.frames(1);
    EXPECT_TRUE(f.w.log().contains("\"Bare\" of \"Fog\" has no mesh renderer"));
    const auto& draws = f.w.engine().service<engine::Gui>().draws();
    // Exactly one draw is expected, so the caption is not repeated for each fog volume.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].kind, engine::GuiDrawKind::Box);
    EXPECT_EQ(draws[0].text, "Dynamic Volumetric Fog Demo");
    // At the left edge, under the top row of the 1280 x 720 screen's readouts.
    EXPECT_FLOAT_EQ(draws[0].rect.x, 10.0f);
    EXPECT_FLOAT_EQ(draws[0].rect.y, 110.0f);
    EXPECT_FLOAT_EQ(draws[0].rect.width, 230.0f);
    EXPECT_FLOAT_EQ(draws[0].rect.height, 25.0f);
}

}  // namespace
