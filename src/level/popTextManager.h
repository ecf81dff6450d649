#pragma once

#include "platform/engine.h"

namespace engine {
class Camera;
class Canvas;
}  // namespace engine

/// Makes the floating score text of a kill from the "popUpText" resource and places it on
/// the screen over the killing hit. One per level scene; each pop-up removes itself
/// (FloatingTxt).
class popTextManager : public engine::Component {
public:
    /// The resource's name under data/resources/.
    static constexpr const char* kResource = "popUpText";

    /// The pop-up template, built (inactive, under this object) from the resource at start;
    /// null when the resource is missing or bad. Owned by this object's tree.
    engine::Ref<engine::GameObject> popTextPref;
    /// The first canvas of the scene, found at start; not used further. Not owned.
    engine::Ref<engine::Canvas> canvas;
    /// Preferred camera for placing pop-ups (scene data); used while its object is active.
    engine::Ref<engine::Camera> CameraObj;
    /// The scene's main camera at start; used while enabled when CameraObj is not.
    engine::Ref<engine::Camera> mainCam;
    /// World position of the pop-up being made, metres.
    float pos_x = 0.0f;
    float pos_y = 0.0f;
    float pos_z = 0.0f;

    /// Makes one pop-up over `position` (world metres): placed at its screen point (x, y in
    /// pixels, z the depth) through the chosen camera, or left unplaced without one. Returns
    /// the pop-up, or null without a template. Any phase but physics callbacks.
    engine::GameObject* instantiatPopUp(const engine::vec3& position);

    void start() override;

    static void describe(engine::TypeBuilder<popTextManager>& type);

private:
    [[nodiscard]] engine::Camera* placing_camera() const;
};
