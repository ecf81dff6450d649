#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {
class PlayerOptions;
class Slider;
class Text;
}  // namespace engine

/// The player's options on the settings panel: mouse and scoped sensitivity, field of view,
/// inverted look, fullscreen and a key for every action. Each control changes the platform's
/// player options at once (they keep themselves in the store); a key button waits for the
/// next key or mouse button and binds it, swapping with or refusing a key already in use,
/// and says so in `messageText`.
class OptionsPanel : public engine::Component {
public:
    // Scene data. References are not owned.
    engine::Ref<engine::Slider> sensitivitySlider;
    engine::Ref<engine::Text> sensitivityText;
    engine::Ref<engine::Slider> scopedSensitivitySlider;
    engine::Ref<engine::Text> scopedSensitivityText;
    engine::Ref<engine::Slider> fieldOfViewSlider;
    engine::Ref<engine::Text> fieldOfViewText;
    /// Labels of the two switches: "ON" or "OFF".
    engine::Ref<engine::Text> invertYText;
    engine::Ref<engine::Text> fullscreenText;
    /// One label per action, in the order of engine::InputAction: the key it is on.
    std::vector<engine::Ref<engine::Text>> bindingTexts;
    /// What the last rebinding did.
    engine::Ref<engine::Text> messageText;

    void changeSensitivity();
    void changeScopedSensitivity();
    void changeFieldOfView();
    void toggleInvertY();
    void toggleFullscreen();
    /// Waits for the key of action `action` (its engine::InputAction index); Escape cancels.
    void listenForKey(int action);
    void resetBindings();

    /// Phase 4, once: the controls show the current options.
    void start() override;
    /// Phase 4: while waiting for a key, binds the first key or button that goes down; the
    /// value texts follow the options.
    void update() override;

    static void describe(engine::TypeBuilder<OptionsPanel>& type);

private:
    [[nodiscard]] engine::PlayerOptions& options() const;
    void show_values();
    void show_bindings();
    void bind_pressed();
    void say(const std::string& message);

    /// The action waiting for its key; -1 when none.
    int listening_ = -1;
    /// The frame count when the key button was clicked.
    std::uint64_t listen_frame_ = 0;
};
