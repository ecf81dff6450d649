#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/render_texture.h"

namespace engine {

/// What a camera draws over before the scene.
enum class ClearMode { Skybox, SolidColor, Depth, Nothing };
/// Kept for the window renderer to choose its pipeline; headless it is only stored.
enum class RenderingPath { Forward, Deferred };

template <>
struct EnumNames<ClearMode> {
    static constexpr std::array<std::string_view, 4> names{"skybox", "solid_color", "depth", "nothing"};
};
template <>
struct EnumNames<RenderingPath> {
    static constexpr std::array<std::string_view, 2> names{"forward", "deferred"};
};

/// Layer mask with every layer set.
inline constexpr int kEveryLayer = -1;

/// A half-line in world space; `direction` has unit length.
struct Ray {
    vec3 origin{0.0f};
    vec3 direction{kForward};
    [[nodiscard]] vec3 point_at(float distance) const { return origin + direction * distance; }
};

/// A viewpoint the window renders from. Enabled cameras join the Graphics service's list;
/// switching cameras is enabling one and disabling another. The camera looks along its
/// object's forward axis (+z) with its up axis up; scale is ignored.
///
/// Camera space keeps the world's handedness: +x right, +y up, +z forward. Screen points
/// are pixels of `pixel_width()` × `pixel_height()` with x from the left and y UP from the
/// bottom. Queries may be called in any frame phase and read the transform as it is now.
class Camera : public Behaviour {
public:
    /// Vertical field of view in degrees (perspective only).
    float field_of_view = 60.0f;
    /// Distances in world units along the view axis.
    float near_clip = 0.3f;
    float far_clip = 1000.0f;
    /// Drawing order: cameras with a lower depth draw first.
    float depth = 0.0f;
    /// Layers drawn, a bit per layer (bit n for layer n).
    int culling_mask = kEveryLayer;
    ClearMode clear_mode = ClearMode::Skybox;
    Color background_color{0.19f, 0.30f, 0.47f, 1.0f};
    RenderingPath rendering_path = RenderingPath::Forward;
    bool allow_hdr = false;
    /// With orthographic on, `orthographic_size` is half the view's height in world units.
    bool orthographic = false;
    float orthographic_size = 5.0f;
    /// Renders into this texture instead of the screen when set; its size is then the
    /// camera's pixel size.
    std::shared_ptr<RenderTexture> target_texture;

    static void describe(TypeBuilder<Camera>& type);

    /// Width over height: the value set, else the target texture's or the screen's.
    [[nodiscard]] float aspect() const;
    /// A positive value fixes the aspect; zero or less follows the screen again.
    void set_aspect(float aspect) { aspect_ = aspect; }
    /// Pixels of the target texture, else of the screen (Graphics::screen_width/height).
    [[nodiscard]] int pixel_width() const;
    [[nodiscard]] int pixel_height() const;
    /// `layer` is 0..31.
    [[nodiscard]] bool sees_layer(int layer) const { return (static_cast<unsigned>(culling_mask) >> layer) & 1u; }

    /// World → camera space (rotation and translation of the object, no scale).
    [[nodiscard]] glm::mat4 view_matrix() const;
    /// Camera space → clip space for the window: x, y, z in [-1, 1] after the divide by w,
    /// z = -1 on the near plane and +1 on the far plane; w is the view depth.
    [[nodiscard]] glm::mat4 projection_matrix() const;

    /// A world point in pixels (x right from the left edge, y up from the bottom edge) with
    /// z the point's depth in world units in front of the camera (negative behind it).
    [[nodiscard]] vec3 world_to_screen_point(const vec3& world) const;
    /// As above, in the 0..1 viewport instead of pixels.
    [[nodiscard]] vec3 world_to_viewport_point(const vec3& world) const;
    /// The ray from the near plane through a pixel (x from the left, y up from the bottom).
    [[nodiscard]] Ray screen_point_to_ray(const vec2& pixel) const;

    /// Asks the window to render the scene from this camera's position into the faces of
    /// a cube render texture (see Graphics::request_cube_face_render). Returns false when
    /// render textures are unsupported.
    bool render_to_cubemap(const std::shared_ptr<RenderTexture>& cube, int face_mask = kAllCubeFaces);
    /// Asks the window to render the scene from this camera into its target texture now
    /// (after the frame, in request order), disabled or not. Asserts a flat target is set;
    /// false when render textures are unsupported.
    bool render();

    void on_enable() override;
    void on_disable() override;

private:
    /// Camera-space point → normalised device x, y (-1..1) and view depth.
    [[nodiscard]] vec3 project(const vec3& world) const;

    float aspect_ = 0.0f;
};

}  // namespace engine

/// Rays cross JSON as {"origin": [x, y, z], "direction": [x, y, z]}.
template <>
struct engine::FieldTraits<engine::Ray> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = false;
    static void to_json(const Ray& r, Json& out, const RefContext* ctx);
    static void from_json(Ray& r, const Json& j, RefContext* ctx);
    static void remap(Ray&, const RefRemap&) {}
};
