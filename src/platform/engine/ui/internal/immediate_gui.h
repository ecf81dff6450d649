#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/internal/engine_service.h"
#include "platform/engine/ui/internal/ui_layout.h"

namespace engine {

class Engine;

enum class GuiDrawKind { Box, Label, Button };

/// One thing an on_gui pass drew.
struct GuiDraw {
    GuiDrawKind kind = GuiDrawKind::Box;
    /// Screen pixels, origin top-left.
    UiRect rect;
    std::string text;
};

/// What actually draws immediate-mode calls (the window's). Headless there is none and the
/// calls are only recorded.
class GuiBackend {
public:
    virtual ~GuiBackend() = default;
    virtual void box(const UiRect& rect, std::string_view text) = 0;
    virtual void label(const UiRect& rect, std::string_view text) = 0;
    /// Draws a button; true when the user clicked it.
    virtual bool button(const UiRect& rect, std::string_view text) = 0;
};

/// Handed to every component's on_gui. Records each call of the pass, forwards it to the
/// backend when there is one, and answers `button` true for a caption a caller clicked.
class ImmediateGui {
public:
    /// A framed box with a title.
    void box(const UiRect& rect, std::string_view text);
    void label(const UiRect& rect, std::string_view text);
    /// True when this caption was clicked (through `click` or the backend).
    bool button(const UiRect& rect, std::string_view text);

    /// Not owned; null records only.
    void set_backend(GuiBackend* backend) { backend_ = backend; }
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

    GuiBackend* backend_ = nullptr;
    std::vector<GuiDraw> draws_;
    std::vector<std::string> clicks_;
    /// Clicks queued before the running pass began; later ones wait for the next pass.
    std::size_t clicks_for_pass_ = 0;
};

/// Runs on_gui on every live component once a frame and keeps what was drawn. Headless the
/// pass runs from end_frame; the window turns that off and calls run_pass while it renders.
class Gui : public EngineService {
public:
    explicit Gui(Engine& engine) : engine_(engine) {}

    /// After the frame's destroys and scene-load completion.
    void end_frame() override;
    /// One on_gui pass over every live component, in creation order. Outside component hooks.
    void run_pass();
    void set_run_at_end_of_frame(bool run) { run_at_end_of_frame_ = run; }

    /// The next pass's button with this caption returns true, once; a click no button takes
    /// is dropped after that pass with a "UI:" warning.
    void click(std::string caption) { gui_.click(std::move(caption)); }
    [[nodiscard]] const std::vector<GuiDraw>& draws() const { return gui_.draws(); }
    [[nodiscard]] ImmediateGui& gui() { return gui_; }

private:
    Engine& engine_;
    ImmediateGui gui_;
    bool run_at_end_of_frame_ = true;
    bool in_pass_ = false;
};

}  // namespace engine
