#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

class Engine;

enum class GuiDrawKind { Box, Label, Button };

/// How a button looked under the pointer when it was drawn.
enum class GuiButtonLook { Normal, Hovered, Held };

/// One thing an on_gui pass drew.
struct GuiDraw {
    GuiDrawKind kind = GuiDrawKind::Box;
    /// Screen pixels, origin top-left.
    UiRect rect;
    std::string text;
    /// Buttons only.
    GuiButtonLook look = GuiButtonLook::Normal;
};

/// The pointer as the window saw it before this frame (pixels from the top-left). The
/// default is no pointer at all (headless).
struct GuiPointer {
    vec2 position{-1.0f};
    bool down = false;
    /// The left button went up since the last pass: a button under it is clicked.
    bool clicked = false;
};

/// Handed to every component's on_gui. Records each call of the pass and answers `button`
/// true for a button under a pointer click or for a caption a caller clicked.
class ImmediateGui {
public:
    /// A framed box with a title.
    void box(const UiRect& rect, std::string_view text);
    void label(const UiRect& rect, std::string_view text);
    /// True when this button was clicked (by the pointer or through `click`).
    bool button(const UiRect& rect, std::string_view text);

    /// The pointer the next pass sees; its click counts in that pass only.
    void set_pointer(const GuiPointer& pointer) { pointer_ = pointer; }
    /// Makes the first `button` with this caption in the next pass return true, once.
    void click(std::string caption) { clicks_.push_back(std::move(caption)); }

    /// Clears the previous pass's record.
    void begin_pass();
    /// Returns the clicked captions no button of this pass consumed, and drops them.
    std::vector<std::string> end_pass();
    /// The calls of the last (or running) pass, in call order.
    [[nodiscard]] const std::vector<GuiDraw>& draws() const { return draws_; }

private:
    bool take_click(std::string_view caption);
    [[nodiscard]] GuiButtonLook look_of(const UiRect& rect) const;

    GuiPointer pointer_;
    std::vector<GuiDraw> draws_;
    std::vector<std::string> clicks_;
    /// Clicks queued before the running pass began; later ones wait for the next pass.
    std::size_t clicks_for_pass_ = 0;
};

/// Runs on_gui on every live component that overrides it, once a frame at one point of
/// Engine::step (after the destroys and the scene-load completion, before the window draws),
/// windowed or headless alike, and keeps what was drawn; the window only draws that record.
class Gui : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::Gui;
    explicit Gui(Engine& engine) : engine_(engine) {}

    /// The window's pointer for the next pass, set between frames with the other input.
    void set_pointer(const GuiPointer& pointer) { gui_.set_pointer(pointer); }
    /// The next pass's button with this caption returns true, once; a click no button takes
    /// is dropped after that pass with a "UI:" warning.
    void click(std::string caption) { gui_.click(std::move(caption)); }
    [[nodiscard]] const std::vector<GuiDraw>& draws() const { return gui_.draws(); }
    [[nodiscard]] ImmediateGui& gui() { return gui_; }

private:
    friend class Engine;
    /// The frame's pass, in creation order; only Engine::step calls it.
    void run_pass();

    Engine& engine_;
    ImmediateGui gui_;
    bool in_pass_ = false;
};

}  // namespace engine
