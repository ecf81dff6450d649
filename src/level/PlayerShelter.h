#pragma once

#include <vector>

#include "platform/engine.h"

/// A shelter goal on a trigger volume: when the player walks in, the end camera is shown
/// and placed every frame, and the level completes 2 s later whatever the kill count.
class PlayerShelter : public engine::Component {
public:
    /// Shown when the player arrives. Not owned.
    engine::Ref<engine::GameObject> EndCam;
    /// The player's camera: start point of the end camera's placement. Not owned.
    engine::Ref<engine::GameObject> MainCamera;
    /// Where the end camera is placed. Not owned.
    engine::Ref<engine::GameObject> CameraEndPosition;
    /// Dinosaurs hidden when the level completes. Not owned.
    std::vector<engine::Ref<engine::GameObject>> DinotoSetFalse;
    /// State: the end camera is placed and aimed every frame.
    bool IsEndcamLerp = false;
    /// State: the entering player's transform, which the end camera looks at.
    engine::Ref<engine::Transform> CameraPos;

    /// Hides DinotoSetFalse, then completes the level. Run by a delayed call by name.
    void CallLevelComplete();

    /// Phase 3: only an object tagged "Player" counts.
    void on_trigger_enter(engine::Collider& other) override;
    /// Phase 4: places the end camera while IsEndcamLerp is set.
    void update() override;

    static void describe(engine::TypeBuilder<PlayerShelter>& type);

private:
    void place_end_camera();
};
