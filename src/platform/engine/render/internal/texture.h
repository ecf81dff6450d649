#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// An image in memory: RGBA, 8 bits a channel, rows from the top.
class Texture : public Asset {
public:
    static constexpr const char* kKind = "texture";

    Texture() = default;
    Texture(int width, int height, std::vector<std::uint8_t> rgba);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    /// width × height × 4 bytes.
    [[nodiscard]] const std::vector<std::uint8_t>& pixels() const { return rgba_; }
    [[nodiscard]] Color pixel(int x, int y) const;
    /// Bumped on every change so a renderer knows to upload again.
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    void set_pixels(int width, int height, std::vector<std::uint8_t> rgba);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> rgba_;
    std::uint64_t revision_ = 0;
};

/// A rectangle of a texture shown by UI images.
class Sprite : public Asset {
public:
    static constexpr const char* kKind = "sprite";

    std::shared_ptr<Texture> texture;
    /// Pixels within the texture: x, y from the top-left, width, height; all zero means the
    /// whole texture.
    vec4 rect{0.0f};
    /// Shown when there is no texture (sprites described in data by colour alone).
    Color color;
};

/// Registers the "texture" kind (`{"file": "images/x.png"}` decoded from PNG, JPEG, ...,
/// or `{"width", "height", "color"}` for a plain colour) and the "sprite" kind
/// (`{"texture": name, "rect": [x, y, w, h], "color": [r, g, b, a]}`).
void register_image_types();

}  // namespace engine
