#pragma once

#include <string>
#include <vector>

#include "app/data/data_error.h"
#include "app/data/scene_reader.h"
#include "platform/engine.h"

namespace app {

/// Turns specs into objects inside one silent build: objects and components first, then
/// plain fields, then references (so they reach every object of the scene, inactive ones
/// included), then the types' invariants. Problems are collected; `commit` refuses to run
/// hooks when there are any, and dropping the builder removes everything it made.
class SceneBuilder {
public:
    SceneBuilder(engine::Engine& engine, std::vector<DataProblem>& problems);

    /// Creates the objects under `parent` (scene roots when null); returns the roots made.
    std::vector<engine::GameObject*> create(const std::vector<ObjectSpec>& specs, engine::Transform* parent = nullptr);
    /// Sets reference fields and runs invariants; call once after every create.
    void finish();
    /// Runs awake / on_enable. Throws DataError when problems were found.
    void commit();

private:
    struct PendingReference {
        engine::Component* component;
        const engine::FieldInfo* field;
        Json value;
        DataPlace place;
        std::string template_root;
    };
    class Resolver;

    engine::GameObject& create_object(const ObjectSpec& spec, engine::Transform* parent);
    void add_component(engine::GameObject& object, const ComponentSpec& spec, const ObjectSpec& owner);
    void set_transform(engine::GameObject& object, const ObjectSpec& spec);
    void run_invariants();
    void problem(DataPlace place, std::string message) { problems_.push_back({std::move(place), std::move(message)}); }

    engine::Engine& engine_;
    std::vector<DataProblem>& problems_;
    engine::ObjectBuild build_;
    /// Objects made by create(): scene roots, or the roots of an instantiated tree, which
    /// references name first.
    std::vector<engine::GameObject*> tops_;
    std::vector<PendingReference> references_;
    std::vector<std::pair<engine::Component*, std::string>> created_;  // component and its file
};

}  // namespace app
