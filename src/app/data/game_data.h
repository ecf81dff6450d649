#pragma once

#include <string>
#include <vector>

#include "app/data/data_error.h"
#include "app/data/scene_reader.h"
#include "platform/engine.h"

namespace app {

/// The data folder of the game: scenes, templates, resources and assets as JSON.
class GameData {
public:
    explicit GameData(std::string data_dir) : data_dir_(std::move(data_dir)) {}

    /// Points the engine's asset library and resources at this folder and registers every
    /// scene file under `scenes/` by its build index. Problems reading the scene headers
    /// are returned (the scenes concerned are not registered).
    std::vector<DataProblem> install(engine::Engine& engine) const;

    /// Builds a scene file into the engine; throws DataError and leaves nothing behind when
    /// the data is bad.
    void build_scene(engine::Engine& engine, const std::string& file) const;
    /// Builds `<folder>/<name>.json` (templates or resources) as a live tree at a world pose.
    engine::GameObject& instantiate(engine::Engine& engine, const std::string& folder, const std::string& name,
                                    engine::Transform* parent, const engine::Resources::Pose& pose) const;

    [[nodiscard]] const std::string& data_dir() const { return data_dir_; }
    /// Every `*.json` below `<data>/<folder>`, sorted, as names relative to it without ".json".
    [[nodiscard]] std::vector<std::string> names_in(const std::string& folder) const;

private:
    std::string data_dir_;
};

}  // namespace app
