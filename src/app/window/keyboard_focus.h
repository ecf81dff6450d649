#pragma once

#include <optional>

#include "platform/engine/core/core.h"
#include "platform/engine/ui/ui.h"

namespace app {

/// The menus without a mouse: a focus over the widgets the pointer could reach on
/// screen-space canvases (a button that takes clicks, a slider that takes drags, not covered
/// by a pop-up). The arrow keys move it to the nearest widget that way and Tab to the next
/// one in reading order; Enter and Space click a focused button, Left and Right step a
/// focused slider by a twentieth of its range. Main thread, between frames.
class KeyboardFocus {
public:
    /// Handles a key going down; returns true when it moved the focus or acted on it.
    bool key_down(engine::Key key, engine::Engine& engine);
    /// The mouse took over: no focus until the next menu key.
    void clear() { focused_ = nullptr; }
    /// The focused widget's rectangle while it can still be reached.
    [[nodiscard]] std::optional<engine::UiRect> rect(engine::Engine& engine) const;

private:
    /// Not owned; compared with the live widgets before any use, never dereferenced first.
    const engine::GameObject* focused_ = nullptr;
};

}  // namespace app
