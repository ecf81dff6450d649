/*
 * Looks scenes up in a registered list and swaps the active one. A request whose scene is found
 * either goes straight to load_now or waits in pending_ until complete_pending reaches its frame.
 * Both ways end in load_now, so its order of steps holds for every load.
 */
#include "platform/engine/core/internal/scene_manager.h"

#include <algorithm>
#include <exception>

#include "platform/engine/core/internal/engine.h"

namespace engine {

void SceneManager::register_scene(int build_index, std::string name, SceneBuilder build) {
    // A build index stays unique: registering it again replaces the old entry. Names are not
    // checked, and build_index_of returns the first match in the list.
    std::erase_if(scenes_, [build_index](const Scene& s) { return s.build_index == build_index; });
    scenes_.push_back(Scene{build_index, std::move(name), std::move(build)});
}

int SceneManager::build_index_of(std::string_view name) const {
    for (const Scene& s : scenes_)
        if (s.name == name) return s.build_index;
    return -1;
}

const SceneManager::Scene* SceneManager::find(int build_index) const {
    for (const Scene& s : scenes_)
        if (s.build_index == build_index) return &s;
    return nullptr;
}

bool SceneManager::load(int build_index) {
    const Scene* scene = find(build_index);
    if (!scene) {
        engine_.log().error("SCENE: no scene with build index " + std::to_string(build_index));
        return false;
    }
    // Inside a frame the load is only queued, due at the next complete_pending. True then means
    // accepted; a build failure shows up later in last_error.
    if (!engine_.in_frame()) return load_now(*scene);
    auto load = std::make_shared<SceneLoad>();
    load->build_index = build_index;
    pending_.push_back(Pending{std::move(load), 0});
    return true;
}

bool SceneManager::load(std::string_view name) {
    const int index = build_index_of(name);
    if (index < 0) {
        engine_.log().error("SCENE: no scene named \"" + std::string(name) + "\"");
        return false;
    }
    return load(index);
}

std::shared_ptr<const SceneLoad> SceneManager::load_async(int build_index) {
    auto load = std::make_shared<SceneLoad>();
    load->build_index = build_index;
    if (!find(build_index)) {
        engine_.log().error("SCENE: no scene with build index " + std::to_string(build_index));
        load->done = load->failed = true;
        return load;
    }
    // Completes at the end of the frame after the one asking (outside a frame: the next).
    const std::uint64_t frame = engine_.time().frame_count();
    // Asked in frame 7, it is passed over by complete_pending(7) and taken by complete_pending(8).
    pending_.push_back(Pending{load, frame + 1});
    return load;
}

void SceneManager::complete_pending(std::uint64_t frame) {
    while (true) {
        // The search restarts each turn, and the entry is copied and erased before loading,
        // because builders and listeners may queue more loads and invalidate iterators into
        // pending_.
        auto it = std::find_if(pending_.begin(), pending_.end(),
                               [frame](const Pending& p) { return p.not_before_frame <= frame; });
        if (it == pending_.end()) return;
        const Pending due = *it;
        pending_.erase(it);
        const Scene* scene = find(due.load->build_index);
        const bool ok = scene && load_now(*scene);
        due.load->done = true;
        due.load->failed = !ok;
    }
}

bool SceneManager::load_now(const Scene& scene) {
    engine_.prefs().save();
    engine_.destroy_all_for_scene_load();
    // Set before the build so that builder code sees the new scene as active. A failed build
    // leaves the failed scene's index and name here.
    active_index_ = scene.build_index;
    active_name_ = scene.name;
    last_error_.clear();
    try {
        scene.build(engine_);
    } catch (const std::exception& e) {
        last_error_ = e.what();
        engine_.log().error("SCENE: cannot load \"" + scene.name + "\": " + last_error_);
        return false;
    }
    engine_.time().mark_scene_loaded();
    engine_.log().info("SCENE: loaded \"" + scene.name + "\" (build index " + std::to_string(scene.build_index) + ")");
    engine_.notify_scene_loaded(scene.build_index);
    for (const auto& listener : listeners_) listener(scene.build_index);
    return true;
}

}  // namespace engine
