#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data/data_error.h"

namespace app {

using Json = nlohmann::json;

struct ComponentSpec {
    std::string type;
    Json fields = Json::object();
    /// File the component (or its last override) was written in.
    std::string file;
};

/// One object as the data describes it, templates already expanded.
struct ObjectSpec {
    // Each member starts empty, so a spec made with designated initialisers names only what it has.
    std::string name{};
    Json tag{}, layer{}, active{}, position{}, rotation{}, scale{};  // null when not given
    std::vector<ComponentSpec> components{};
    std::vector<ObjectSpec> children{};
    std::string file{};
    /// Path of the template instance this node belongs to, relative to the scene root, for
    /// "@./..." references; empty outside templates.
    std::string template_root{};
};

struct SceneSpec {
    std::string name;
    int build_index = -1;
    std::string file;
    std::vector<ObjectSpec> objects;
};

/// Reads scene, template and resource files of a data folder into specs, expanding
/// templates with their overrides. Problems are collected, not thrown, so a check can
/// report all of them.
class SceneReader {
public:
    SceneReader(std::string data_dir, std::vector<DataProblem>& problems)
        : data_dir_(std::move(data_dir)), problems_(problems) {}

    /// A scene file (`{"name", "build_index", "objects"}`).
    [[nodiscard]] SceneSpec read_scene_file(const std::string& path);
    /// A scene from text, named as `label` in messages (fuzzing, tests).
    [[nodiscard]] SceneSpec read_scene_text(const std::string& text, const std::string& label);
    /// A template (`data/templates/<name>.json`) or resource (`data/resources/<name>.json`)
    /// as one object tree.
    [[nodiscard]] ObjectSpec read_template(const std::string& name);
    [[nodiscard]] ObjectSpec read_resource(const std::string& name);

    [[nodiscard]] const std::string& data_dir() const { return data_dir_; }

private:
    /// Parses a file; problems and nullopt-like null Json on failure.
    Json parse_file(const std::string& path);
    Json parse_text(const std::string& text, const std::string& label);
    /// `forced_name` replaces the data's name (a template root renamed by its instance).
    ObjectSpec read_object(const Json& j, const std::string& file, const std::string& parent_path,
                           const std::string& template_root, const std::string* forced_name = nullptr);
    ObjectSpec expand_template(const Json& instance, const std::string& file, const std::string& parent_path,
                               const std::string& template_root);
    ObjectSpec read_tree_file(const std::string& folder, const std::string& name);
    void apply_override(ObjectSpec& target, const Json& patch, const std::string& file, const std::string& path);
    void merge_components(ObjectSpec& target, const Json& list, const std::string& file, const std::string& path);
    ComponentSpec read_component(const Json& j, const std::string& file, const std::string& path);
    void check_sibling_names(const std::vector<ObjectSpec>& siblings, const std::string& parent_path);
    void problem(const std::string& file, const std::string& object, const std::string& message,
                 const std::string& component = {}, const std::string& field = {}, int line = 0);

    std::string data_dir_;
    std::vector<DataProblem>& problems_;
    /// Templates being expanded, innermost last, to catch cycles.
    std::vector<std::string> template_stack_;
    std::map<std::string, Json> parsed_;
};

}  // namespace app
