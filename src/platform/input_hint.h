#pragma once

#include <string>

#include "platform/engine/core/core.h"

namespace engine {

class Button;
class Text;

/// A hint that speaks the player's input: the text on its object (or its first descendant
/// with one) reads `touch_text` with the touch style and `desktop_text` otherwise. When
/// `desktop_key` names a key, the hint's own button (on this object) answers that key on
/// the desktop instead of the pointer, which mouse look holds: the button is switched off
/// for the pointer there and the key clicks it while the hint is shown. Frame phase 4 and
/// on enable.
class InputHint : public Behaviour {
public:
    /// Taken from the text at start when empty.
    std::string touch_text;
    std::string desktop_text;
    /// A key name as the engine writes it ("Enter", "Space", "E"); empty for none.
    std::string desktop_key;

    void awake() override;
    void on_enable() override { apply(); }
    void update() override;

    static void describe(TypeBuilder<InputHint>& type);

private:
    void apply();
    [[nodiscard]] Text* text() const;
};

}  // namespace engine
