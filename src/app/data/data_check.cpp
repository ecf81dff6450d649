/*
 * Builds every scene, template and resource of a data folder in a private engine and loads its
 * assets, gathering all problems in one list. Types are registered first and the folder is
 * installed next, because the builders look up types in the registry and assets in the library
 * that install points at the folder. Each builder is finished but not committed, so invariants
 * run, no hooks do, and its objects go when it leaves scope.
 */
#include "app/data/data_check.h"

#include "app/data/game_data.h"
#include "app/data/scene_builder.h"
#include "app/data/scene_reader.h"
#include "app/data/game_types.h"

namespace app {

namespace {

void check_scenes(engine::Engine& engine, const GameData& data, std::vector<DataProblem>& problems) {
    for (const std::string& name : data.names_in("scenes")) {
        SceneReader reader(data.data_dir(), problems);
        // Install passes on the reader's findings only for scenes whose header is unusable, so
        // this second read reports the rest. Texts already in the list are not added twice.
        const SceneSpec scene = reader.read_scene_file(data.data_dir() + "/scenes/" + name + ".json");
        SceneBuilder builder(engine, problems);
        builder.create(scene.objects);
        builder.finish();
    }
}

void check_trees(engine::Engine& engine, const GameData& data, const std::string& folder,
                 std::vector<DataProblem>& problems) {
    for (const std::string& name : data.names_in(folder)) {
        SceneReader reader(data.data_dir(), problems);
        const ObjectSpec spec = folder == "templates" ? reader.read_template(name) : reader.read_resource(name);
        SceneBuilder builder(engine, problems);
        builder.create({spec});
        builder.finish();
    }
}

void check_assets(engine::Engine& engine, const GameData& data, std::vector<DataProblem>& problems) {
    auto& library = engine.service<engine::AssetLibrary>();
    for (const std::string& relative : data.names_in("assets")) {
        const auto slash = relative.find('/');
        // A file directly under assets/ has no folder to give its kind, so it is passed over.
        if (slash == std::string::npos) continue;
        const std::string folder = relative.substr(0, slash);
        // Only the first slash splits: "a/b/c" gives folder "a" and asset name "b/c".
        const std::string name = relative.substr(slash + 1);
        const std::string kind = engine::AssetLibrary::kind_of_folder(folder);
        const std::string file = data.data_dir() + "/assets/" + relative + ".json";
        if (kind.empty()) {
            problems.push_back({DataPlace::in_file(file), "no asset kind is kept in assets/" + folder});
            continue;
        }
        // The asset is fetched only for the exceptions a bad one raises; catching them here lets
        // the remaining files be checked.
        try {
            (void)library.get(kind, name);
        } catch (const std::exception& e) {
            problems.push_back({DataPlace::in_file(file), e.what()});
        }
    }
}

}  // namespace

std::vector<DataProblem> check_data(const std::string& data_dir) {
    register_all_types();
    engine::Engine engine;  // store in memory: a check writes nothing
    const GameData data(data_dir);
    std::vector<DataProblem> problems = data.install(engine);
    check_scenes(engine, data, problems);
    check_trees(engine, data, "templates", problems);
    check_trees(engine, data, "resources", problems);
    check_assets(engine, data, problems);
    return problems;
}

}  // namespace app
