#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/core/core.h"

struct ImGuiContext;
struct ImDrawList;

namespace engine {
class Engine;
class Texture;
}  // namespace engine

namespace app {

/// The pointer as the window sees it this frame (pixels from the top-left).
struct UiPointer {
    engine::vec2 position{-1.0f};
    bool down = false;
    /// The left button was released this frame (immediate-mode buttons).
    bool clicked = false;
};

/// What one UI frame draws besides the scene's widgets.
struct UiFrame {
    int width = 1280;
    int height = 720;
    /// Seconds since the previous UI frame.
    double delta = 1.0 / 60.0;
    /// Null offscreen: no pointer.
    const UiPointer* pointer = nullptr;
    /// Runs the engine's on_gui pass through ImGui (window); false draws the pass the engine
    /// recorded (headless screenshots).
    bool run_gui_pass = false;
    /// Drawn in the top-left corner when not empty (the F3 frame counter).
    std::string overlay;
};

/// Draws an engine's UI over the rendered scene with Dear ImGui draw lists: every canvas's
/// images (colour, sprite, fill amount), texts and buttons tinted by their state, the
/// immediate-mode GUI, the minimap radar with its dots, the movement joystick, the ads and
/// an overlay line. Owns its ImGui context. Needs the GL context for its life.
class UiRenderer {
public:
    using TextureLookup = std::function<unsigned(const std::shared_ptr<engine::Texture>&)>;

    /// Null with `error` filled when the ImGui backend cannot start.
    [[nodiscard]] static std::unique_ptr<UiRenderer> create(TextureLookup textures, std::string& error);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Draws into the bound framebuffer; frame phase 9 (the gui pass may call game code).
    void render(engine::Engine& engine, const UiFrame& frame);

private:
    UiRenderer() = default;
    void draw_widgets(engine::Engine& engine, ImDrawList& list, engine::vec2 screen);
    void draw_minimap(engine::Engine& engine, ImDrawList& list, float scale, engine::vec2 screen);
    void draw_joystick(engine::Engine& engine, ImDrawList& list, float scale, engine::vec2 screen);
    void draw_recorded_gui(engine::Engine& engine, ImDrawList& list);

    ImGuiContext* context_ = nullptr;
    TextureLookup textures_;
};

}  // namespace app
