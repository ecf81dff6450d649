#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"

namespace engine {

class Animator;
class ClipPlayer;
class Engine;

/// Advances every enabled animator and clip player once a frame, in frame phase 6, by the
/// frame's scaled delta, in the order they were enabled. Components add themselves in
/// on_enable and remove themselves in on_disable; either may happen while animating (an
/// animation event can switch objects off or on): removed ones are skipped at once, added
/// ones start advancing next frame.
class AnimationSystem : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Animation;
    explicit AnimationSystem(Engine& /*engine*/) {}

    void add(Animator& animator);
    void remove(Animator& animator);
    void add(ClipPlayer& player);
    void remove(ClipPlayer& player);
    [[nodiscard]] std::size_t animator_count() const;
    [[nodiscard]] std::size_t player_count() const;

    void animate(double delta) override;

private:
    template <class T>
    static void add_to(std::vector<T*>& list, T& item);
    template <class T>
    void remove_from(std::vector<T*>& list, T& item);
    template <class T>
    void advance_all(std::vector<T*>& list, double delta);

    std::vector<Animator*> animators_;
    std::vector<ClipPlayer*> players_;
    /// While animating, removal leaves a hole so indices stay valid; holes go afterwards.
    bool animating_ = false;
};

/// Registers Animator, the clip player ("Animation") and the "animator" asset kind
/// (folder "animators"). Safe to call more than once.
void register_animation_types();

}  // namespace engine
