#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/core/core.h"
#include "platform/engine/ui/ui.h"

struct ImGuiContext;
struct ImDrawList;

namespace engine {
class Engine;
class Texture;
}  // namespace engine

namespace app {

/// What one UI frame draws besides the scene's widgets.
struct UiFrame {
    int width = 1280;
    int height = 720;
    /// Seconds since the previous UI frame.
    double delta = 1.0 / 60.0;
    /// Drawn in the top-left corner when not empty (the F3 frame counter).
    std::string overlay;
    /// Outlined when set: the widget the keyboard focus is on (pixels).
    std::optional<engine::UiRect> focus;
    /// Lines for the player on panels at the top of the screen, over everything.
    std::vector<std::string> notices;
};

/// Draws an engine's UI over the rendered scene with Dear ImGui draw lists: every canvas's
/// images (colour, sprite, fill amount), texts and buttons tinted by their state, what the
/// engine's immediate-mode GUI pass recorded, the minimap radar with its dots, the movement
/// joystick, the ads and an overlay line. Reads the engine, changes nothing. Owns its ImGui
/// context. Needs the GL context for its life.
class UiRenderer {
public:
    using TextureLookup = std::function<unsigned(const std::shared_ptr<engine::Texture>&)>;

    /// Null with `error` filled when the ImGui backend cannot start.
    [[nodiscard]] static std::unique_ptr<UiRenderer> create(TextureLookup textures, std::string& error);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    /// Draws into the bound framebuffer; frame phase 10.
    void render(const engine::Engine& engine, const UiFrame& frame);

private:
    UiRenderer() = default;
    void draw_widgets(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen);
    void draw_minimap(const engine::Engine& engine, ImDrawList& list, float scale, engine::vec2 screen);
    void draw_joystick(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen);
    void draw_recorded_gui(const engine::Engine& engine, ImDrawList& list);
    static void draw_notices(ImDrawList& list, const std::vector<std::string>& notices, engine::vec2 screen);

    ImGuiContext* context_ = nullptr;
    TextureLookup textures_;
};

}  // namespace app
