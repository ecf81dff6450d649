// The window renderer's scene effects through the software GL driver: a reflection probe's
// cubemaps seen in a mirror, and a fog volume over the far scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/window/frame_renderer.h"
#include "app/window/screenshot.h"
#include "effects/CubemapController.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"
#include "app/window/pixels.h"
#include "support/test_world.h"

namespace {

using engine::Color;
using engine::vec3;

using pixels::at;
using pixels::colored;
using pixels::Rgb;

constexpr int kMirrorLayer = 5;
constexpr int kProbeLayer = 30;

/// Six walls of distinct colours around a probe at the origin, and a camera at the probe
/// with a mirror right in front of it that only the camera sees.
class Reflection : public ::testing::Test {
protected:
    static constexpr std::array<Color, 6> kWall{Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, Color{0, 0, 1, 1},
                                                Color{1, 1, 0, 1}, Color{0, 1, 1, 1}, Color{1, 0, 1, 1}};
    Reflection() {
        auto& graphics = e.service<engine::Graphics>();
        graphics.set_screen_size(160, 120);
        graphics.set_renders_targets(true);
        graphics.ambient().color = {1, 1, 1, 1};
        for (int face = 0; face < 6; ++face) {
            engine::GameObject& wall = e.create_object("Wall" + std::to_string(face));
            const vec3 d = engine::cube_face_direction(static_cast<engine::CubeFace>(face));
            wall.transform().set_position(d * 10.0f);
            wall.transform().set_local_scale(vec3(20.0f) - glm::abs(d) * 19.5f);
            auto& r = wall.add_component<engine::MeshRenderer>();
            r.set_material(colored(kWall[static_cast<std::size_t>(face)], "illumination"));
            r.material()->set_color("_IllumColor", kWall[static_cast<std::size_t>(face)]);
            r.material()->set_float("_IllumAmount", 2.0f);
        }
        engine::ObjectBuild build(e);
        engine::GameObject& probe = build.create("Probe");
        probe.set_layer(kProbeLayer);
        controller = &probe.add_component<CubemapController>();
        controller->refreshRate = CubemapController::RefreshRate::VeryFast;
        controller->cubemapSize = 64;
        controller->cullingMask = ~((1 << kMirrorLayer) | (1 << kProbeLayer));
        controller->encodeShader = "cubemap_encode";
        controller->cubeShader = "cubemap_cube";
        controller->quadShader = "cubemap_quad";
        controller->blurShader = "cubemap_blur";
        engine::GameObject& eye = build.create("Camera");
        eye.set_tag("MainCamera");
        camera = &eye.add_component<engine::Camera>();
        camera->field_of_view = 60.0f;
        camera->culling_mask = ~(1 << kProbeLayer);
        engine::GameObject& glass = build.create("Mirror", &eye.transform());
        glass.set_layer(kMirrorLayer);
        glass.transform().set_local_position({0.0f, 0.0f, 0.5f});
        auto& r = glass.add_component<engine::MeshRenderer>();
        r.primitive = engine::PrimitiveMesh::Quad;
        mirror = colored({0, 0, 0, 1}, "reflective");
        mirror->set_float("_Reflectivity", 1.0f);
        r.set_material(mirror);
        build.commit();
    }

    /// The colour in the middle of the view, after the probe has rendered every face.
    Rgb centre() {
        world.frames(2);
        app::Image8 image;
        std::string error;
        if (!app::capture_frame(e, image, error)) {
            skip_reason = "no GL context can be made here: " + error;
            return {};
        }
        return at(image, 80, 60);
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    CubemapController* controller = nullptr;
    engine::Camera* camera = nullptr;
    std::shared_ptr<engine::Material> mirror;
    std::string skip_reason;
};

bool near_color(Rgb got, Color want) {
    return std::abs(got.r - static_cast<int>(want.r * 255)) < 60 && std::abs(got.g - static_cast<int>(want.g * 255)) < 60 &&
           std::abs(got.b - static_cast<int>(want.b * 255)) < 60;
}

TEST_F(Reflection, AMirrorShowsTheWallBehindTheViewerInEveryDirection) {
    const std::array<vec3, 6> looks{vec3{0, 90, 0}, vec3{0, 270, 0}, vec3{270, 0, 0},
                                    vec3{89, 0, 0}, vec3{0, 0, 0},   vec3{0, 180, 0}};
    for (const char* map : {"sharp", "blurred"}) {
        mirror->set_float("_Roughness", std::string(map) == "sharp" ? 0.0f : 1.0f);
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(std::string(map) + ", looking along face " + std::to_string(face));
            camera->transform().set_rotation(engine::quat_from_euler(looks[static_cast<std::size_t>(face)]));
            const Rgb seen = centre();
            if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
            const int behind = face ^ 1;  // the opposite face
            EXPECT_TRUE(near_color(seen, kWall[static_cast<std::size_t>(behind)]))
                << "saw " << seen.r << ", " << seen.g << ", " << seen.b;
        }
    }
}

TEST_F(Reflection, StopUpdateKeepsTheOldPictureAndDisablingShowsTheBlankCubemap) {
    camera->transform().set_rotation(engine::quat_from_euler({0, 0, 0}));
    const Rgb before = centre();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    ASSERT_TRUE(near_color(before, kWall[5]));
    controller->stopUpdate = true;
    e.find("Wall5")->get_component<engine::MeshRenderer>()->material()->set_color("_IllumColor", {1, 1, 1, 1});
    EXPECT_TRUE(near_color(centre(), kWall[5])) << "the frozen cubemap still shows the old wall";
    controller->stopUpdate = false;
    const Rgb now = centre();
    EXPECT_GT(now.g, before.g + 60) << "updating again shows the wall's new glow";
    auto blank_cube = std::make_shared<engine::RenderTexture>(8, 8, 0);
    blank_cube->set_cube(true);
    controller->blankCubemap = blank_cube;
    controller->game_object().set_active(false);
    const Rgb blank = centre();
    EXPECT_LT(blank.r + blank.g + blank.b, 60) << "no probe: the blank (black) cubemap";
}

/// The largest difference of one channel between two pictures of one size.
int largest_difference(const app::Image8& a, const app::Image8& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i])));
    return largest;
}

// The renderer draws a frame's faces together when the probe's requests come as the probe
// makes them; an antialiasing pass (here a plain copy, which changes nothing) puts a step in
// each face's chain that only the step-by-step drawing takes. Both must give one picture,
// sharp and blurred, where three walls meet, and with fog in the room (a fog volume reads the
// depth of its own view, which together is one region of a larger target).
TEST_F(Reflection, FacesDrawnTogetherLookAsFacesDrawnStepByStep) {
    camera->transform().set_rotation(engine::quat_from_euler({-35, 135, 0}));
    const auto picture = [&](bool step_by_step) {
        controller->set_enabled(false);
        controller->antialiasingShader = step_by_step ? "cubemap_quad" : "";
        controller->set_enabled(true);
        app::Image8 image;
        std::string error;
        // Twice: the second time every face's blur finds its neighbours drawn.
        for (int round = 0; round < 2; ++round) {
            world.frames(1);
            if (!app::capture_frame(e, image, error)) skip_reason = "no GL context can be made here: " + error;
        }
        return image;
    };
    engine::GameObject& fog = e.create_object("Fog");
    fog.transform().set_local_scale(vec3(40.0f));  // beyond the walls: what the view meets ends the fog
    // A block in every face's view, each at its own distance: every face has a depth of its own.
    for (int face = 0; face < 6; ++face) {
        engine::GameObject& block = e.create_object("Block" + std::to_string(face), &fog.transform());
        block.transform().set_position(engine::cube_face_direction(static_cast<engine::CubeFace>(face)) *
                                       (3.0f + static_cast<float>(face)));
        block.transform().set_local_scale(vec3(3.0f / 40.0f));
        block.add_component<engine::MeshRenderer>().set_material(colored({0.5f, 0.5f, 0.5f, 1}, "illumination"));
    }
    auto& volume = fog.add_component<engine::MeshRenderer>();
    auto fog_material = std::make_shared<engine::Material>("volumetric_fog");
    fog_material->set_color("_FogColor", {1, 1, 1, 1});
    fog_material->set_float("_FogDensity", 0.01f);
    volume.set_material(fog_material);
    struct Case {
        const char* name;
        float roughness;
        bool fog;
        /// The blurred face blends its encoded texels at full precision, the driver's filtered
        /// read with weights of a few bits: a few levels apart at most (a texel off is 50).
        int tolerance;
    };
    for (const Case& c : {Case{"sharp", 0.0f, false, 1}, Case{"blurred", 1.0f, false, 6}, Case{"sharp in fog", 0.0f, true, 1}}) {
        SCOPED_TRACE(c.name);
        mirror->set_float("_Roughness", c.roughness);
        fog.set_active(c.fog);
        const app::Image8 together = picture(false);
        if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
        const app::Image8 stepwise = picture(true);
        ASSERT_EQ(together.rgba.size(), stepwise.rgba.size());
        EXPECT_LE(largest_difference(together, stepwise), c.tolerance);
        // The view holds the corner: three walls' colours, not one.
        int reds = 0, greens = 0, blues = 0;
        for (int y = 0; y < together.height; y += 4)
            for (int x = 0; x < together.width; x += 4) {
                const Rgb p = at(together, x, y);
                reds += p.r > 150;
                greens += p.g > 150;
                blues += p.b > 150;
            }
        EXPECT_GT(std::min({reds, greens, blues}), 20) << reds << " " << greens << " " << blues;
    }
}

/// A grey box of edge 4 as a one-node model whose node sits `offset` from the object.
std::shared_ptr<engine::Model> box_model(const vec3& offset) {
    const engine::Mesh& cube = *engine::Mesh::primitive(engine::PrimitiveMesh::Cube);
    engine::ModelPrimitive p;
    for (const vec3& v : cube.vertices) p.positions.push_back(v * 4.0f);
    p.normals = cube.normals;
    p.indices = cube.indices;
    p.material = 0;
    auto model = std::make_shared<engine::Model>();
    model->meshes.push_back({"box", {p}});
    model->materials.push_back({"grey", Color{0.5f, 0.5f, 0.5f, 1.0f}});
    engine::ModelNode node;
    node.name = "box";
    node.rest.translation = offset;
    node.mesh = 0;
    model->nodes.push_back(node);
    return model;
}

// The face views cull models by a sphere round their rest pose: a model whose node lies far
// from its object's origin must still show where the node puts it.
TEST_F(Reflection, AModelIsReflectedWhereItsNodesPutIt) {
    engine::GameObject& holder = e.create_object("BoxHolder");
    holder.transform().set_position({0.0f, 0.0f, -8.0f});
    holder.add_component<engine::MeshRenderer>().model = box_model({0.0f, 0.0f, 15.0f});  // at z = 7, before wall 4
    camera->transform().set_rotation(engine::quat_from_euler({0, 180, 0}));  // the mirror shows +z
    const Rgb seen = centre();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    EXPECT_FALSE(near_color(seen, kWall[4])) << "the wall behind the box shows through: the box was culled";
    EXPECT_LT(std::abs(seen.r - seen.b) + std::abs(seen.g - seen.b), 60)
        << "the grey box: saw " << seen.r << ", " << seen.g << ", " << seen.b;
}

}  // namespace
