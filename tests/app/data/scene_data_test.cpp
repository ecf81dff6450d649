/*
 * Builds small data folders in a temporary directory and checks what the game's data code makes of
 * them: scenes, templates, assets, resources and the check of a whole folder. The fixture
 * registers a component and an asset kind of its own, writes one roar and one raptor template, and
 * installs the folder into a test engine. Tests then write further JSON and mostly load it through
 * build(), which hands back an error as text. Results are read from the live objects or from a
 * JSON dump of them. The count of woken beasts is static, so the fixture sets it back to zero for
 * each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/core/json.h"
#include "app/data/data_check.h"
#include "app/data/game_data.h"
#include "app/data/object_dump.h"
#include "support/test_world.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Json;

enum class Diet { Meat, Plants };

}  // namespace

template <>
struct engine::EnumNames<Diet> {
    // The names stand in the order of the enumerators, so Diet::Plants, value 1, is read and
    // dumped as "Plants". A new enumerator needs its name at the same position and a larger array.
    static constexpr std::array<std::string_view, 2> names{"Meat", "Plants"};
};

namespace {

/// A small asset kind for the tests.
class Roar : public engine::Asset {
public:
    // The same word is used in the register_kind call and before the colon in references such as
    // "roar:big", so the three have to change together.
    static constexpr const char* kKind = "roar";
    float loudness = 0.0f;
};

class Beast : public engine::Behaviour {
public:
    // The fields cover the kinds of value a scene file can set: numbers, an enum, a list,
    // references to an object, a component and a transform, and a shared asset. The defaults
    // matter too: the round trip leaves speed out and expects 3.5.
    int hit_points = 100;
    float speed = 3.5f;
    Diet diet = Diet::Meat;
    std::vector<int> per_level;
    Ref<GameObject> head;
    Ref<Beast> buddy;
    engine::Ref<engine::Transform> eyes;
    std::shared_ptr<Roar> roar;
    // Counts awake() calls over all instances, which lets a test see that objects loaded inactive,
    // or dropped by a failed load, did not wake.
    static inline int woken = 0;

    static void describe(engine::TypeBuilder<Beast>& t) {
        t.base<engine::Behaviour>();
        t.field("hit_points", &Beast::hit_points).field("speed", &Beast::speed).field("diet", &Beast::diet);
        t.field("per_level", &Beast::per_level).field("head", &Beast::head).field("buddy", &Beast::buddy);
        t.field("eyes", &Beast::eyes).field("roar", &Beast::roar);
        // An empty list means the object is sound. Two levels pass in the round trip, while the
        // four in the bad-data table give the message.
        t.invariant([](const Beast& b) {
            std::vector<std::string> errors;
            if (b.per_level.size() > 3) errors.push_back("per_level has more entries than there are levels (3)");
            return errors;
        });
    }
    void awake() override { ++woken; }
};

class SceneDataTest : public ::testing::Test {
protected:
    // Members are initialised before this body, so install has already run on a still empty folder
    // when the types are registered and the first files written. The tests therefore rely on
    // templates and assets being looked up when a scene is built, not collected at install.
    SceneDataTest() {
        engine::type_registry().add<Beast>("Beast");
        // A missing or non-numeric loudness throws instead of falling back to zero. The folder
        // check depends on that: quiet.json, with the string "none", has to turn up among its
        // problems.
        engine::AssetLibrary::register_kind("roar", "roars", [](const engine::AssetLibrary::Source& s) {
            auto r = std::make_shared<Roar>();
            if (!s.data.contains("loudness") || !s.data["loudness"].is_number())
                throw engine::FieldError("\"loudness\" must be a number");
            r->loudness = s.data["loudness"];
            return r;
        });
        Beast::woken = 0;
        write("assets/roars/big.json", R"({"loudness": 0.9})");
        // Root and Head both carry a Beast, with 60 and 5 hit points and layers 13 and 22, so a
        // test can tell which of them a value came from. Paths that begin with "@./" start at the
        // template's own root, and ":Beast" picks a component instead of the object.
        write("templates/dinosaurs/raptor.json", R"({
            "name": "Raptor", "tag": "Enemy", "layer": 13,
            "components": [{"type": "Beast", "fields": {"hit_points": 60, "head": "@./Head", "eyes": "@./Head/Eyes",
                                                         "buddy": "@./Head:Beast"}}],
            "children": [{"name": "Head", "layer": 22,
                          "components": [{"type": "Beast", "fields": {"hit_points": 5}}],
                          "children": [{"name": "Eyes"}]}]})");
    }

    void write(const std::string& relative, const std::string& text) {
        const auto path = dir.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is on file
        // before anything reads it. An earlier file of the same name is replaced.
        std::ofstream(path) << text;
    }
    std::string scene_file(const std::string& name) { return dir.file("scenes/" + name + ".json"); }

    /// Writes a one-object scene and builds it; returns the error text, empty on success.
    std::string build(const std::string& objects) {
        // The objects are pasted in as raw text, so a case may hand over malformed JSON. The text
        // before them stays on the first line, which is why a fault after one line break is
        // reported at s.json:2.
        write("scenes/s.json", R"({"name": "s", "build_index": 5, "objects": )" + objects + "}");
        // Only a DataError becomes text. Anything else thrown leaves build() and fails the test,
        // so the data code has to report bad input in this one type.
        try {
            data.build_scene(world.engine(), scene_file("s"));
        } catch (const app::DataError& e) {
            return e.what();
        }
        return {};
    }

    // The order of these members counts: data needs the folder's path, e needs the world, and the
    // install at the end needs both.
    test::TempDir dir;
    app::GameData data{dir.path().string()};
    test::TestWorld world;
    engine::Engine& e = world.engine();
    const std::vector<app::DataProblem> install_problems = data.install(e);
};

TEST_F(SceneDataTest, ASceneRoundTripsThroughLoadAndDump) {
    // Level is inactive and Dino below it is not, so the scene also shows how loading treats an
    // object that is switched off only through its parent.
    ASSERT_EQ(build(R"([{"name": "Level", "active": false, "position": [1, 2, 3], "rotation": [0, 90, 0],
                          "children": [{"name": "Dino", "scale": [2, 2, 2], "components": [{"type": "Beast",
                            "fields": {"hit_points": 80, "diet": "Plants", "per_level": [1, 2], "roar": "roar:big",
                                       "head": "@Level/Dino/Head", "enabled": false}}],
                            "children": [{"name": "Head"}]}]}])"),
              "");
    GameObject* dino = e.find("Level/Dino");
    ASSERT_NE(dino, nullptr);
    const Json dump = app::dump_object(*dino);
    EXPECT_EQ(dump["path"], "Level/Dino");
    EXPECT_EQ(dump["active_in_hierarchy"], false);
    EXPECT_EQ(dump["scale"], Json::array({2.0, 2.0, 2.0}));
    const Json& fields = dump["components"][0]["fields"];
    EXPECT_EQ(dump["components"][0]["type"], "Beast");
    EXPECT_EQ(fields["hit_points"], 80);
    // 3.5 has an exact float value, so it can be compared with == after the trip through JSON,
    // unlike the 0.9 of the roar below.
    EXPECT_EQ(fields["speed"], 3.5) << "a field not given keeps its default";
    EXPECT_EQ(fields["diet"], "Plants");
    EXPECT_EQ(fields["per_level"], Json::array({1, 2}));
    EXPECT_EQ(fields["roar"], "roar:big");
    EXPECT_EQ(fields["head"], "@Level/Dino/Head") << "a reference to an inactive object resolves";
    // Beast does not describe this field itself; it comes with the base Behaviour named in
    // describe().
    EXPECT_EQ(fields["enabled"], false);
    EXPECT_NEAR(dino->get_component<Beast>()->roar->loudness, 0.9f, 1e-6f);
    EXPECT_EQ(Beast::woken, 0) << "inactive objects do not wake";
    // Dino becomes active in the hierarchy at this point, and the awake() held back at load runs,
    // once.
    dino->parent_object()->set_active(true);
    EXPECT_EQ(Beast::woken, 1);
}

TEST_F(SceneDataTest, TemplatesTakeOverridesOfTheirOwnAndTheirChildrensFields) {
    // The second instance takes no overrides and shows that those of Alpha stay with Alpha: its
    // Head keeps the template's 5 hit points while Alpha's Head has 7.
    ASSERT_EQ(build(R"([{"template": "dinosaurs/raptor", "name": "Alpha", "position": [5, 0, 0],
                          "components": [{"type": "Beast", "fields": {"speed": 9}}],
                          "override": {"Head": {"components": [{"type": "Beast", "fields": {"hit_points": 7}}]}}},
                         {"template": "dinosaurs/raptor"}])"),
              "");
    GameObject* alpha = e.find("Alpha");
    ASSERT_NE(alpha, nullptr);
    auto* beast = alpha->get_component<Beast>();
    EXPECT_EQ(alpha->tag(), "Enemy");
    EXPECT_EQ(beast->hit_points, 60) << "from the template";
    EXPECT_EQ(beast->speed, 9.0f) << "overridden by the instance";
    EXPECT_EQ(alpha->transform().position(), engine::vec3(5, 0, 0));
    EXPECT_EQ(e.find("Alpha/Head")->get_component<Beast>()->hit_points, 7);
    EXPECT_EQ(beast->head, e.find("Alpha/Head")) << "template-relative references stay inside the instance";
    EXPECT_EQ(beast->eyes, &e.find("Alpha/Head/Eyes")->transform());
    EXPECT_EQ(beast->buddy, e.find("Alpha/Head")->get_component<Beast>());
    ASSERT_NE(e.find("Raptor"), nullptr);
    EXPECT_EQ(e.find("Raptor/Head")->get_component<Beast>()->hit_points, 5);
    EXPECT_EQ(e.find("Raptor")->get_component<Beast>()->head, e.find("Raptor/Head"));

    // A copy of a loaded template keeps its internal references inside the copy.
    GameObject& copy = e.instantiate(*alpha);
    auto* copied = copy.get_component<Beast>();
    // Head is searched for below the copy's own transform, so the expected object cannot be the
    // Head of Alpha, which is what a reference copied unchanged would point to.
    EXPECT_EQ(copied->head, &copy.transform().find("Head")->game_object());
    EXPECT_EQ(copied->buddy, copy.transform().find("Head")->game_object().get_component<Beast>());
}

TEST_F(SceneDataTest, AnInstanceMayTakeOnePartOfATemplateWithItsOwnReferences) {
    // What follows the # is a path below the template's root. The second instance gives no name
    // and so is called Eyes, after the part it takes.
    ASSERT_EQ(build(R"([{"template": "dinosaurs/raptor#Head", "name": "Trophy", "position": [0, 1, 0]},
                         {"template": "dinosaurs/raptor#Head/Eyes"}])"),
              "");
    GameObject* trophy = e.find("Trophy");
    ASSERT_NE(trophy, nullptr);
    EXPECT_EQ(trophy->layer(), 22) << "the part's own settings";
    EXPECT_EQ(trophy->get_component<Beast>()->hit_points, 5);
    EXPECT_NE(e.find("Trophy/Eyes"), nullptr) << "with its children";
    EXPECT_EQ(trophy->transform().position(), engine::vec3(0, 1, 0));
    EXPECT_EQ(e.find("Raptor"), nullptr) << "and nothing else of the template";
    EXPECT_NE(e.find("Eyes"), nullptr) << "a part deeper down";

    const std::string missing = build(R"([{"template": "dinosaurs/raptor#Tail"}])");
    EXPECT_NE(missing.find("template \"dinosaurs/raptor\" has no part \"Tail\""), std::string::npos) << missing;
}

TEST_F(SceneDataTest, EveryKindOfBadDataNamesItsPlaceAndLeavesNothingBehind) {
    // Each of these templates is well formed by itself. The loop shows only when one is expanded
    // through the other, and the error must name both files.
    write("templates/loop_a.json", R"({"name": "A", "children": [{"template": "loop_b"}]})");
    write("templates/loop_b.json", R"({"name": "B", "children": [{"template": "loop_a"}]})");
    struct Case {
        const char* what;
        std::string objects;
        std::vector<std::string> expected;  // each must appear in the message
    };
    // Each row breaks one thing and lists the pieces its message must hold, such as the path "x/y"
    // for a nested object. The row with a list for a name makes sure that a bad name does not hide
    // the real fault, the missing template.
    const std::vector<Case> cases = {
        {"malformed JSON", "[{\"name\": \"x\",\n \"layer\": }]", {"s.json:2", "malformed JSON"}},
        {"number out of range", R"([{"name": "x", "layer": 1e999}])", {"s.json", "unreadable JSON"}},
        {"unknown component type", R"([{"name": "x", "components": [{"type": "Dragon"}]}])",
         {"s.json", "object \"x\"", "component Dragon", "unknown component type Dragon"}},
        {"unknown field", R"([{"name": "x", "components": [{"type": "Beast", "fields": {"wings": 2}}]}])",
         {"object \"x\"", "component Beast", "field \"wings\"", "unknown field"}},
        {"wrong type", R"([{"name": "x", "children": [{"name": "y", "components": [{"type": "Beast",
            "fields": {"hit_points": "lots"}}]}]}])",
         {"object \"x/y\"", "field \"hit_points\"", "expected an integer"}},
        {"enum out of range", R"([{"name": "x", "components": [{"type": "Beast", "fields": {"diet": 7}}]}])",
         {"field \"diet\"", "out of range"}},
        {"dangling reference", R"([{"name": "x", "components": [{"type": "Beast", "fields": {"head": "@x/Nope"}}]}])",
         {"field \"head\"", "dangling reference", "x/Nope"}},
        {"two siblings with one name", R"([{"name": "x", "children": [{"name": "y"}, {"name": "y"}]}])",
         {"object \"x/y\"", "two siblings are named \"y\""}},
        {"missing template", R"([{"template": "dinosaurs/dragon"}])", {"missing template \"dinosaurs/dragon\""}},
        {"cyclic template", R"([{"template": "loop_a"}])", {"template cycle", "loop_a.json", "loop_b.json"}},
        {"template instance named by a list", R"([{"template": "dinosaurs/dragon", "name": [1]}])",
         {"missing template \"dinosaurs/dragon\""}},
        {"missing asset", R"([{"name": "x", "components": [{"type": "Beast", "fields": {"roar": "roar:tiny"}}]}])",
         {"field \"roar\"", "missing asset \"roar:tiny\""}},
        {"bad layer", R"([{"name": "x", "layer": 40}])", {"field \"layer\"", "outside 0..31"}},
        {"invariant", R"([{"name": "x", "components": [{"type": "Beast", "fields": {"per_level": [1, 2, 3, 4]}}]}])",
         {"component Beast", "more entries than there are levels"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = build(c.objects);
        for (const std::string& part : c.expected) EXPECT_NE(message.find(part), std::string::npos) << message;
        EXPECT_TRUE(e.root_objects().empty()) << "nothing half-built stays";
        // A frame is stepped after the failure so that anything left waiting to wake would do so
        // and show in the count after the loop.
        world.frames(1);
    }
    EXPECT_EQ(Beast::woken, 0);
}

TEST_F(SceneDataTest, ScenesAreRegisteredByBuildIndexAndALoadFailureIsReported) {
    write("scenes/menu.json", R"({"name": "menu", "build_index": 1, "objects": [{"name": "Menu"}]})");
    write("scenes/broken.json", R"({"name": "broken", "build_index": 3, "objects": [{"name": "x", "layer": "top"}]})");
    // A second engine is used because the fixture's own install ran before these scene files were
    // written.
    engine::Engine fresh;
    // Install reports nothing although a layer in broken.json is a string: the objects of a scene
    // are judged when it is loaded, and load(3) then returns false and leaves the reason in
    // last_error().
    EXPECT_TRUE(data.install(fresh).empty());
    ASSERT_TRUE(fresh.scenes().load(1));
    EXPECT_NE(fresh.find("Menu"), nullptr);
    EXPECT_FALSE(fresh.scenes().load(3));
    EXPECT_NE(fresh.scenes().last_error().find("broken.json: object \"x\", field \"layer\""), std::string::npos)
        << fresh.scenes().last_error();
}

TEST_F(SceneDataTest, ResourcesAreMadeByNameAtAPose) {
    write("resources/popUpText.json", R"({"name": "popUpText", "components": [{"type": "Beast"}],
                                          "children": [{"name": "Label"}]})");
    // The quaternion is given with w first, so 1, 0, 0, 0 means no rotation.
    GameObject* pop = e.service<engine::Resources>().instantiate("popUpText", {{1, 2, 3}, engine::quat(1, 0, 0, 0)});
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->transform().position(), engine::vec3(1, 2, 3));
    EXPECT_EQ(Beast::woken, 1);
    // An unknown name gives null and a log line, not an exception.
    EXPECT_EQ(e.service<engine::Resources>().instantiate("nothing", {}), nullptr);
    EXPECT_TRUE(world.log().contains("RESOURCES: "));
    EXPECT_EQ(e.service<engine::Resources>().instantiate("../scenes/s", {}), nullptr);
}

TEST_F(SceneDataTest, TheCheckReportsEveryProblemOfTheFolder) {
    // Two fields of one component are wrong, and both must be reported: the check goes on after
    // the first problem.
    write("scenes/a.json", R"({"name": "a", "build_index": 0, "objects": [{"name": "x", "components": [{"type": "Beast",
                                "fields": {"hit_points": "many", "speed": "fast"}}]}]})");
    write("scenes/b.json", R"({"name": "b", "build_index": 0, "objects": []})");
    write("templates/broken.json", R"({"name": "t", "components": [{"type": "Nope"}]})");
    write("assets/roars/quiet.json", R"({"loudness": "none"})");
    const auto problems = app::check_data(dir.path().string());
    std::string all;
    // The texts are joined into one string because the tests below ask whether a problem is
    // reported, not in which order.
    for (const auto& p : problems) all += p.text() + "\n";
    EXPECT_NE(all.find("field \"hit_points\""), std::string::npos) << all;
    EXPECT_NE(all.find("field \"speed\""), std::string::npos) << all;
    EXPECT_NE(all.find("build index 0 is used by another scene"), std::string::npos) << all;
    EXPECT_NE(all.find("unknown component type Nope"), std::string::npos) << all;
    EXPECT_NE(all.find("quiet.json"), std::string::npos) << all;
    // No scene uses the raptor, so its "@./" references have to be resolved within the template
    // itself for it to stay out of the report.
    EXPECT_EQ(all.find("raptor"), std::string::npos) << "a sound template, relative references and all: " << all;
}

}  // namespace
