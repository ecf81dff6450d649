/*
 * Renders one frame on demand, reads its pixels back and can save them as a PNG. A capture first
 * picks a renderer, then draws at the size the Graphics service reports, then reads back; saving
 * is a separate last step. The choice rests on file-wide state without locks: a registered window
 * renderer wins over the offscreen one, which is built once and kept.
 */
#include "app/window/screenshot.h"

#include <stb_image_write.h>

#include <memory>

#include "app/window/gl_display.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

struct OffscreenRenderer {
    std::unique_ptr<GlDisplay> display;
    std::unique_ptr<FrameRenderer> renderer;
    // Makes its own context current first, since another may be current by now and the renderer's
    // GL deletions act on the current one.
    ~OffscreenRenderer() {
        if (display) display->make_current();
        renderer.reset();  // GL objects go while their context is still there
    }
};

FrameRenderer* g_window_renderer = nullptr;
std::unique_ptr<OffscreenRenderer> g_offscreen;
std::string g_offscreen_error;

FrameRenderer* renderer_for_capture(std::string& error) {
    // Returned without switching contexts, unlike the offscreen path below.
    if (g_window_renderer) return g_window_renderer;
    if (g_offscreen) {
        g_offscreen->display->make_current();
        return g_offscreen->renderer.get();
    }
    if (!g_offscreen_error.empty()) {  // do not retry a context that could not be made
        error = g_offscreen_error;
        return nullptr;
    }
    auto made = std::make_unique<OffscreenRenderer>();
    DisplayOptions options;
    options.offscreen = true;
    // Only the hidden display's size; the picture's size comes from capture_frame.
    options.width = 64;
    options.height = 64;
    options.resizable = false;
    made->display = GlDisplay::open(options, error);
    if (made->display) made->renderer = FrameRenderer::create(error);
    // Covers both failures: without a display the renderer was never created and is still null.
    if (!made->renderer) {
        g_offscreen_error = error;
        return nullptr;
    }
    g_offscreen = std::move(made);
    return g_offscreen->renderer.get();
}

}  // namespace

bool write_png(const std::string& path, const Image8& image, std::string& error) {
    // The pixels must be tightly packed RGBA: 1920 × 1080 needs exactly 8,294,400 bytes. Widening
    // before multiplying keeps large sizes from overflowing int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = "WINDOW: cannot write " + path + ": the image is empty";
        return false;
    }
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        error = "WINDOW: cannot write the screenshot " + path;
        return false;
    }
    return true;
}

bool capture_frame(engine::Engine& engine, Image8& image, std::string& error) {
    FrameRenderer* renderer = renderer_for_capture(error);
    if (!renderer) return false;
    UiFrame frame;
    // Without a Graphics service the frame keeps UiFrame's default size.
    if (const auto* graphics = engine.find_service<engine::Graphics>()) {
        frame.width = graphics->screen_width();
        frame.height = graphics->screen_height();
    }
    renderer->render(engine, frame, engine.time().real_time_since_start(), true);
    image = renderer->read_pixels(frame.width, frame.height, true);
    return true;
}

bool take_screenshot(engine::Engine& engine, const std::string& png_path, std::string& error) {
    Image8 image;
    // A failed capture stops here, so no file is touched.
    return capture_frame(engine, image, error) && write_png(png_path, image, error);
}

void use_window_renderer(FrameRenderer* renderer) { g_window_renderer = renderer; }

// The next capture without a window renderer builds a new one.
void release_offscreen_renderer() { g_offscreen.reset(); }

}  // namespace app
