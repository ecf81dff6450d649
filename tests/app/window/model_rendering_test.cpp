// Skinned models through the window renderer and the software GL driver: the bent surface
// must be where the skeleton's pose puts it and wear its materials' and vertices' colours.
// The reference is the same surface bent on the processor and drawn as a plain scene mesh.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "app/window/frame_renderer.h"
#include "app/window/pixels.h"
#include "app/window/screenshot.h"
#include "platform/engine.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/core/json.h"
#include "platform/engine/render/render.h"
#include "support/test_world.h"

namespace {

using engine::Color;
using engine::vec3;
using engine::vec4;
using pixels::at;
using pixels::Rgb;

constexpr Color kLowerMaterial{0.85f, 0.2f, 0.1f, 1.0f};
constexpr Color kUpperMaterial{1.0f, 1.0f, 1.0f, 1.0f};
constexpr vec4 kUpperVertexColour{0.15f, 0.35f, 0.9f, 1.0f};
constexpr Color kBackground{0.1f, 0.1f, 0.1f, 1.0f};
constexpr int kModelLayer = 8;
constexpr int kReferenceLayer = 9;

/// The joints (up to four) and weights a vertex at height `y` of the bar follows: the lower
/// half the hip alone, the upper half ever more joints, given in no particular order.
void influences(float y, glm::u16vec4& joints, vec4& weights) {
    if (y < 0.75f) {
        joints = {0, 0, 0, 0}, weights = {1.0f, 0.0f, 0.0f, 0.0f};
    } else if (y < 1.25f) {
        joints = {0, 3, 1, 0}, weights = {0.5f, 0.0f, 0.5f, 0.0f};
    } else if (y < 1.75f) {
        joints = {2, 0, 1, 0}, weights = {0.25f, 0.15f, 0.6f, 0.0f};
    } else {
        joints = {3, 1, 2, 0}, weights = {0.2f, 0.3f, 0.4f, 0.1f};
    }
}

/// A square bar 2 m tall of four stacked boxes, skinned to a chain of four joints up its
/// middle (hip at the foot, spine at 1 m, neck at 1.5 m, tip at 2 m). The lower two boxes
/// are one primitive in a red material; the upper two another, white, with blue vertices.
/// "Idle" holds it straight; "Die" bends the spine 80 degrees and the neck 30 more about z.
std::shared_ptr<engine::Model> bar_model() {
    auto model = std::make_shared<engine::Model>();
    const engine::Mesh& cube = *engine::Mesh::primitive(engine::PrimitiveMesh::Cube);
    engine::ModelMesh mesh{"bar", {}};
    for (int half = 0; half < 2; ++half) {
        engine::ModelPrimitive p;
        p.material = half;
        for (int box = 0; box < 2; ++box) {
            const float bottom = static_cast<float>(half * 2 + box) * 0.5f;
            const auto first = static_cast<std::uint32_t>(p.positions.size());
            for (std::size_t i = 0; i < cube.vertices.size(); ++i) {
                const vec3 v = cube.vertices[i] * vec3(0.5f, 0.5f, 0.5f) + vec3(0.0f, bottom + 0.25f, 0.0f);
                p.positions.push_back(v);
                p.normals.push_back(cube.normals[i]);
                p.colors.push_back(half == 0 ? vec4(1.0f) : kUpperVertexColour);
                glm::u16vec4 joints;
                vec4 weights;
                influences(v.y, joints, weights);
                p.joints.push_back(joints);
                p.weights.push_back(weights);
            }
            for (std::uint32_t index : cube.indices) p.indices.push_back(first + index);
        }
        mesh.primitives.push_back(std::move(p));
    }
    model->meshes.push_back(std::move(mesh));
    model->materials = {{"red", kLowerMaterial}, {"white", kUpperMaterial}};
    const char* names[] = {"Hip", "Spine", "Neck", "Tip"};
    const float heights[] = {0.0f, 1.0f, 1.5f, 2.0f};
    engine::ModelSkin skin;
    for (int j = 0; j < 4; ++j) {
        engine::ModelNode joint;
        joint.name = names[j];
        joint.parent = j - 1;
        joint.rest.translation = vec3(0.0f, j == 0 ? 0.0f : heights[j] - heights[j - 1], 0.0f);
        model->nodes.push_back(joint);
        skin.joints.push_back(j);
        skin.inverse_bind.push_back(glm::translate(glm::mat4(1.0f), vec3(0.0f, -heights[j], 0.0f)));
    }
    model->skins.push_back(skin);
    engine::ModelNode body;
    body.name = "Bar";
    body.mesh = 0;
    body.skin = 0;
    model->nodes.push_back(body);
    auto turn = [](int node, float degrees) {
        engine::AnimationChannel channel{node, engine::AnimationChannel::Path::Rotation, {0.0f, 1.0f}, {}};
        const engine::quat q = glm::angleAxis(glm::radians(degrees), engine::kForward);
        channel.values = {vec4(q.x, q.y, q.z, q.w), vec4(q.x, q.y, q.z, q.w)};
        return channel;
    };
    model->clips = {{"Idle", 1.0f, {turn(1, 0.0f)}}, {"Die", 1.0f, {turn(1, 80.0f), turn(2, 30.0f)}}};
    return model;
}

/// The model's surface as `posed` bends it, on the processor, as one scene mesh with the
/// materials' colours multiplied into its vertices.
std::shared_ptr<engine::Mesh> bent_on_processor(const engine::Model& model, const engine::ModelAnimator& posed) {
    std::vector<glm::mat4> joints;
    posed.joint_matrices(model, 0, joints);
    auto mesh = std::make_shared<engine::Mesh>();
    for (const engine::ModelPrimitive& p : model.meshes[0].primitives) {
        const Color m = model.materials[static_cast<std::size_t>(p.material)].base_color;
        const auto first = static_cast<std::uint32_t>(mesh->vertices.size());
        for (std::size_t i = 0; i < p.positions.size(); ++i) {
            glm::mat4 bend(0.0f);
            for (int k = 0; k < 4; ++k) bend += p.weights[i][k] * joints[p.joints[i][k]];
            mesh->vertices.push_back(vec3(bend * vec4(p.positions[i], 1.0f)));
            mesh->normals.push_back(glm::normalize(glm::mat3(bend) * p.normals[i]));
            const vec4 c = p.colors[i];
            mesh->colors.push_back({m.r * c.r, m.g * c.g, m.b * c.b, 1.0f});
            mesh->uvs.emplace_back(0.0f);
        }
        for (std::uint32_t index : p.indices) mesh->indices.push_back(first + index);
    }
    return mesh;
}

/// Pixels of two pictures of one size whose channels differ by more than `tolerance`.
int pixels_apart(const app::Image8& a, const app::Image8& b, int tolerance) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Rgb p = at(a, x, y), q = at(b, x, y);
            if (std::abs(p.r - q.r) > tolerance || std::abs(p.g - q.g) > tolerance || std::abs(p.b - q.b) > tolerance) ++n;
        }
    return n;
}

int pixels_not_background(const app::Image8& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (pixels::distance(at(image, x, y), {26, 26, 26}) > 12) ++n;
    return n;
}

/// The bar 4 m ahead of a camera, lit by a white sun and ambient light, before a dark
/// background; the dinosaur animator drives it. A second object on a layer of its own holds
/// the processor's reference mesh; the camera sees one layer or the other, and the model
/// stays posed (as any model is, seen or not) while the reference is shown.
class SkinnedModelRendering : public ::testing::Test {
protected:
    SkinnedModelRendering() {
        engine::register_animation_types();
        auto& graphics = e.service<engine::Graphics>();
        graphics.set_screen_size(320, 180);
        graphics.ambient().color = {0.35f, 0.35f, 0.35f, 1.0f};
        engine::GameObject& eye = e.create_object("Camera");
        eye.set_tag("MainCamera");
        eye.transform().set_position({0.0f, 1.2f, -4.0f});
        camera = &eye.add_component<engine::Camera>();
        camera->clear_mode = engine::ClearMode::SolidColor;
        camera->background_color = kBackground;
        camera->culling_mask = 1 << kModelLayer;
        engine::GameObject& sun_object = e.create_object("Sun");
        sun_object.transform().set_euler_angles({35.0f, 20.0f, 0.0f});
        auto& sun = sun_object.add_component<engine::Light>();
        sun.type = engine::LightType::Directional;
        sun.color = {1.0f, 1.0f, 1.0f, 1.0f};
        sun.intensity = 0.55f;

        std::ifstream in(std::string(DINOHUNT_SOURCE_DIR) + "/data/assets/animators/dinosaur.json");
        auto controller = engine::AnimatorController::from_json(engine::Json::parse(in));
        controller->set_name("dinosaur");
        engine::GameObject& dino = e.create_object("Dino");
        dino.set_layer(kModelLayer);
        animator = &dino.add_component<engine::Animator>();
        animator->controller = controller;
        shown = &dino.add_component<engine::MeshRenderer>();
        shown->model = model;
        engine::GameObject& copy = e.create_object("Reference");
        copy.set_layer(kReferenceLayer);
        reference = &copy.add_component<engine::MeshRenderer>();
        reference->set_material(pixels::colored({1.0f, 1.0f, 1.0f, 1.0f}));
    }

    app::Image8 capture() {
        app::Image8 image;
        std::string error;
        if (!app::capture_frame(e, image, error)) skip_reason = "no GL context can be made here: " + error;
        return image;
    }

    /// The reference for the pose the animator asks for now, drawn in the model's place.
    app::Image8 capture_reference() {
        engine::ModelAnimator posed;
        posed.update(*model, animator, 0.0);
        reference->set_mesh(bent_on_processor(*model, posed));
        camera->culling_mask = 1 << kReferenceLayer;
        app::Image8 image = capture();
        camera->culling_mask = 1 << kModelLayer;
        return image;
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    std::shared_ptr<engine::Model> model = bar_model();
    engine::Camera* camera = nullptr;
    engine::Animator* animator = nullptr;
    engine::MeshRenderer* shown = nullptr;
    engine::MeshRenderer* reference = nullptr;
    std::string skip_reason;
};

TEST_F(SkinnedModelRendering, TheBentModelMatchesTheSurfaceBentOnTheProcessorInEachPose) {
    world.frames(30);
    ASSERT_EQ(animator->current_state_name(), "Walk");  // no "Walk" clip: it plays "Idle"
    const app::Image8 straight = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    const app::Image8 straight_reference = capture_reference();
    const int covered = pixels_not_background(straight_reference);
    ASSERT_GT(covered, 1000) << "the bar fills a good part of the view";
    // Within 3 % a channel everywhere but a sliver of edge pixels.
    EXPECT_LT(pixels_apart(straight, straight_reference, 8), covered / 200);

    animator->set_integer("AnimState", 5);
    world.frames(120);  // past Die's pass: it holds its last frame
    ASSERT_EQ(animator->current_state_name(), "Die");
    capture();  // the frame the renderer sees the new state: the blend starts from "Idle"
    world.frames(20);
    const app::Image8 bent = capture();  // a quarter second later, blended all the way
    const app::Image8 bent_reference = capture_reference();
    EXPECT_LT(pixels_apart(bent, bent_reference, 8), covered / 200);
    EXPECT_GT(pixels_apart(bent, straight_reference, 8), covered / 5)
        << "the bent bar does not look like the straight one";
}

TEST_F(SkinnedModelRendering, TheSurfaceWearsItsMaterialTimesItsVertexColours) {
    world.frames(2);
    const app::Image8 image = capture();
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    // The face toward the camera at the middle of each half; both halves face the same way
    // in the same light, so their colours compare as the surfaces' colours do.
    auto pixel_at = [&](float height) {
        const vec3 p = camera->world_to_viewport_point({0.0f, height, -0.25f});
        return at(image, static_cast<int>(p.x * static_cast<float>(image.width)),
                  static_cast<int>((1.0f - p.y) * static_cast<float>(image.height)));
    };
    const Rgb lower = pixel_at(0.5f), upper = pixel_at(1.5f);
    SCOPED_TRACE(::testing::Message() << "lower " << lower.r << "," << lower.g << "," << lower.b << "  upper "
                                      << upper.r << "," << upper.g << "," << upper.b);
    ASSERT_GT(lower.r, 60) << "the lower half is lit";
    ASSERT_LT(lower.r, 250) << "and not burnt out, so the ratios hold";
    // Red material on white vertices: red over green and blue as 0.85 : 0.2 : 0.1.
    EXPECT_NEAR(static_cast<float>(lower.g) / static_cast<float>(lower.r), 0.2f / 0.85f, 0.06f);
    EXPECT_NEAR(static_cast<float>(lower.b) / static_cast<float>(lower.r), 0.1f / 0.85f, 0.06f);
    // White material on blue vertices: the vertices' 0.15 : 0.35 : 0.9.
    EXPECT_NEAR(static_cast<float>(upper.r) / static_cast<float>(upper.b), 0.15f / 0.9f, 0.06f);
    EXPECT_NEAR(static_cast<float>(upper.g) / static_cast<float>(upper.b), 0.35f / 0.9f, 0.06f);
    // Lit alike: the same light on both, so the blue of the upper half is about the red of
    // the lower one scaled by their surfaces' strongest channels.
    EXPECT_NEAR(static_cast<float>(upper.b) / static_cast<float>(lower.r), 0.9f / 0.85f, 0.15f);
}

}  // namespace
