#pragma once

#include <glm/mat4x4.hpp>

namespace app {

/// Pixels that a sphere of `radius` metres, `distance` metres from the eye, spans across the
/// height of a view `view_height` pixels tall drawn with `projection` (perspective or
/// orthographic; an orthographic view ignores the distance). Its diameter on screen.
[[nodiscard]] float projected_pixels(const glm::mat4& projection, int view_height, float distance, float radius);

/// The level of detail, 0 the finest, of `levels` that a model spanning `pixels` on screen is
/// drawn with: the finest from about a fifth of a 720-line screen up, the coarsest below
/// sixty pixels, so a small view (a reflection's cube face) takes the coarse ones by itself.
[[nodiscard]] int lod_for_pixels(float pixels, int levels);

}  // namespace app
