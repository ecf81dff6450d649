/*
 * Opens an SDL window, hidden when offscreen, with a current GL context, and takes both down
 * again. Opening runs in a fixed order: video, context attributes, window, context, swap interval.
 * Once the display object exists, a failing step returns null and the object's destructor undoes
 * the steps already done. The window and context stored then serve the instance methods until
 * destruction.
 */
#include "app/window/gl_display.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "app/window/gl_api.h"

namespace app {

namespace {

#ifdef DINOHUNT_GLES
constexpr int kContextMinorVersion = 0;
constexpr int kContextProfile = SDL_GL_CONTEXT_PROFILE_ES;
constexpr const char* kContextName = "an OpenGL ES 3.0 context";
#else
constexpr int kContextMinorVersion = 3;
constexpr int kContextProfile = SDL_GL_CONTEXT_PROFILE_CORE;
constexpr const char* kContextName = "an OpenGL 3.3 core context";
#endif

// Reads SDL's last error, so it must run before another SDL call can replace it; open() therefore
// fills the error before its return destroys the display.
std::string sdl_error(const char* what) { return std::string("WINDOW: ") + what + ": " + SDL_GetError(); }

}  // namespace

bool GlDisplay::display_available() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as absent.
    return (x11 && *x11) || (wayland && *wayland);
}

std::unique_ptr<GlDisplay> GlDisplay::open(const DisplayOptions& options, std::string& error) {
    // The offscreen driver is never chosen on its own; it must be asked for by name.
    if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Returning here skips the destructor, as no display exists yet. Past this point the
    // destructor's SDL_QuitSubSystem balances this call.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = sdl_error("cannot start SDL video");
        return nullptr;
    }
    std::unique_ptr<GlDisplay> display(new GlDisplay);
    display->offscreen_ = options.offscreen;
    // SDL reads these attributes while creating the window and context, so they must be set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kContextMinorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kContextProfile);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No depth buffer: the frame renderer draws the scene into framebuffers of its own, which
    // have one, and only fills the window (a software driver copies into a frame without
    // depth about twice as fast).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    display->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        options.width, options.height, flags);
    if (!display->window_) {
        error = sdl_error("cannot create the window");
        return nullptr;
    }
    display->context_ = SDL_GL_CreateContext(display->window_);
    if (!display->context_) {
        error = sdl_error((std::string("cannot create ") + kContextName).c_str());
        return nullptr;
    }
    SDL_GL_MakeCurrent(display->window_, display->context_);
    // The swap interval belongs to the current context, so it is set only after the context is
    // made current.
    if (!options.offscreen) SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    return display;
}

GlDisplay::~GlDisplay() {
    if (captured_) SDL_SetRelativeMouseMode(SDL_FALSE);
    // The context goes before its window, and the video subsystem last; either may be null after a
    // failed open().
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlDisplay::drawable_size(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

std::string GlDisplay::driver_version() const {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version ? version : "unknown";
}

void GlDisplay::window_size(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

void GlDisplay::make_current() const { SDL_GL_MakeCurrent(window_, context_); }

void GlDisplay::swap() const { SDL_GL_SwapWindow(window_); }

void GlDisplay::set_fullscreen(bool fullscreen) {
    // The flag changes only when SDL reports success, so fullscreen() keeps the old state after a
    // refused switch.
    if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = fullscreen;
}

void GlDisplay::set_mouse_captured(bool captured) {
    // Offscreen, captured_ stays false, which leaves the destructor no pointer to release.
    if (captured == captured_ || offscreen_) return;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    // Taking the pointer jumps it to the window's centre; that jump is no look.
    SDL_FlushEvent(SDL_MOUSEMOTION);
    captured_ = captured;
}

}  // namespace app
