#pragma once

#include <memory>
#include <vector>

#include "platform/engine.h"

namespace engine {
class AudioClip;
}

/// A roaming creature: every 100 to 499 frames it picks a random point of the 400 × 400
/// square around the world origin, at its own height, and runs toward it at `Speed`, turning
/// smoothly, its "Run" clip always playing. It neither attacks nor counts as a kill.
class Enemy : public engine::Behaviour {
public:
    /// Half the side of the roaming square, metres.
    static constexpr int kRoamHalfSize = 200;
    /// Frames between two destinations: [kThinkMin, kThinkMax).
    static constexpr int kThinkMin = 100;
    static constexpr int kThinkMax = 500;
    /// Turning rate factor, per second.
    static constexpr float kTurnRate = 5.0f;

    /// Whose clip player plays "Run"; this object's own transform when unset. Not owned.
    engine::Ref<engine::Transform> Myself;
    /// Metres per second.
    float Speed = 3.0f;
    /// Kept for scene data; not played.
    std::vector<std::shared_ptr<engine::AudioClip>> footstepSound;
    engine::vec3 targetPosition{0.0f};
    /// Frames left until the next destination.
    int timethink = 0;

    void start() override;
    /// Phase 4: the next destination when due, then a turn and a step toward it.
    void update() override;

    static void describe(engine::TypeBuilder<Enemy>& type);

private:
    void think();
    void run_clip() const;
};
