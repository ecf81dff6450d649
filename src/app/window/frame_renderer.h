#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window/ui_renderer.h"

namespace engine {
class Engine;
}

namespace app {

class GlRenderer;

/// An RGBA image, rows from the top.
struct Image8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

/// The scene renderer and the UI renderer together, drawing one frame of an engine into the
/// window's framebuffer or, offscreen, into a framebuffer object of its own. Needs a current
/// GL context for its life. Main thread, frame phase 10.
class FrameRenderer {
public:
    /// Null with `error` filled ("WINDOW: ...").
    [[nodiscard]] static std::unique_ptr<FrameRenderer> create(std::string& error);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    /// Draws the engine as it is now, changing nothing in it. `offscreen` draws into the
    /// renderer's own framebuffer (resized to `frame.width` × `frame.height`), else into the
    /// bound one. The frame's size should be the engine's screen size, which the window sets
    /// before the step, so layout and cameras agree with it.
    void render(const engine::Engine& engine, const UiFrame& frame, double real_time, bool offscreen);
    /// The pixels of the framebuffer last drawn (offscreen: the renderer's own).
    [[nodiscard]] Image8 read_pixels(int width, int height, bool offscreen) const;
    [[nodiscard]] std::size_t triangles_drawn() const;

private:
    FrameRenderer() = default;
    void ensure_target(int width, int height);

    std::unique_ptr<GlRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int target_width_ = 0, target_height_ = 0;
    /// The read-back's rows as GL gives them, kept between frames.
    mutable std::vector<std::uint8_t> readback_;
};

}  // namespace app
