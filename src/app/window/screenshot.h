#pragma once

#include <string>

#include "app/window/frame_renderer.h"

namespace engine {
class Engine;
}

namespace app {

/// Writes an image as a PNG file. False with `error` naming the file when it cannot.
bool write_png(const std::string& path, const Image8& image, std::string& error);

/// Renders the engine as it is now at its screen size (Graphics::screen_width/height) and
/// saves it as a PNG at `png_path`. Uses the window's renderer when a window runs, else an
/// offscreen one made on first use (SDL's offscreen driver, Mesa's llvmpipe) and kept for
/// later calls. Between frames, main thread. False with `error` filled ("WINDOW: ...") when
/// no GL context can be made or the file cannot be written.
bool take_screenshot(engine::Engine& engine, const std::string& png_path, std::string& error);

/// As take_screenshot, returning the pixels instead of writing a file (tests, checks).
bool capture_frame(engine::Engine& engine, Image8& image, std::string& error);

/// The window's renderer, used by take_screenshot while the window runs; null detaches it.
void use_window_renderer(FrameRenderer* renderer);
/// Frees the offscreen renderer and its context, if one was made.
void release_offscreen_renderer();

}  // namespace app
