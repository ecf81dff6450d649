#pragma once

#include <memory>
#include <optional>

#include "platform/engine.h"

/// Companion of a CubemapController's encoding camera: the cube that re-projects the
/// encoded cubemap for the blur, and the quad that copies an image onto a cube face, drawn
/// over the camera's view while `renderQuad` is set.
class CubemapFace : public engine::Component, public engine::CameraOverlay {
public:
    std::shared_ptr<engine::Material> matCube;
    std::shared_ptr<engine::Material> matQuad;
    bool renderQuad = false;
    bool renderBlurQuad = false;
    engine::Ref<engine::Transform> cube;
    /// Inset of the blurred quad's texture coordinates on every side.
    float offset = 0.0f;

    /// Distance of the cube in front of the camera.
    static constexpr float kCubeDistance = 2.207f;

    /// Builds the cube (edge 1, drawn with `matCube`) as a child of this object on its layer,
    /// `kCubeDistance` in front of it.
    void Create();

    /// The quad after the camera's render: pass 1 inset by `offset` for the blurred image,
    /// else pass 0 over the whole texture; nothing while `renderQuad` is clear.
    [[nodiscard]] std::optional<engine::ScreenQuad> overlay_after_render() const override;

    static void describe(engine::TypeBuilder<CubemapFace>& type);
};
