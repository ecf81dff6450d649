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

class GlProgram;
class GlRenderer;

/// An RGBA image, rows from the top.
struct Image8 {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

/// The scene renderer and the UI renderer together, drawing one frame of an engine into the
/// window's framebuffer or, offscreen, into a framebuffer object of its own. On a software
/// driver, which shades every pixel on the processor, the 3D scene is drawn at
/// `kSoftwareSceneScale` of the frame's size and stretched over it, filtered; the HUD is
/// drawn over that at the full size, sharp. The scene always goes into a framebuffer of the
/// renderer's with a depth buffer (the window's has none), which a scene at the full size is
/// copied from. Needs a current GL context for its life. Main thread, frame phase 10.
class FrameRenderer {
public:
    /// Share of the frame's width and height the scene is drawn at on a software driver:
    /// 56 % of the pixels to shade.
    static constexpr float kSoftwareSceneScale = 0.75f;

    /// Null with `error` filled ("WINDOW: ...").
    [[nodiscard]] static std::unique_ptr<FrameRenderer> create(std::string& error);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    /// Draws the engine as it is now, changing nothing in it. `offscreen` draws into the
    /// renderer's own framebuffer (resized to `frame.width` × `frame.height`), else into the
    /// window's. The frame's size should be the engine's screen size, which the window sets
    /// before the step, so layout and cameras agree with it.
    void render(const engine::Engine& engine, const UiFrame& frame, double real_time, bool offscreen);
    /// The pixels of the framebuffer last drawn (offscreen: the renderer's own).
    [[nodiscard]] Image8 read_pixels(int width, int height, bool offscreen) const;
    [[nodiscard]] std::size_t triangles_drawn() const;
    /// The share of the frame's size the scene is drawn at (1 on a hardware driver).
    [[nodiscard]] float scene_scale() const { return scene_scale_; }

private:
    /// A framebuffer object with a colour texture and, when asked for, a depth buffer of its size.
    struct Target {
        unsigned fbo = 0, color = 0, depth = 0;
        int width = 0, height = 0;
    };
    FrameRenderer() = default;
    static void ensure(Target& target, int width, int height, bool depth);
    static void release(Target& target);
    /// The scene target filtered over the bound framebuffer's viewport.
    void stretch_scene() const;

    std::unique_ptr<GlRenderer> scene_;
    std::unique_ptr<UiRenderer> ui_;
    std::unique_ptr<GlProgram> stretch_;
    unsigned stretch_vao_ = 0;
    /// The offscreen frame, and the smaller one the scene is drawn into when scaled.
    Target frame_;
    Target scene_target_;
    float scene_scale_ = 1.0f;
    /// The read-back's rows as GL gives them, kept between frames.
    mutable std::vector<std::uint8_t> readback_;
};

}  // namespace app
