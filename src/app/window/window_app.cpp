#include "app/window/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "app/autoplay/driven_run.h"
#include "app/boot.h"
#include "app/window/ad_overlay.h"
#include "app/window/audio_output.h"
#include "app/window/frame_renderer.h"
#include "app/window/gl_display.h"
#include "app/window/input_mapping.h"
#include "app/window/keyboard_focus.h"
#include "app/window/notice_board.h"
#include "app/window/render_target_renderer.h"
#include "app/window/screenshot.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "platform/player_options.h"
#include "platform/sdk.h"
#include "platform/touch_controls.h"

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

std::string screenshot_name() {
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    return std::string("dinohunt-") + stamp + ".png";
}

/// One window run: owns the display, renderers and audio, and steps the engine.
class WindowRun {
public:
    WindowRun(engine::Engine& world, GlDisplay& display, FrameRenderer& renderer, const Options& options,
              NoticeBoard& notices, FrameDriver* driver)
        : world_(world), display_(display), renderer_(renderer), options_(options), notices_(notices), driver_(driver) {
        input_.set_mouse_is_finger(options.touch);
    }

    int loop();

private:
    void handle(const SDL_Event& event);
    /// While the game plays itself, the watcher can close the window and use its own keys.
    void watch(const SDL_Event& event);
    /// True when a full-screen ad is up and the event is the player's: the ad has it.
    bool ad_has_input(const SDL_Event& event);
    void update_pointer();
    /// The touch widgets follow the device the player last used, unless `--touch` fixed them.
    void follow_input_style(const SDL_Event& event);
    void apply_fullscreen();
    void draw_frame(double real_time, double delta);
    void save_screenshot(const std::string& path);

    engine::Engine& world_;
    GlDisplay& display_;
    FrameRenderer& renderer_;
    const Options& options_;
    NoticeBoard& notices_;
    /// The autoplay or a replay playing in place of the person, who only watches.
    FrameDriver* driver_;
    InputMapping input_;
    KeyboardFocus focus_;
    bool running_ = true;
    bool focused_ = true;
    bool show_frame_counter_ = false;
    bool screenshot_requested_ = false;
    /// The player's fullscreen option last handed to the display; empty before the first.
    std::optional<bool> fullscreen_asked_;
    double fps_ = 0.0;
    int width_ = 1280, height_ = 720;
};

void WindowRun::handle(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focused_ = false;
    }
    if (driver_) return watch(event);
    if (ad_has_input(event)) return;
    // The first key or click after the damaged-save notice is the player's "seen".
    if (notices_.has_save_notice() && (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
                                       event.type == SDL_CONTROLLERBUTTONDOWN)) {
        notices_.dismiss();
        return;
    }
    follow_input_style(event);
    const WindowCommand command = input_.feed(event, world_);
    if (event.type == SDL_MOUSEBUTTONDOWN) focus_.clear();
    if (command == WindowCommand::None && event.type == SDL_KEYDOWN && !wants_cursor_captured(world_))
        if (const auto key = key_for_scancode(event.key.keysym.scancode)) focus_.key_down(*key, world_);
    if (const auto key = InputMapping::menu_key_of(event); key && !wants_cursor_captured(world_)) focus_.key_down(*key, world_);
    switch (command) {
        case WindowCommand::Quit: running_ = false; break;
        case WindowCommand::ToggleFullscreen:
            world_.service<engine::PlayerOptions>().set_fullscreen(!display_.fullscreen());
            break;
        case WindowCommand::Screenshot: screenshot_requested_ = true; break;
        case WindowCommand::ToggleFrameCounter: show_frame_counter_ = !show_frame_counter_; break;
        case WindowCommand::Resized:
        case WindowCommand::None: break;
    }
}

void WindowRun::watch(const SDL_Event& event) {
    if (event.type == SDL_QUIT) running_ = false;
    if (event.type != SDL_KEYDOWN) return;
    switch (event.key.keysym.scancode) {
        case SDL_SCANCODE_F3: show_frame_counter_ = !show_frame_counter_; break;
        case SDL_SCANCODE_F12: screenshot_requested_ = true; break;
        default: break;
    }
}

void WindowRun::follow_input_style(const SDL_Event& event) {
    auto& touch = world_.service<engine::TouchControls>();
    if (options_.touch) {
        touch.set_input_style(engine::InputStyle::Touch);
    } else if (const auto style = InputMapping::style_of(event)) {
        touch.set_input_style(*style);
    }
    input_.set_style(touch.input_style());
}

void WindowRun::apply_fullscreen() {
    // Once per change: a display that refuses fullscreen is not asked again every frame.
    const bool wanted = world_.service<engine::PlayerOptions>().fullscreen();
    if (fullscreen_asked_ == wanted) return;
    fullscreen_asked_ = wanted;
    display_.set_fullscreen(wanted);
}

bool WindowRun::ad_has_input(const SDL_Event& event) {
    if (!world_.service<sdk::AdNetworks>().open_ad()) return false;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The window's own keys still work; the game hears none.
            const SDL_Scancode sc = event.key.keysym.scancode;
            return sc != SDL_SCANCODE_F3 && sc != SDL_SCANCODE_F11 && sc != SDL_SCANCODE_F12;
        }
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                const engine::vec2 scale = input_.pixel_scale();
                const engine::vec2 click{event.button.x * scale.x, event.button.y * scale.y};
                ad_takes_click(world_, {static_cast<float>(width_), static_cast<float>(height_)}, click);
            }
            return true;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: return true;
        default: return false;
    }
}

void WindowRun::update_pointer() {
    int window_w = 1, window_h = 1;
    display_.drawable_size(width_, height_);
    display_.window_size(window_w, window_h);
    input_.set_pixel_scale({static_cast<float>(width_) / std::max(window_w, 1), static_cast<float>(height_) / std::max(window_h, 1)});
    input_.set_screen_size({static_cast<float>(width_), static_cast<float>(height_)});
    world_.service<engine::Graphics>().set_screen_size(width_, height_);
    const bool ad_up = world_.service<sdk::AdNetworks>().open_ad().has_value();
    const bool captured = !driver_ && focused_ && !ad_up && wants_cursor_captured(world_);
    display_.set_mouse_captured(captured);
    input_.set_captured(captured);
    // While the mouse looks around, it points at no widget; a driver points for itself.
    if (!driver_) input_.point_ui(world_, captured || ad_up);
    // The immediate-mode buttons see the pointer in this frame's GUI pass.
    world_.service<engine::Gui>().set_pointer({input_.pointer_position(), input_.pointer_down(), input_.take_click()});
}

void WindowRun::draw_frame(double real_time, double delta) {
    UiFrame frame;
    frame.width = width_;
    frame.height = height_;
    frame.delta = delta;
    if (!wants_cursor_captured(world_)) frame.focus = focus_.rect(world_);
    notices_.tick(real_time);
    frame.notices = notices_.shown();
    if (show_frame_counter_) {
        char line[160];
        std::snprintf(line, sizeof line, "%.0f fps  %.1f ms  %zu tris  %zu objects", fps_, fps_ > 0 ? 1000.0 / fps_ : 0.0,
                      renderer_.triangles_drawn(), world_.objects().size());
        frame.overlay = line;
    }
    renderer_.render(world_, frame, real_time, false);
}

void WindowRun::save_screenshot(const std::string& path) {
    std::string error;
    if (write_png(path, renderer_.read_pixels(width_, height_, false), error))
        std::printf("dinohunt: screenshot saved to %s\n", path.c_str());
    else
        std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
}

int WindowRun::loop() {
    const auto started = Clock::now();
    auto last = started;
    long frames = 0;
    while (running_ && !world_.quit_requested()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        if (!running_) break;
        apply_fullscreen();
        update_pointer();
        const auto now = Clock::now();
        const double delta = std::chrono::duration<double>(now - last).count();
        last = now;
        if (delta > 0.0) fps_ += (1.0 / delta - fps_) * 0.1;
        input_.gamepad_frame(world_, delta);
        world_.step(driver_ ? driver_->before_step(world_, delta) : delta);
        if (driver_) driver_->after_step(world_);
        if (world_.quit_requested() || (driver_ && driver_->finished())) break;
        draw_frame(std::chrono::duration<double>(now - started).count(), delta);
        ++frames;
        if (screenshot_requested_) {
            save_screenshot(screenshot_name());
            screenshot_requested_ = false;
        }
        if (options_.frames && frames >= *options_.frames) {
            if (!options_.screenshot_path.empty()) save_screenshot(options_.screenshot_path);
            break;
        }
        display_.swap();
        const int target = world_.time().target_frame_rate();
        if (target > 0) {
            const double spent = std::chrono::duration<double>(Clock::now() - now).count();
            if (spent < 1.0 / target) SDL_Delay(static_cast<Uint32>((1.0 / target - spent) * 1000.0));
        }
    }
    return 0;
}

}  // namespace

bool wants_window(const Options& options) { return !options.headless && GlDisplay::display_available(); }

std::optional<int> run_window(const Options& options) {
    std::string error;
    DisplayOptions display_options;
    // With --touch the mouse plays as a finger: SDL makes finger events of it.
    if (options.touch) SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    auto display = GlDisplay::open(display_options, error);
    if (!display) {
        std::fprintf(stderr, "dinohunt: %s; running headless\n", error.c_str());
        return std::nullopt;
    }
    auto renderer = FrameRenderer::create(error);
    if (!renderer) {
        std::fprintf(stderr, "dinohunt: %s; running headless\n", error.c_str());
        return std::nullopt;
    }
    // The autoplay and replays play here as headless, for a person to watch.
    std::optional<DrivenRun> driven;
    if (plays_itself(options)) {
        driven = DrivenRun::plan(options, error);
        if (!driven) {
            std::fprintf(stderr, "dinohunt: %s\n", error.c_str());
            return 2;
        }
    }
    std::string why;
    std::optional<Boot> game = boot(driven ? driven->options() : options, FrontEnd::Window, &why, [&driven](engine::Engine& world) {
        auto& graphics = world.service<engine::Graphics>();
        const engine::GraphicsCapabilities device = driver_capabilities();
        graphics.set_capabilities(device);
        graphics.set_renders_targets(true);
        world.log().info("WINDOW: shader level " + std::to_string(device.shader_level) +
                         (device.supports_half_float ? ", half-float render targets" : ", no half-float render targets"));
        if (driven) driven->prepare(world);
    });
    if (!game) {
        // A player who started the game from a desktop sees no console. The box waits in a
        // loop of its own, where no frame looks at a stop signal: let one end the process.
        if (!options.frames && !engine::caught_stop_signal()) {
            engine::release_stop_signals();
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "dinohunt cannot start", why.c_str(), display->window());
        }
        return 2;
    }
    engine::Engine& world = *game->engine;
    // Before the first frame, so the players' own devices set the style from then on.
    world.service<engine::TouchControls>().set_input_style(options.touch ? engine::InputStyle::Touch
                                                                          : engine::InputStyle::Desktop);
    // Pads already plugged in arrive as "added" events, as do later ones.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        world.log().warning(std::string("WINDOW: no game controller support: ") + SDL_GetError());
    AudioOutput audio;
    world.log().info("WINDOW: GL driver " + display->driver_version());
    if (!audio.open(world, error)) world.log().warning(error + "; playing without sound");
    use_window_renderer(renderer.get());
    auto notices = std::make_shared<NoticeBoard>();
    world.log().add_sink(notices);
    std::unique_ptr<FrameDriver> driver = driven ? driven->start(world, stdout) : nullptr;
    WindowRun run(world, *display, *renderer, options, *notices, driver.get());
    int status = run.loop();
    if (driver) status = driver->finish(world, stdout);
    world.log().remove_sink(notices.get());
    use_window_renderer(nullptr);
    audio.close();
    if (!world.quit_requested()) world.quit();  // saves the store
    return status;
}

}  // namespace app
