#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

/// Progress of an asynchronous scene load; a routine can wait on `done`.
struct SceneLoad {
    int build_index = -1;
    bool done = false;
    bool failed = false;
};

/// Builds a scene's objects into the engine. Throws (any std::exception) when the scene
/// cannot be built; everything it had built is then removed again.
using SceneBuilder = std::function<void(Engine&)>;

/// Scenes by build index and name, and the active scene.
///
/// Loading destroys every object not marked to survive, saves the store, builds the new
/// scene and runs its awake / on_enable hooks. A load asked for outside a frame happens at
/// once; inside a frame it happens at the end of that frame (objects never vanish under a
/// running hook). An asynchronous load completes at the end of the next frame.
class SceneManager {
public:
    explicit SceneManager(Engine& engine) : engine_(engine) {}

    void register_scene(int build_index, std::string name, SceneBuilder build);
    [[nodiscard]] bool has_scene(int build_index) const { return find(build_index) != nullptr; }
    [[nodiscard]] int build_index_of(std::string_view name) const;
    [[nodiscard]] std::size_t scene_count() const { return scenes_.size(); }

    /// Returns false (with a log error) when no such scene is registered or, for a load
    /// done at once, when building it failed.
    bool load(int build_index);
    bool load(std::string_view name);
    [[nodiscard]] std::shared_ptr<const SceneLoad> load_async(int build_index);

    /// -1 before the first load.
    [[nodiscard]] int active_index() const { return active_index_; }
    [[nodiscard]] const std::string& active_name() const { return active_name_; }
    /// Set when the last load failed to build; the application stops on it.
    [[nodiscard]] const std::string& last_error() const { return last_error_; }
    /// Called after every completed load with the new scene's build index.
    void on_loaded(std::function<void(int)> listener) { listeners_.push_back(std::move(listener)); }

    /// Engine only: completes loads that are due at the end of this frame.
    void complete_pending(std::uint64_t frame);

private:
    struct Scene {
        int build_index;
        std::string name;
        SceneBuilder build;
    };
    struct Pending {
        std::shared_ptr<SceneLoad> load;
        std::uint64_t not_before_frame;
    };
    [[nodiscard]] const Scene* find(int build_index) const;
    bool load_now(const Scene& scene);

    Engine& engine_;
    std::vector<Scene> scenes_;
    std::vector<Pending> pending_;
    std::vector<std::function<void(int)>> listeners_;
    int active_index_ = -1;
    std::string active_name_;
    std::string last_error_;
};

}  // namespace engine
