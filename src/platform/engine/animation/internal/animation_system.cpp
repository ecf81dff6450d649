/*
 * Keeps two lists of registered playback components and advances them each frame, animators first,
 * then clip players. Components enter and leave through add and remove, even from inside an
 * advance; the animating_ flag then turns a removal into a hole, so the running loop keeps its
 * indices, and the holes are erased once both lists are done.
 */
#include "platform/engine/animation/internal/animation_system.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/animation/internal/animator.h"
#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/animation/internal/clip_player.h"
#include "platform/engine/core/internal/engine.h"

namespace engine {

template <class T>
void AnimationSystem::add_to(std::vector<T*>& list, T& item) {
    assert(std::find(list.begin(), list.end(), &item) == list.end() && "animation component added twice");
    list.push_back(&item);
}

template <class T>
void AnimationSystem::remove_from(std::vector<T*>& list, T& item) {
    const auto it = std::find(list.begin(), list.end(), &item);
    // An item that is not registered is ignored, so removing twice has no effect.
    if (it == list.end()) return;
    if (animating_) *it = nullptr;
    else list.erase(it);
}

template <class T>
void AnimationSystem::advance_all(std::vector<T*>& list, double delta) {
    // The count is taken up front and items are reached by index, because an advance may append to
    // this list: push_back can reallocate it, and the newcomers wait for the next frame.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i)
        // A component destroyed this frame stays registered until its on_disable at the
        // end of the frame; it must not animate meanwhile.
        if (T* item = list[i]; item && !item->is_destroyed()) item->advance(delta);
}

void AnimationSystem::add(Animator& animator) { add_to(animators_, animator); }
void AnimationSystem::remove(Animator& animator) { remove_from(animators_, animator); }
void AnimationSystem::add(ClipPlayer& player) { add_to(players_, player); }
void AnimationSystem::remove(ClipPlayer& player) { remove_from(players_, player); }

std::size_t AnimationSystem::animator_count() const {
    // Holes are null while animating, so they are left out of the count.
    return static_cast<std::size_t>(std::count_if(animators_.begin(), animators_.end(), [](auto* a) { return a; }));
}

std::size_t AnimationSystem::player_count() const {
    return static_cast<std::size_t>(std::count_if(players_.begin(), players_.end(), [](auto* p) { return p; }));
}

void AnimationSystem::animate(double delta) {
    animating_ = true;
    advance_all(animators_, delta);
    advance_all(players_, delta);
    animating_ = false;
    std::erase(animators_, nullptr);
    std::erase(players_, nullptr);
}

void register_animation_types() {
    type_registry().add<Animator>("Animator");
    type_registry().add<ClipPlayer>("Animation");
    AssetLibrary::register_kind(AnimatorController::kKind, "animators", &AnimatorController::load);
}

}  // namespace engine
