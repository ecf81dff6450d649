/*
 * Checks how CubemapController renders its faces over several frames, publishes the results under
 * global texture names, and withdraws them when disabled or unsupported. Reflections fixes the
 * device's abilities before building the controller, and tests then run frames and read face
 * counters, the list of render requests and the global textures. The controller carries its
 * position in the face cycle from frame to frame in faceToRender, which starts at 1 and advances
 * by the refresh rate. Set-up happens on enabling, so anything it depends on must be in place
 * before that.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/CubemapController.h"
#include "effects/CubemapFace.h"
#include "platform/engine/core/json.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using Rate = CubemapController::RefreshRate;

/// A controller with its three required shaders, on layer 30, built on a device as given.
struct Reflections {
    // The world has to be declared before `graphics`, because members are initialised in order and
    // the reference is taken from the world's engine.
    test::TestWorld w;
    engine::Graphics& graphics = w.engine().service<engine::Graphics>();
    CubemapController* controller = nullptr;
    std::shared_ptr<engine::RenderTexture> blank = [] {
        auto cube = std::make_shared<engine::RenderTexture>(16, 16);
        cube->set_cube(true);
        return cube;
    }();

    // Device abilities are set before commit because the controller judges them when it sets
    // itself up. Tests that read the list of render requests pass `renders` as true; the others
    // need only counters and textures.
    explicit Reflections(Rate rate = Rate::Medium, int shader_level = 45, bool renders = false) {
        graphics.set_capabilities({.shader_level = shader_level});
        graphics.set_renders_targets(renders);
        engine::ObjectBuild build(w.engine());
        engine::GameObject& object = build.create("Reflections");
        object.set_layer(30);
        controller = &object.add_component<CubemapController>();
        controller->refreshRate = rate;
        controller->encodeShader = "cubemap_encode";
        controller->cubeShader = "cubemap_cube";
        controller->quadShader = "cubemap_quad";
        controller->blurShader = "cubemap_blur";
        controller->blankCubemap = blank;
        build.commit();
    }
};

TEST(CubemapController, FastRendersFourFacesAFrameRoundRobinFromFaceOne) {
    Reflections r(Rate::Fast);
    std::vector<int> order;
    for (int frame = 0; frame < 2; ++frame) {
        const int before = r.controller->faceToRender;
        r.w.frames(1);
        // The faces are worked out from the index before the frame. From 1 the first frame covers
        // 1 to 4 and leaves 5; the second covers 5, 0, 1, 2 and leaves 3, since (1 + 8) % 6 = 3.
        for (int i = 0; i < 4; ++i) order.push_back((before + i) % 6);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
    EXPECT_EQ(r.controller->faceToRender, 3);
    EXPECT_EQ(r.controller->cubemapLdr->face_renders(), 8u);
    EXPECT_EQ(r.controller->cubemap->face_renders(), 8u);
    EXPECT_EQ(r.controller->cubemapBlur->face_renders(), 8u);
    // Eight face renders cover all six faces, with 1 and 2 done twice, so after two frames no face
    // is left unrendered.
    EXPECT_EQ(r.controller->cubemapLdr->rendered_faces(), engine::kAllCubeFaces);
}

TEST(CubemapController, TheRenderQueueHoldsEachFaceStepInOrder) {
    // At the slow rate one frame handles a single face, so the list holds exactly one run of the
    // steps.
    Reflections r(Rate::Slow, 45, true);
    r.w.frames(1);
    const std::vector<engine::RenderRequest>& done = r.graphics.render_requests();
    using K = engine::RenderRequestKind;
    std::vector<K> kinds;
    for (const auto& q : done) kinds.push_back(q.kind);
    // Scene into rtHdr, its copy into the face, encode, its copy, the cube view, two blur
    // rounds of two passes, encode, the inset copy into the blurred cubemap.
    EXPECT_EQ(kinds, (std::vector<K>{K::Camera, K::CubeFaces, K::Blit, K::CubeFaces, K::Camera, K::Blit, K::Blit,
                                     K::Blit, K::Blit, K::Blit, K::CubeFaces}));
    ASSERT_EQ(done.size(), 11u);
    EXPECT_EQ(done[0].target, r.controller->rtHdr);
    EXPECT_EQ(done[1].target, r.controller->cubemapLdr);
    // Faces are passed as a bit mask: face 1 is 1 << 1 = 2, not the number 1.
    EXPECT_EQ(done[1].face_mask, 1 << 1) << "face 1 first, as its bit";
    ASSERT_TRUE(done[1].overlay.has_value());
    EXPECT_EQ(done[1].overlay->material->get_render_texture("_MainTex"), r.controller->rtHdr)
        << "the quad shows the face image as it was when asked";
    EXPECT_EQ(done[3].overlay->material->get_render_texture("_MainTex"), r.controller->rtEncode);
    EXPECT_FALSE(done[4].overlay.has_value()) << "the cube view for the blur has no quad";
    // The blur offset is divided by 256, so it is given as a fraction of the image rather than in
    // pixels. Requests 5 and 6 are the two passes of the first round; 7 and 8 repeat them.
    EXPECT_FLOAT_EQ(done[5].material->get_float("blurSize"), 1.66f / 256.0f);
    EXPECT_EQ(done[5].pass, 0);
    EXPECT_EQ(done[6].pass, 1);
    ASSERT_TRUE(done[10].overlay.has_value());
    EXPECT_EQ(done[10].overlay->pass, 1);
    EXPECT_FLOAT_EQ(done[10].overlay->inset, 0.405f);
    // The quad switches are needed only while requests are being queued. They must be off again
    // afterwards, or the next cube view would be drawn with a quad over it; the requests keep
    // their own overlay copies.
    EXPECT_FALSE(r.controller->cubemapFace->renderQuad);
    EXPECT_FALSE(r.controller->cubemapFace->renderBlurQuad);
}

TEST(CubemapController, ZeroRateAndStopUpdateKeepTheLastCubemaps) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopUpdate" : "refreshRate 0");
        Reflections r(Rate::Medium);
        r.w.frames(1);
        const auto renders = r.controller->cubemapLdr->face_renders();
        const auto published = r.graphics.global_render_texture("_CubeHDR");
        if (stop) r.controller->stopUpdate = true;
        else r.controller->refreshRate = static_cast<Rate>(0);
        r.w.frames(5);
        EXPECT_EQ(r.controller->cubemapLdr->face_renders(), renders);
        // The medium rate did two faces in the first frame, moving the index from 1 to 3. Five
        // idle frames must leave it there, so that rendering can resume at the next face in turn.
        EXPECT_EQ(r.controller->faceToRender, 3);
        EXPECT_EQ(r.graphics.global_render_texture("_CubeHDR"), published);
        EXPECT_EQ(published, r.controller->cubemap);
    }
}

TEST(CubemapController, PublishesItsCubemapsAndTheBlankOneWhenDisabled) {
    Reflections r;
    r.w.frames(1);
    EXPECT_EQ(r.graphics.global_render_texture("_Cube"), r.controller->cubemapLdr);
    EXPECT_EQ(r.graphics.global_render_texture("_CubeHDR"), r.controller->cubemap);
    EXPECT_EQ(r.graphics.global_render_texture("_CubeBlurHDR"), r.controller->cubemapBlur);
    EXPECT_EQ(r.controller->cubemapBlur->width(), 128);
    EXPECT_EQ(r.controller->rtHdr->format(), engine::RenderTextureFormat::ARGBHalf);
    EXPECT_EQ(r.controller->cubeMat->get_render_texture("_CubeStatic"), r.controller->cubemap);
    engine::Transform& root = r.controller->transform();
    ASSERT_EQ(root.child_count(), 2u);
    // The mask selects just the controller's own layer, and the cube is put on that layer too, so
    // this camera sees the helper cube and not the scene.
    EXPECT_EQ(r.controller->cubemapCameraEncode->culling_mask, 1 << 30);
    EXPECT_EQ(r.controller->cubemapFace->cube->game_object().layer(), 30);

    // Disabling hands the three global names over to the blank cubemap before the controller's own
    // textures go, so shaders reading those names still find a cubemap.
    r.controller->set_enabled(false);
    r.w.frames(1);
    for (const char* name : {"_Cube", "_CubeHDR", "_CubeBlurHDR"}) EXPECT_EQ(r.graphics.global_render_texture(name), r.blank);
    EXPECT_EQ(root.child_count(), 0u) << "both cameras and the cube are gone";
    EXPECT_EQ(r.controller->cubemap, nullptr);
    EXPECT_EQ(r.controller->encodeMat, nullptr);
}

// The first three cases each take one ability away from the device, and the last one leaves a
// shader name empty. In every case the controller logs its reason, disables itself, makes no child
// objects, does not advance the face index and still publishes the blank cubemap.
TEST(CubemapController, UnsupportedSetupsLogWhyAndStayDisabled) {
    struct Case {
        const char* name;
        engine::GraphicsCapabilities device;
        bool drop_shader;
        const char* line;
    };
    const Case cases[] = {
        {"shader level 20", {.shader_level = 20}, false, "Not supported Shader Model 3.0"},
        {"no render targets", {.shader_level = 45, .supports_render_textures = false}, false,
         "Not supported Render Textures"},
        {"no half float", {.shader_level = 45, .supports_half_float = false}, false,
         "Not supported ARGBHalf(Floating-point) Render Textures"},
        {"no quad shader", {.shader_level = 45}, true, "Not all shaders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld w;
        auto& graphics = w.engine().service<engine::Graphics>();
        graphics.set_capabilities(c.device);
        auto blank = std::make_shared<engine::RenderTexture>(8, 8);
        blank->set_cube(true);
        CubemapController* controller = nullptr;
        {
            engine::ObjectBuild build(w.engine());
            controller = &build.create("Reflections").add_component<CubemapController>();
            controller->encodeShader = "e";
            controller->cubeShader = "c";
            controller->quadShader = c.drop_shader ? "" : "q";
            controller->blankCubemap = blank;
            build.commit();
        }
        w.frames(3);
        EXPECT_TRUE(w.log().contains(c.line));
        EXPECT_FALSE(controller->enabled());
        EXPECT_EQ(controller->transform().child_count(), 0u) << "nothing was made";
        EXPECT_EQ(controller->faceToRender, 1);
        EXPECT_EQ(graphics.global_render_texture("_Cube"), blank);
    }
}

TEST(CubemapController, ShaderLevelFortyFiveRunsAndTheShadowPassDarkensOnlyTheDownwardFace) {
    Reflections r(Rate::VeryFast, 45, true);
    r.controller->shadowShader = "cubemap_shadow";
    r.controller->shadowed = true;
    // The shadow shader was named after the controller had been built. Switching it off drops its
    // materials, and switching it on makes them anew, this time including the shadow one.
    r.controller->set_enabled(false);
    r.controller->set_enabled(true);
    r.w.frames(1);
    EXPECT_FALSE(r.w.log().contains("Not supported"));
    // The very fast rate renders all six faces in one frame, so a single frame is enough to see
    // which faces get the extra blit.
    int shadow_blits = 0;
    for (const auto& q : r.graphics.render_requests())
        if (q.kind == engine::RenderRequestKind::Blit && q.material->shader() == "cubemap_shadow") ++shadow_blits;
    EXPECT_EQ(shadow_blits, 1) << "six faces, one of them downward";
}

TEST(CubemapController, EncodePassFollowsTheColourSpace) {
    Reflections r;
    // Colour space 1 comes back between the other values, so 0 and -1 must bring the pass down to
    // 0 themselves instead of inheriting it. Above zero the pass is 1, as 7 shows.
    const std::pair<int, int> cases[] = {{1, 1}, {0, 0}, {1, 1}, {-1, 0}, {1, 1}, {7, 1}};
    for (const auto& [space, pass] : cases) {
        r.controller->colorSpace = space;
        r.w.frames(1);
        EXPECT_EQ(r.controller->encodeMatPass, pass) << "colour space " << space;
    }
}

TEST(CubemapController, RefreshRateReadsNamesAndCounts) {
    using Traits = engine::FieldTraits<Rate>;
    // A rate can be read by name or as a number, and its number is the count of faces per frame:
    // "Fast" is 4. Unknown names and unlisted numbers such as 7 throw, and writing gives the name
    // back.
    Rate rate{};
    Traits::from_json(rate, engine::Json("Fast"), nullptr);
    EXPECT_EQ(static_cast<int>(rate), 4);
    Traits::from_json(rate, engine::Json(0), nullptr);
    EXPECT_EQ(static_cast<int>(rate), 0);
    EXPECT_THROW(Traits::from_json(rate, engine::Json(7), nullptr), engine::FieldError);
    EXPECT_THROW(Traits::from_json(rate, engine::Json("Quick"), nullptr), engine::FieldError);
    engine::Json out;
    Traits::to_json(Rate::VeryFast, out, nullptr);
    EXPECT_EQ(out, engine::Json("VeryFast"));
}

}  // namespace
