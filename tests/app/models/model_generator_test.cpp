#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/models/model_generator.h"
#include "platform/engine/core/json.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using models::ModelDescription;

const std::string kSource = DINOHUNT_SOURCE_DIR;

ModelDescription description_of(const std::string& name) {
    std::ifstream in(kSource + "/data/models/" + name + ".json");
    return ModelDescription::from_json(Json::parse(in), name + ".json");
}

std::vector<std::uint8_t> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A small creature: a body and two legs on a skeleton, quick to mesh.
Json small_creature() {
    return Json::parse(R"({
      "name": "blob", "resolution": 24,
      "palette": {"skin": [0.5, 0.4, 0.3], "eye": [0, 0, 0]},
      "pattern": {"type": "spots", "scale": 0.2},
      "bones": [{"name": "hips", "head": [0, 1, 0], "role": "root"},
                {"name": "leg_l", "parent": "hips", "head": [-0.2, 0.8, 0], "role": "leg", "mirror": true}],
      "shapes": [{"type": "ellipsoid", "bone": "hips", "center": [0, 1, 0], "size": [0.4, 0.3, 0.6], "blend": 0.1},
                 {"type": "capsule", "bone": "leg_l", "from": [-0.2, 0.8, 0], "to": [-0.2, 0, 0], "radius": 0.1,
                  "blend": 0.1, "mirror": true},
                 {"type": "ellipsoid", "center": [0.1, 1.2, 0.55], "size": [0.05, 0.05, 0.05], "paint": "eye"}]})");
}

TEST(ModelGenerator, SameDescriptionGivesTheSameBytes) {
    const ModelDescription d = ModelDescription::from_json(small_creature(), "blob");
    const std::vector<std::uint8_t> first = models::generate_glb(d);
    EXPECT_EQ(first, models::generate_glb(ModelDescription::from_json(small_creature(), "blob")));
    Json changed = small_creature();
    changed["shapes"][0]["size"][0] = 0.45;
    EXPECT_NE(first, models::generate_glb(ModelDescription::from_json(changed, "blob")));
}

// The models in data/ are the generator's output for the descriptions beside them: a file
// that differs was edited by hand or left behind by a description changed since.
TEST(ModelGenerator, ShippedModelsMatchTheirDescriptions) {
    int checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource + "/data/models")) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        const std::string built = kSource + "/data/assets/models/" + name + ".glb";
        EXPECT_TRUE(bytes_of(built) == models::generate_glb(description_of(name)))
            << built << " is not what data/models/" << name << ".json gives; rebuild the models target";
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(ModelGenerator, CreatureIsAClosedSkinnedSurfaceWithItsClips) {
    const auto model = models::build_model(ModelDescription::from_json(small_creature(), "blob"));
    const engine::ModelPrimitive& p = model->meshes.at(0).primitives.at(0);
    ASSERT_GT(p.indices.size(), 300u);
    // Closed: every edge is shared by exactly two triangles that run it in opposite directions.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t i = 0; i < p.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) ++edges[{p.indices[i + k], p.indices[i + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " is used twice the same way";
        ASSERT_TRUE(edges.contains({edge.second, edge.first})) << "the surface has a hole";
    }
    // Front faces point out: with cross(b - a, c - a) outward the enclosed volume is positive
    // (a consistently inside-out surface would give the same volume negated).
    double volume = 0.0;
    for (std::size_t i = 0; i < p.indices.size(); i += 3) {
        const engine::vec3 a = p.positions[p.indices[i]], b = p.positions[p.indices[i + 1]], c = p.positions[p.indices[i + 2]];
        volume += glm::dot(a, glm::cross(b - a, c - a)) / 6.0;
    }
    // The body's ellipsoid alone holds 4/3 pi 0.4 0.3 0.6 = 0.30 m3.
    EXPECT_GT(volume, 0.25);
    // Every vertex is carried by its bones in full; a foot goes with its leg.
    ASSERT_EQ(p.weights.size(), p.positions.size());
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < p.positions.size(); ++i) {
        EXPECT_NEAR(p.weights[i].x + p.weights[i].y + p.weights[i].z + p.weights[i].w, 1.0f, 1e-4f);
        if (p.positions[i].y < p.positions[lowest].y) lowest = i;
    }
    const int foot_bone = p.joints[lowest].x;
    EXPECT_TRUE(model->nodes[static_cast<std::size_t>(foot_bone)].name.starts_with("leg_")) << model->nodes[static_cast<std::size_t>(foot_bone)].name;
    EXPECT_GT(p.weights[lowest].x, 0.9f);
    for (const char* clip : {"Idle", "Walk", "Run", "Attack", "Hit", "Die"}) EXPECT_NE(model->find_clip(clip), nullptr) << clip;
}

TEST(ModelGenerator, BadDescriptionsNameTheField) {
    struct Case {
        std::function<void(Json&)> edit;
        std::string message;
    };
    const Case cases[] = {
        {[](Json& j) { j["bones"][1]["parent"] = "tail"; }, "blob.bones[1].parent: \"tail\" is not an earlier bone"},
        {[](Json& j) { j["shapes"][0]["type"] = "torus"; }, "blob.shapes[0].type"},
        {[](Json& j) { j["shapes"][1]["radius"] = -1; }, "blob.shapes[1].radius"},
        {[](Json& j) { j["shapes"][2]["paint"] = "gold"; }, "blob.shapes[2].paint"},
        {[](Json& j) { j["resolution"] = 4000; }, "blob.resolution"},
        {[](Json& j) { j["bones"][1]["name"] = "leg"; }, "blob.bones[1].mirror"},
    };
    for (const Case& c : cases) {
        Json j = small_creature();
        c.edit(j);
        try {
            (void)ModelDescription::from_json(j, "blob");
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
