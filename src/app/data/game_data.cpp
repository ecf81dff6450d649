/*
 * Connects a data folder to an engine: it lists the JSON files, registers the scenes and builds
 * scenes or single trees on demand. Install reads each scene once for its name and build index;
 * the registered loader reads the file again when the scene is loaded. Both build paths go through
 * SceneReader, then SceneBuilder's create, finish and commit, and commit throws when either of
 * them recorded a problem.
 */
#include "app/data/game_data.h"

#include <algorithm>
#include <filesystem>

#include "app/data/scene_builder.h"

namespace app {

namespace fs = std::filesystem;

std::vector<std::string> GameData::names_in(const std::string& folder) const {
    std::vector<std::string> names;
    const fs::path root = fs::path(data_dir_) / folder;
    std::error_code ec;
    // A missing folder gives an empty list instead of an exception, so optional folders need no
    // test by the caller.
    if (!fs::is_directory(root, ec)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        // Below "templates", the file "dinosaurs/trex.json" becomes "dinosaurs/trex"; the generic
        // form keeps forward slashes on every platform.
        fs::path relative = fs::relative(entry.path(), root);
        relative.replace_extension();
        names.push_back(relative.generic_string());
    }
    // Directory order is unspecified. Sorting makes reports repeatable and decides which of two
    // scenes with the same build index gets registered.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<DataProblem> GameData::install(engine::Engine& engine) const {
    engine.service<engine::AssetLibrary>().set_data_dir(data_dir_);
    // The maker keeps its own copy: the engine may outlive this object.
    engine.service<engine::Resources>().set_tree_maker(
        [data = *this](engine::Engine& e, const std::string& name, engine::Transform* parent,
                       const engine::Resources::Pose& pose) -> engine::GameObject& {
            return data.instantiate(e, "resources", name, parent, pose);
        });
    std::vector<DataProblem> problems;
    std::error_code ec;
    // At most one of these is reported. In each case the list of scene names is empty, so the loop
    // below registers nothing.
    if (!fs::exists(data_dir_, ec))
        problems.push_back({DataPlace::in_file(data_dir_), "the data folder does not exist"});
    else if (!fs::is_directory(data_dir_, ec))
        problems.push_back({DataPlace::in_file(data_dir_), "the data folder is not a folder"});
    else if (!fs::is_directory(fs::path(data_dir_) / "scenes", ec))
        problems.push_back({DataPlace::in_file(data_dir_), "the data folder has no scenes/ folder"});
    else if (names_in("scenes").empty())
        problems.push_back({DataPlace::in_file(data_dir_ + "/scenes"), "no scene file (*.json) in the folder"});
    for (const std::string& name : names_in("scenes")) {
        const std::string file = data_dir_ + "/scenes/" + name + ".json";
        // A separate list, because problems in the body of a scene with a usable header do not
        // stop its registration; they surface as a DataError when it is loaded.
        std::vector<DataProblem> found;
        SceneReader reader(data_dir_, found);
        const SceneSpec header = reader.read_scene_file(file);
        if (header.build_index < 0 || header.name.empty()) {
            problems.insert(problems.end(), found.begin(), found.end());
            continue;
        }
        if (engine.scenes().has_scene(header.build_index)) {
            problems.push_back({DataPlace{file, 0, {}, {}, "build_index"},
                                "build index " + std::to_string(header.build_index) + " is used by another scene"});
            continue;
        }
        // Read again at each load, so the data in use is what is on disk then.
        engine.scenes().register_scene(header.build_index, header.name,
                                       [data = *this, file](engine::Engine& e) { data.build_scene(e, file); });
    }
    return problems;
}

void GameData::build_scene(engine::Engine& engine, const std::string& file) const {
    std::vector<DataProblem> problems;
    SceneReader reader(data_dir_, problems);
    const SceneSpec scene = reader.read_scene_file(file);
    SceneBuilder builder(engine, problems);
    builder.create(scene.objects);
    builder.finish();
    builder.commit();
}

engine::GameObject& GameData::instantiate(engine::Engine& engine, const std::string& folder, const std::string& name,
                                          engine::Transform* parent, const engine::Resources::Pose& pose) const {
    std::vector<DataProblem> problems;
    // The name becomes part of a path, so it is checked before any file is opened. The test
    // refuses ".." anywhere, even in "a..b".
    if (name.empty() || name.find("..") != std::string::npos || name.front() == '/')
        throw DataError({{DataPlace::in_file(folder), "\"" + name + "\" must name a file inside " + folder + "/"}});
    SceneReader reader(data_dir_, problems);
    const ObjectSpec spec = folder == "templates" ? reader.read_template(name) : reader.read_resource(name);
    SceneBuilder builder(engine, problems);
    engine::GameObject& root = *builder.create({spec}, parent).front();
    // The pose replaces the position and rotation read from the file. It is set before commit, so
    // the hooks run with the root already in place.
    root.transform().set_position(pose.position);
    root.transform().set_rotation(pose.rotation);
    builder.finish();
    builder.commit();
    return root;
}

}  // namespace app
