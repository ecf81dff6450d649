#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace app {

/// How to open the display.
struct DisplayOptions {
    /// Draw without a window system: SDL's offscreen driver (EGL, Mesa's llvmpipe).
    bool offscreen = false;
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool vsync = true;
    std::string title = "dinohunt";
};

/// An SDL window (or an offscreen surface) with a current OpenGL 3.3 core context. One per
/// process at a time; main thread only.
class GlDisplay {
public:
    /// Null with `error` filled ("WINDOW: ...") when SDL's video or the context fails.
    [[nodiscard]] static std::unique_ptr<GlDisplay> open(const DisplayOptions& options, std::string& error);
    ~GlDisplay();
    GlDisplay(const GlDisplay&) = delete;
    GlDisplay& operator=(const GlDisplay&) = delete;

    [[nodiscard]] SDL_Window* window() const { return window_; }
    [[nodiscard]] bool offscreen() const { return offscreen_; }
    /// The default framebuffer's size in pixels.
    void drawable_size(int& width, int& height) const;
    /// The driver's version string of the current context ("4.5 (Core Profile) Mesa ...",
    /// "OpenGL ES 3.2 Mesa ..."), which says which profile this build draws with.
    [[nodiscard]] std::string driver_version() const;
    /// Window size in points (mouse coordinates).
    void window_size(int& width, int& height) const;
    void make_current() const;
    void swap() const;
    void set_fullscreen(bool fullscreen);
    [[nodiscard]] bool fullscreen() const { return fullscreen_; }
    /// Captures the mouse (relative motion, hidden pointer) or releases it.
    void set_mouse_captured(bool captured);

    /// Whether a window system seems to be there ($DISPLAY or $WAYLAND_DISPLAY).
    [[nodiscard]] static bool display_available();

private:
    GlDisplay() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool offscreen_ = false;
    bool fullscreen_ = false;
    bool captured_ = false;
};

}  // namespace app
