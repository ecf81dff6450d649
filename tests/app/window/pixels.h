#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "app/window/screenshot.h"
#include "platform/engine/render/render.h"

/// Reading a captured picture, and the plain coloured materials the rendering tests draw with.
namespace pixels {

struct Rgb {
    int r, g, b;
};

inline Rgb at(const app::Image8& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

/// The sum of the channels' differences.
inline int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

inline std::shared_ptr<engine::Material> colored(engine::Color c, const char* shader = "standard") {
    auto m = std::make_shared<engine::Material>(shader);
    m->set_color(c);
    return m;
}

}  // namespace pixels
