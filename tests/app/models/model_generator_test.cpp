/*
 * Checks the model generator from JSON description to finished model. Equal descriptions must give
 * equal bytes, the shipped .glb files must match the descriptions they come from, and the surface
 * must be closed and fully weighted to its bones, at the coarser levels of detail as well. Bad
 * descriptions must be refused with the name of the field at fault. All tests but the one for the
 * shipped files start from the same small creature, parsed afresh each time, so one test's edits
 * cannot reach another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "app/models/model_generator.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/core/json.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using models::ModelDescription;

const std::string kSource = DINOHUNT_SOURCE_DIR;

// The second argument is the name from_json puts in front of the field in its errors, as "blob"
// does in the last test.
ModelDescription description_of(const std::string& name) {
    std::ifstream in(kSource + "/data/models/" + name + ".json");
    return ModelDescription::from_json(Json::parse(in), name + ".json");
}

// A file that cannot be opened gives an empty vector, so a model that was not built fails the
// comparison instead of throwing. Binary mode keeps the bytes as they are.
std::vector<std::uint8_t> bytes_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A small creature: a body and two legs on a skeleton, quick to mesh.
Json small_creature() {
    // One leg is described, and "mirror" gives the creature its second. That needs a bone name
    // marked with its side: the last test renames "leg_l" to "leg" and expects an error at the
    // mirror field.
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
    // The description is parsed a second time, so the equality covers reading as well as meshing.
    // The change below, one width from 0.4 to 0.45, shows that the bytes do depend on the input.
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
        // Compared inside EXPECT_TRUE so that a mismatch prints the advice below and not the
        // contents of two model files.
        EXPECT_TRUE(bytes_of(built) == models::generate_glb(description_of(name)))
            << built << " is not what data/models/" << name << ".json gives; rebuild the models target";
        ++checked;
    }
    // Without this the test would pass on a folder that holds no descriptions.
    EXPECT_GT(checked, 0);
}

/// Closed: every edge is shared by exactly two triangles that run it in opposite directions.
/// Returns the enclosed volume, positive when the front faces point out (a consistently
/// inside-out surface would give the same volume negated).
double closed_volume(const engine::ModelPrimitive& p) {
    // Counts edges with their direction: triangle 0, 1, 2 adds 0-1, 1-2 and 2-0. On a closed
    // surface the neighbour across the first edge adds 1-0, so each key must occur once and its
    // reverse must exist.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t i = 0; i < p.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) ++edges[{p.indices[i + k], p.indices[i + (k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " is used twice the same way";
        EXPECT_TRUE(edges.contains({edge.second, edge.first})) << "the surface has a hole";
        // Stopping at the first fault keeps one bad mesh from printing a failure for each of its
        // edges, and the volume of zero also fails the caller's comparison.
        if (count != 1 || !edges.contains({edge.second, edge.first})) return 0.0;
    }
    double volume = 0.0;
    for (std::size_t i = 0; i < p.indices.size(); i += 3) {
        const engine::vec3 a = p.positions[p.indices[i]], b = p.positions[p.indices[i + 1]], c = p.positions[p.indices[i + 2]];
        // The signed volume of the tetrahedron from the origin to this triangle. For corners
        // (1,0,0), (0,1,0) and (0,0,1) the triple product is 1 and the share 1/6. Triangles facing
        // the origin count negative, so what lies outside the surface cancels out.
        volume += glm::dot(a, glm::cross(b - a, c - a)) / 6.0;
    }
    return volume;
}

TEST(ModelGenerator, CreatureIsAClosedSkinnedSurfaceWithItsClips) {
    const auto model = models::build_model(ModelDescription::from_json(small_creature(), "blob"));
    const engine::ModelPrimitive& p = model->meshes.at(0).primitives.at(0);
    // More than 300 indices means more than a hundred triangles, so an almost empty mesh stops the
    // test before its shape is judged.
    ASSERT_GT(p.indices.size(), 300u);
    // The body's ellipsoid alone holds 4/3 pi 0.4 0.3 0.6 = 0.30 m3.
    EXPECT_GT(closed_volume(p), 0.25);
    // Every vertex is carried by its bones in full; a foot goes with its leg.
    ASSERT_EQ(p.weights.size(), p.positions.size());
    // Finds the lowest vertex, which lies on a foot, while the loop checks the weights.
    std::size_t lowest = 0;
    for (std::size_t i = 0; i < p.positions.size(); ++i) {
        EXPECT_NEAR(p.weights[i].x + p.weights[i].y + p.weights[i].z + p.weights[i].w, 1.0f, 1e-4f);
        if (p.positions[i].y < p.positions[lowest].y) lowest = i;
    }
    const int foot_bone = p.joints[lowest].x;
    // Either leg will do, because the two mirrored feet are equally low and rounding may favour
    // one of them.
    EXPECT_TRUE(model->nodes[static_cast<std::size_t>(foot_bone)].name.starts_with("leg_")) << model->nodes[static_cast<std::size_t>(foot_bone)].name;
    EXPECT_GT(p.weights[lowest].x, 0.9f);
    // The small creature's description does not mention clips, so these six have to be made
    // without being asked for.
    for (const char* clip : {"Idle", "Walk", "Run", "Attack", "Hit", "Die"}) EXPECT_NE(model->find_clip(clip), nullptr) << clip;
}

float lowest_y(const engine::ModelPrimitive& p) {
    float low = 1e9f;
    for (const engine::vec3& v : p.positions) low = std::min(low, v.y);
    return low;
}

// Each lower level is the same creature meshed coarser: closed, fewer triangles, bent by the
// same skeleton, its legs still reaching the ground; linked to the body node as a stand-in,
// in the model and through its file.
TEST(ModelGenerator, LevelsOfDetailAreCoarserClosedSurfacesOnTheSameSkeleton) {
    const ModelDescription d = ModelDescription::from_json(small_creature(), "blob");
    // The description lists no levels, so 14 and 8 are what from_json works out by itself for a
    // creature of resolution 24. With the finest mesh they make the three levels expected below.
    ASSERT_EQ(d.lod_resolutions, (std::vector<int>{14, 8}));
    const auto model = models::build_model(d);
    ASSERT_EQ(model->lod_count(), 3);
    int body = -1;
    // The body is recognised by its list of coarser levels, since its index is not fixed by the
    // description.
    for (std::size_t n = 0; n < model->nodes.size(); ++n)
        if (!model->nodes[n].lods.empty()) body = static_cast<int>(n);
    ASSERT_GE(body, 0);
    const engine::ModelNode& base = model->nodes[static_cast<std::size_t>(body)];
    const engine::ModelPrimitive& finest = model->meshes.at(static_cast<std::size_t>(base.mesh)).primitives.at(0);
    // Moves along with the loop, so each level is measured against the one just before it and must
    // have less than half of its indices. It points into the model's own meshes, which outlive the
    // loop.
    const engine::ModelPrimitive* finer = &finest;
    for (int lod : base.lods) {
        const engine::ModelNode& stand_in = model->nodes.at(static_cast<std::size_t>(lod));
        // The link runs both ways: the body lists its levels, and each level points back to the
        // body.
        EXPECT_EQ(stand_in.lod_of, body);
        EXPECT_EQ(stand_in.skin, base.skin);
        const engine::ModelPrimitive& p = model->meshes.at(static_cast<std::size_t>(stand_in.mesh)).primitives.at(0);
        EXPECT_LT(p.indices.size(), finer->indices.size() / 2) << stand_in.name;
        EXPECT_GT(closed_volume(p), 0.25) << stand_in.name;
        ASSERT_EQ(p.joints.size(), p.positions.size()) << stand_in.name;
        // A coarse grid cannot place the sole exactly, so the feet may differ in height by up to
        // 0.12 from the finest mesh.
        EXPECT_NEAR(lowest_y(p), lowest_y(finest), 0.12f) << stand_in.name << "'s legs reach the ground";
        finer = &p;
    }
    // The file's reader puts parents first, so the nodes are compared by name.
    const std::vector<std::uint8_t> bytes = models::generate_glb(d);
    const auto read = engine::read_gltf_model(bytes.data(), bytes.size(), "blob.glb");
    ASSERT_EQ(read->nodes.size(), model->nodes.size());
    // Turns node indices into names, because the same node may have another index in the file than
    // in the model built in memory.
    auto names = [](const engine::Model& m, const std::vector<int>& nodes) {
        std::vector<std::string> out;
        for (int n : nodes) out.push_back(m.nodes[static_cast<std::size_t>(n)].name);
        return out;
    };
    for (const engine::ModelNode& node : read->nodes) {
        if (node.name != base.name) continue;
        EXPECT_EQ(names(*read, node.lods), names(*model, base.lods));
        for (int lod : node.lods) EXPECT_EQ(read->nodes[static_cast<std::size_t>(read->nodes[static_cast<std::size_t>(lod)].lod_of)].name, base.name);
    }
    EXPECT_EQ(read->lod_count(), 3);
}

TEST(ModelGenerator, BadDescriptionsNameTheField) {
    struct Case {
        std::function<void(Json&)> edit;
        std::string message;
    };
    // Each edit spoils one field of a fresh creature, and the message must give the path to it
    // with its index. For the levels 12 and 14 that is lods[1], as 14 is not below the 12 before
    // it.
    const Case cases[] = {
        {[](Json& j) { j["bones"][1]["parent"] = "tail"; }, "blob.bones[1].parent: \"tail\" is not an earlier bone"},
        {[](Json& j) { j["shapes"][0]["type"] = "torus"; }, "blob.shapes[0].type"},
        {[](Json& j) { j["shapes"][1]["radius"] = -1; }, "blob.shapes[1].radius"},
        {[](Json& j) { j["shapes"][2]["paint"] = "gold"; }, "blob.shapes[2].paint"},
        {[](Json& j) { j["resolution"] = 4000; }, "blob.resolution"},
        {[](Json& j) { j["bones"][1]["name"] = "leg"; }, "blob.bones[1].mirror"},
        {[](Json& j) { j["lods"] = {12, 14}; }, "blob.lods[1]: must be 4 or more and below the level before"},
        {[](Json& j) { j["lods"] = {"coarse"}; }, "blob.lods[0]: expected a whole number"},
        {[](Json& j) { j["lod_growth"] = 3; }, "blob.lod_growth: must be 0 to 1"},
    };
    for (const Case& c : cases) {
        Json j = small_creature();
        c.edit(j);
        try {
            (void)ModelDescription::from_json(j, "blob");
            // Reached only when the bad description was accepted. The failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
