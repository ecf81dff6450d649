/*
 * Loads small glTF fixtures and checks what arrives in the engine's mirrored space: geometry,
 * materials, skinning, clips and levels of detail. Malformed input has to end in an AssetError
 * that names both the file and the fault. Variants with levels of detail are built by editing a
 * fixture's JSON in memory, and the last test goes through the asset library to check naming and
 * sharing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/core/json.h"
#include "support/test_world.h"

namespace {

using engine::AssetError;
using engine::Model;

std::string fixture(const std::string& name) { return std::string(DINOHUNT_SOURCE_DIR) + "/tests/fixtures/models/" + name; }

void expect_near(const engine::vec3& actual, const engine::vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ModelLoader, RigidModelComesIntoTheEngineSpaceWithItsMaterial) {
    const auto model = engine::read_gltf_model(fixture("rigid_triangle.gltf"));
    ASSERT_EQ(model->meshes.size(), 1u);
    const engine::ModelPrimitive& p = model->meshes[0].primitives.at(0);
    EXPECT_FALSE(p.skinned());
    ASSERT_EQ(p.positions.size(), 3u);
    // glTF's right-handed x is the engine's left-handed -x.
    expect_near(p.positions[0], {-1.0f, 0.0f, 0.0f});
    expect_near(model->nodes.at(0).rest.translation, {-2.0f, 0.0f, 0.0f});
    // Mirroring turns the winding round: the engine's front faces are clockwise.
    EXPECT_EQ(p.indices, (std::vector<std::uint32_t>{0, 2, 1}));
    // The corners are taken in index order 0, 2, 1, so b is vertex 2 and c is vertex 1. Swapping
    // them would flip the cross product and the sign of the test.
    const engine::vec3 face = glm::cross(p.positions[2] - p.positions[0], p.positions[1] - p.positions[0]);
    EXPECT_GT(glm::dot(face, p.normals[0]), 0.0f) << "cross(b - a, c - a) points out of the front face";
    ASSERT_EQ(p.material, 0);
    EXPECT_FLOAT_EQ(model->materials[0].base_color.g, 0.4f);
    EXPECT_TRUE(model->skins.empty());
    EXPECT_TRUE(model->clips.empty());
}

TEST(ModelLoader, SkinnedModelBendsWithItsClip) {
    const auto model = engine::read_gltf_model(fixture("skinned_strip.gltf"));
    ASSERT_EQ(model->skins.size(), 1u);
    ASSERT_EQ(model->nodes.size(), 3u);
    EXPECT_EQ(model->nodes[0].name, "root");
    // A skin's joints are indices into the model's nodes, and a parent is a node index too, so 0
    // here is the root.
    EXPECT_EQ(model->nodes[model->skins[0].joints[1]].parent, 0) << "joints keep their parents";
    const engine::ModelPrimitive& p = model->meshes.at(0).primitives.at(0);
    ASSERT_TRUE(p.skinned());
    // The value is a place in the skin's joint list, not a node index. With the full weight on it,
    // one matrix is enough to move this vertex below.
    EXPECT_EQ(p.joints[2].x, 1);
    EXPECT_FLOAT_EQ(p.weights[2].x, 1.0f);
    const engine::AnimationClip* bend = model->find_clip("bend");
    ASSERT_NE(bend, nullptr) << "clip names compare without case";
    EXPECT_FLOAT_EQ(bend->duration, 1.0f);

    // At the clip's end the tip has turned 90 degrees about z; the strip's top follows it.
    std::vector<engine::NodePose> pose = model->rest_pose();
    // Sampling writes into the pose in place, so it has to start as a complete rest pose.
    engine::sample_clip(*bend, 1.0f, pose);
    const std::vector<glm::mat4> nodes = model->node_matrices(pose);
    const int tip = model->skins[0].joints[1];
    // Read from the right: the inverse bind matrix takes the vertex into the tip's own space, then
    // the posed node matrix carries it back out. The other order would turn it about the wrong
    // point.
    const glm::mat4 skin = nodes[static_cast<std::size_t>(tip)] * model->skins[0].inverse_bind[1];
    // Relative to the tip, the glTF vertex is (-0.1, 1, 0). A quarter turn sends (x, y) to (-y,
    // x), giving (-1, -0.1), and adding the tip's height of 1 gives (-1, 0.9).
    const engine::vec3 top(skin * engine::vec4(p.positions[2], 1.0f));
    // In glTF (-0.1, 2, 0) turns about the tip at y = 1 to (-1, 0.9, 0); mirrored, x is +1.
    expect_near(top, {1.0f, 0.9f, 0.0f});
}

TEST(ModelLoader, BrokenFilesAreErrorsNamingTheFile) {
    struct Case {
        std::string file;
        std::string says;
    };
    const Case cases[] = {
        {"broken_accessor.gltf", "accessor"},
        {"truncated.glb", "glTF"},
        {"negative_index.gltf", "negative index"},
        {"missing.glb", "cannot read"},
    };
    for (const Case& c : cases) {
        try {
            (void)engine::read_gltf_model(fixture(c.file));
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const AssetError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.file), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

/// The rigid triangle with `stand_ins` more nodes showing its mesh, linked by `ids` as the
/// first node's levels of detail (MSFT_lod).
std::shared_ptr<Model> with_lods(int stand_ins, const engine::Json& ids, const std::function<void(engine::Json&)>& edit = {}) {
    std::ifstream in(fixture("rigid_triangle.gltf"));
    engine::Json gltf = engine::Json::parse(in);
    // The fixture has one node, so the added ones get indices 1, 2 and so on, which is what `ids`
    // refers to.
    for (int i = 0; i < stand_ins; ++i) gltf["nodes"].push_back({{"name", "rock_lod" + std::to_string(i + 1)}, {"mesh", 0}});
    gltf["nodes"][0]["extensions"] = {{"MSFT_lod", {{"ids", ids}}}};
    gltf["extensionsUsed"] = engine::Json::array({"MSFT_lod"});
    // The edit runs last, so a case can break what the steps above have built.
    if (edit) edit(gltf);
    const std::string text = gltf.dump();
    // The bytes come from memory, so the last argument supplies the file name that the error
    // messages quote.
    return engine::read_gltf_model(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "lods.gltf");
}

TEST(ModelLoader, LevelsOfDetailLinkTheirNodes) {
    const auto model = with_lods(2, {1, 2});
    ASSERT_EQ(model->nodes.size(), 3u);
    EXPECT_EQ(model->nodes[0].lods, (std::vector<int>{1, 2}));
    EXPECT_EQ(model->nodes[1].lod_of, 0);
    EXPECT_EQ(model->nodes[2].lod_of, 0);
    EXPECT_EQ(model->nodes[0].lod_of, -1);
    EXPECT_EQ(model->lod_count(), 3);
    EXPECT_EQ(engine::read_gltf_model(fixture("rigid_triangle.gltf"))->lod_count(), 1);

    struct Case {
        int stand_ins;
        engine::Json ids;
        std::function<void(engine::Json&)> edit;
        std::string says;
    };
    const Case cases[] = {
        {1, {5}, {}, "names a missing level of detail"},
        {1, {0}, {}, "names a missing level of detail"},
        {1, {"one"}, {}, "not a node index"},
        {1, engine::Json::object(), {}, "without an ids list"},
        {1, {1}, [](engine::Json& j) { j["nodes"][1].erase("mesh"); }, "without a mesh"},
        {2, {1, 1}, {}, "more than one node"},
        {2, {1}, [](engine::Json& j) { j["nodes"][1]["extensions"] = {{"MSFT_lod", {{"ids", {2}}}}}; }, "levels of its own"},
    };
    for (const Case& c : cases) {
        try {
            (void)with_lods(c.stand_ins, c.ids, c.edit);
            ADD_FAILURE() << c.says << " loaded";
        } catch (const AssetError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("lods.gltf"), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

TEST(ModelLoader, AssetLibraryLoadsModelsOnceByPlainName) {
    test::TestWorld world;
    const std::string data = ::testing::TempDir() + "/model_assets";
    std::filesystem::create_directories(data + "/assets/models");
    // The fixture is glTF's JSON text under a .glb name, so the reader has to go by content rather
    // than extension. Overwriting lets the test run again in the same temporary folder.
    std::filesystem::copy_file(fixture("skinned_strip.gltf"), data + "/assets/models/strip.glb",
                               std::filesystem::copy_options::overwrite_existing);
    engine::register_model_asset();
    engine::AssetLibrary& library = world.engine().service<engine::AssetLibrary>();
    library.set_data_dir(data);
    const auto first = library.get<Model>("strip");
    // Compares pointers: the second request has to return the same object, not an equal copy.
    EXPECT_EQ(first, library.get<Model>("strip"));
    EXPECT_EQ(first->name(), "strip");
    EXPECT_EQ(first, engine::cached_model(data + "/assets/models/strip.glb")) << "read once per process";
    // A name with a folder in it is refused even when it would stay inside the models folder, as
    // "sub/strip" would.
    for (const char* bad : {"../strip", "sub/strip"}) EXPECT_THROW((void)library.get<Model>(bad), AssetError) << bad;
    try {
        (void)library.get<Model>("gone");
        ADD_FAILURE();
    } catch (const AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.glb"), std::string::npos) << e.what();
    }
}

}  // namespace
