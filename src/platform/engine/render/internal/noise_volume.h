#pragma once

#include <memory>

#include "platform/engine/render/internal/texture.h"

namespace engine {

/// A tiling cube of smooth noise for shaders that sample it in three dimensions (fog
/// volumes). The `size` slices of `size` × `size` texels are stacked top to bottom in one
/// image of `size` × `size`² pixels, slice z at rows z × size; every channel holds the same
/// value. Made once, when constructed; deterministic.
class NoiseVolume {
public:
    /// `size` texels along each edge (> 0); `smoothness` is the width in texels of the
    /// coarsest noise feature (1 for white noise).
    NoiseVolume(int size, float smoothness);

    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] const std::shared_ptr<Texture>& texture() const { return texture_; }
    /// The noise at a texel, 0..1 (x, y, z wrap around).
    [[nodiscard]] float value(int x, int y, int z) const;

private:
    int size_;
    std::shared_ptr<Texture> texture_;
};

}  // namespace engine
