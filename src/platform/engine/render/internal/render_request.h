#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/camera.h"
#include "platform/engine/render/internal/render_texture.h"
#include "platform/engine/render/internal/view_frustum.h"

namespace engine {

class Material;
class MeshRenderer;

/// Where a mesh carried by a camera's object (a child of it) was when a render was asked
/// for: several renders of one frame may see it in different poses.
struct CarriedMesh {
    const MeshRenderer* renderer = nullptr;
    glm::mat4 world{1.0f};
};

/// A quad filling a camera's view, drawn after the camera's scene in orthographic
/// projection with white vertex colour.
struct ScreenQuad {
    /// A snapshot of the material as it was when the render was asked for.
    std::shared_ptr<const Material> material;
    int pass = 0;
    /// Texture coordinates run from `inset` to 1 − `inset` on both axes.
    float inset = 0.0f;
};

/// Implemented by a component that draws over the view of the camera on its object, after
/// that camera has rendered. Asked once per recorded render, so what it returns may
/// differ between two renders of one frame.
class CameraOverlay {
public:
    virtual ~CameraOverlay() = default;
    /// Nothing when the camera's view is left as rendered.
    [[nodiscard]] virtual std::optional<ScreenQuad> overlay_after_render() const = 0;
};

/// A camera as it was when a render was asked for, so the request outlives changes to it.
struct ViewSnapshot {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    vec3 position{0.0f};
    vec3 right{kRight};
    vec3 up{kUp};
    int culling_mask = kEveryLayer;
    ClearMode clear_mode = ClearMode::Skybox;
    Color background_color;
    float near_clip = 0.3f;
    float far_clip = 1000.0f;
    /// Meshes under the camera's object, posed as at the request; empty for a live view.
    std::vector<CarriedMesh> carried;
    /// The view's volume once `prepare_culling` ran; a view without it sees everything.
    std::optional<ViewFrustum> frustum;
    /// Things narrower than this fraction of their distance are left out (0: none).
    float smallest_angle = 0.0f;

    /// Culls what lies outside the frustum and what is smaller than `smallest` of its
    /// distance (a render target of few pixels gains nothing from pebbles).
    void prepare_culling(float smallest = 0.0f) {
        frustum.emplace(projection * view);
        smallest_angle = smallest;
    }
    /// Whether a sphere may show in this view.
    [[nodiscard]] bool may_see(const vec3& centre, float radius) const {
        if (frustum && !frustum->sees(centre, radius)) return false;
        return smallest_angle <= 0.0f || radius >= smallest_angle * glm::length(centre - position);
    }

    /// The pose a carried mesh had, else null (draw it where it is now).
    [[nodiscard]] const glm::mat4* carried_pose(const MeshRenderer* renderer) const {
        for (const CarriedMesh& m : carried)
            if (m.renderer == renderer) return &m.world;
        return nullptr;
    }
    /// `layer` is 0..31.
    [[nodiscard]] bool sees_layer(int layer) const { return (static_cast<unsigned>(culling_mask) >> layer) & 1u; }
};

/// The camera as it is now; with `carried`, also the poses of the meshes under its object.
[[nodiscard]] ViewSnapshot view_snapshot(const Camera& camera, bool carried = false);
/// The view from `position` along a cube face (90° field of view, square), oriented as the
/// window renders faces into cube textures; near, far, mask and clear from `like`.
[[nodiscard]] ViewSnapshot cube_face_view(const ViewSnapshot& like, vec3 position, CubeFace face);

enum class RenderRequestKind {
    /// The scene from `view` into `target` (a flat target), then the overlay.
    Camera,
    /// The scene from `view.position` into the faces of the cube `target` in `face_mask`,
    /// each face with a 90° view along the face's direction, then the overlay per face.
    CubeFaces,
    /// `material` (pass `pass`) drawn over the whole of `target` with `source` as its
    /// "_MainTex"; `source` may be `target` itself (in place).
    Blit,
};

/// One draw into a render target, kept in the order the game asked for them: a later
/// request sees what earlier ones drew.
struct RenderRequest {
    RenderRequestKind kind = RenderRequestKind::Camera;
    std::shared_ptr<RenderTexture> target;
    int face_mask = kAllCubeFaces;
    ViewSnapshot view;
    std::optional<ScreenQuad> overlay;
    std::shared_ptr<RenderTexture> source;
    std::shared_ptr<const Material> material;
    int pass = 0;
};

}  // namespace engine
