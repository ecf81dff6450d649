#pragma once

#include <cstdint>

#include "app/window/frame_renderer.h"

namespace app {

/// A square RGBA image of smooth value noise that tiles seamlessly, one scale per channel
/// (r finest, then a, g, b coarsest), which the renderer samples for ground grain, patches
/// and clouds. The same `size` and `seed` give the same pixels. `size` is a power of two,
/// at least 32.
[[nodiscard]] Image8 make_detail_noise(int size, std::uint32_t seed);

}  // namespace app
