/*
 * Holds an RGBA picture in memory, four bytes per pixel, row after row, replaced as a whole by
 * set_pixels.
 */
#include "platform/engine/texture.h"

#include <cassert>

namespace engine {

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba) { set_pixels(width, height, std::move(rgba)); }

void Texture::set_pixels(int width, int height, std::vector<std::uint8_t> rgba) {
    assert(width >= 0 && height >= 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4 &&
           "texture pixels must be width x height x 4 bytes");
    width_ = width;
    height_ = height;
    rgba_ = std::move(rgba);
    // Changes with each replacement, so code that remembers an earlier value can tell its copy is
    // stale.
    ++revision_;
}

Color Texture::pixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_ && "pixel outside the texture");
    // With width 4, pixel (2, 1) starts at byte (1 * 4 + 2) * 4 = 24.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return Color{rgba_[i] / 255.0f, rgba_[i + 1] / 255.0f, rgba_[i + 2] / 255.0f, rgba_[i + 3] / 255.0f};
}

}  // namespace engine
