#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/texture.h"

namespace engine {

/// Pixel format of a render target. The half and float formats need half-float support
/// (see GraphicsCapabilities::supports).
enum class RenderTextureFormat { ARGB32, ARGBHalf, ARGBFloat, Depth };

template <>
struct EnumNames<RenderTextureFormat> {
    static constexpr std::array<std::string_view, 4> names{"ARGB32", "ARGBHalf", "ARGBFloat", "Depth"};
};

/// Faces of a cube render target; face `f` is bit `1 << f` of a face mask.
enum class CubeFace { PositiveX, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };
inline constexpr int kCubeFaceCount = 6;
/// Face mask holding every face.
inline constexpr int kAllCubeFaces = (1 << kCubeFaceCount) - 1;

[[nodiscard]] constexpr int cube_face_bit(CubeFace face) { return 1 << static_cast<int>(face); }
/// World direction the face looks along (+x for PositiveX, ...). Orienting the image within
/// the face is the window renderer's business.
[[nodiscard]] vec3 cube_face_direction(CubeFace face);

/// A texture the window renders a camera (or cube faces) into. Headless it holds only its
/// description and the record of what was rendered into it. Shared by owners through
/// std::shared_ptr; loaded from `data/assets/render_textures/<name>.json` as "render_texture:name":
/// `{"width": 256, "height": 256, "depth": 24, "format": "ARGB32", "cube": false}`.
class RenderTexture : public Asset {
public:
    static constexpr const char* kKind = "render_texture";

    RenderTexture() = default;
    /// Sizes in pixels (> 0); `depth_bits` is 0, 16, 24 or 32.
    RenderTexture(int width, int height, int depth_bits = 24,
                  RenderTextureFormat format = RenderTextureFormat::ARGB32);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] int depth_bits() const { return depth_bits_; }
    [[nodiscard]] RenderTextureFormat format() const { return format_; }
    [[nodiscard]] bool is_cube() const { return is_cube_; }
    /// A cube target has six square faces of width × width; asserts the texture is square.
    void set_cube(bool cube);

    /// Bumped whenever something was rendered into the texture, so a reader knows it changed.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    /// Faces rendered at least once (a cube target's face mask).
    [[nodiscard]] int rendered_faces() const { return rendered_faces_; }
    /// Cube faces rendered so far, counting each face of each request.
    [[nodiscard]] std::uint64_t face_renders() const { return face_renders_; }
    /// Called by whoever fulfils a render (the window, or Graphics headless) after drawing
    /// the faces in `face_mask` (ignored for a flat target).
    void mark_rendered(int face_mask = kAllCubeFaces);

    /// The loader for "render_texture" assets; throws FieldError naming the bad key.
    [[nodiscard]] static std::shared_ptr<RenderTexture> from_json(const Json& data);

private:
    int width_ = 256;
    int height_ = 256;
    int depth_bits_ = 24;
    RenderTextureFormat format_ = RenderTextureFormat::ARGB32;
    bool is_cube_ = false;
    std::uint64_t revision_ = 0;
    int rendered_faces_ = 0;
    std::uint64_t face_renders_ = 0;
};

/// What a texture property or a global shader texture may hold: an image or a render target.
using ShaderTexture = std::variant<std::shared_ptr<Texture>, std::shared_ptr<RenderTexture>>;

}  // namespace engine
