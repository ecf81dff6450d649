/*
 * Records what components draw in a pass and answers their buttons from the pointer and a queue of
 * clicked captions. Gui::run_pass brackets the on_gui calls with begin_pass, which fixes how many
 * queued clicks count, and end_pass, which hands back the unused ones to be logged.
 */
#include "platform/engine/ui/internal/immediate_gui.h"

#include <algorithm>
#include <cassert>
#include <exception>

#include "platform/engine/core/internal/engine.h"

namespace engine {

void ImmediateGui::box(const UiRect& rect, std::string_view text) {
    draws_.push_back({GuiDrawKind::Box, rect, std::string(text)});
}

void ImmediateGui::label(const UiRect& rect, std::string_view text) {
    draws_.push_back({GuiDrawKind::Label, rect, std::string(text)});
}

bool ImmediateGui::button(const UiRect& rect, std::string_view text) {
    const GuiButtonLook look = look_of(rect);
    draws_.push_back({GuiDrawKind::Button, rect, std::string(text), look});
    // A look other than Normal means the pointer is inside the rectangle.
    const bool by_pointer = look != GuiButtonLook::Normal && pointer_.clicked;
    // Take the queued click even when the pointer clicked too, so it does not fire twice.
    const bool by_caller = take_click(text);
    return by_pointer || by_caller;
}

GuiButtonLook ImmediateGui::look_of(const UiRect& rect) const {
    if (!rect.contains(pointer_.position)) return GuiButtonLook::Normal;
    return pointer_.down ? GuiButtonLook::Held : GuiButtonLook::Hovered;
}

bool ImmediateGui::take_click(std::string_view caption) {
    // Search only the clicks queued before the pass; one queued from inside on_gui sits behind
    // this range and waits.
    const auto end = clicks_.begin() + static_cast<std::ptrdiff_t>(clicks_for_pass_);
    const auto it = std::find(clicks_.begin(), end, caption);
    if (it == end) return false;
    clicks_.erase(it);
    // The erased entry was inside the range, so the count must shrink with it or the range would
    // reach into later clicks.
    --clicks_for_pass_;
    return true;
}

void ImmediateGui::begin_pass() {
    draws_.clear();
    clicks_for_pass_ = clicks_.size();
}

std::vector<std::string> ImmediateGui::end_pass() {
    const auto end = clicks_.begin() + static_cast<std::ptrdiff_t>(clicks_for_pass_);
    std::vector<std::string> dropped(clicks_.begin(), end);
    clicks_.erase(clicks_.begin(), end);
    clicks_for_pass_ = 0;
    // The pointer stays set between passes; without this, one click would fire again in the next
    // pass.
    pointer_.clicked = false;
    return dropped;
}

void Gui::run_pass() {
    assert(!in_pass_ && "Gui::run_pass called from inside an on_gui pass");
    in_pass_ = true;
    gui_.begin_pass();
    engine_.for_each_gui_component([this](Component& c) {
        // Caught per component, so one that throws does not keep the others from drawing or the
        // pass from being closed.
        try {
            c.on_gui(gui_);
        } catch (const std::exception& e) {
            engine_.log().exception(e, c.type_name() + ".on_gui on " + c.game_object().path());
        }
    });
    for (const std::string& caption : gui_.end_pass())
        engine_.log().warning("UI: no immediate-mode button \"" + caption + "\" was drawn; its click is dropped");
    in_pass_ = false;
}

}  // namespace engine
