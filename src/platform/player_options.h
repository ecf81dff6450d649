#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/core/core.h"

namespace engine {

class Engine;

/// What a player can bind to a key or a mouse button.
enum class InputAction {
    MoveForward, MoveBack, MoveLeft, MoveRight, Fire, Zoom, Reload, FireMode, Melee, Flashlight,
    Grenade, Extra, Sprint, Crouch, Jump, Prone,
    Count
};
inline constexpr std::size_t kInputActionCount = static_cast<std::size_t>(InputAction::Count);

/// "MoveForward", "Fire", ... as in the enum.
[[nodiscard]] std::string_view action_name(InputAction action);

/// A key or a mouse button.
using InputBinding = std::variant<Key, MouseButton>;
/// "W", "LeftShift", "MouseLeft", "MouseRight", "MouseMiddle".
[[nodiscard]] std::string binding_name(const InputBinding& binding);
[[nodiscard]] std::optional<InputBinding> binding_from_name(std::string_view name);

/// How a rebinding went.
enum class BindResult {
    Bound,    ///< The action has the new binding.
    Swapped,  ///< Another action had it; that one took the action's old binding.
    Refused,  ///< The binding is kept for the game (back key, window keys, weapon slots).
};

/// The player's own settings of one engine (obtain it with `engine.service<PlayerOptions>()`):
/// mouse sensitivity, the scoped sensitivity multiplier, inverted look, field of view,
/// fullscreen and a binding per action. Read from the store when the service is first
/// reached (a value of the wrong type or out of range falls back to its default with a
/// warning) and written back on every change, under keys of its own ("Options.*"). The kit's
/// input, look and zoom read it every frame; the window applies the fullscreen switch.
/// Main thread, any frame phase.
class PlayerOptions final : public EngineService {
public:
    static constexpr ServiceOrder kOrder = ServiceOrder::PlayerOptions;
    static constexpr float kDefaultSensitivity = 1.0f;
    static constexpr float kMinSensitivity = 0.1f;
    static constexpr float kMaxSensitivity = 3.0f;
    static constexpr float kDefaultScopedSensitivity = 1.0f;
    static constexpr float kMinScopedSensitivity = 0.1f;
    static constexpr float kMaxScopedSensitivity = 2.0f;
    /// Degrees, vertical.
    static constexpr float kDefaultFieldOfView = 65.0f;
    static constexpr float kMinFieldOfView = 50.0f;
    static constexpr float kMaxFieldOfView = 100.0f;

    explicit PlayerOptions(Engine& engine);

    /// Factor on mouse look, kMinSensitivity..kMaxSensitivity.
    [[nodiscard]] float mouse_sensitivity() const { return sensitivity_; }
    /// Extra factor on mouse look while zoomed, kMinScopedSensitivity..kMaxScopedSensitivity.
    [[nodiscard]] float scoped_sensitivity() const { return scoped_sensitivity_; }
    [[nodiscard]] bool invert_y() const { return invert_y_; }
    /// The unzoomed field of view, kMinFieldOfView..kMaxFieldOfView degrees.
    [[nodiscard]] float field_of_view() const { return field_of_view_; }
    [[nodiscard]] bool fullscreen() const { return fullscreen_; }
    /// Setters clamp into range and store the value.
    void set_mouse_sensitivity(float value);
    void set_scoped_sensitivity(float value);
    void set_invert_y(bool invert);
    void set_field_of_view(float degrees);
    void set_fullscreen(bool fullscreen);

    [[nodiscard]] const InputBinding& binding(InputAction action) const { return bindings_[index(action)]; }
    [[nodiscard]] static InputBinding default_binding(InputAction action);
    /// The action bound to `binding`, if any.
    [[nodiscard]] std::optional<InputAction> action_bound_to(const InputBinding& binding) const;
    /// Binds `binding` to `action`, never to two actions at once: an action holding it
    /// already takes `action`'s old binding in exchange; a binding kept for the game is
    /// refused. `message` (optional) gets a line for the player saying what happened.
    BindResult bind(InputAction action, const InputBinding& binding, std::string* message = nullptr);
    /// Every action back to its default binding.
    void reset_bindings();
    /// Kept for the game: Escape (back), F3, F11, F12 (window keys), 1-9 (weapon slots).
    [[nodiscard]] static bool reserved(const InputBinding& binding);

private:
    static std::size_t index(InputAction action) { return static_cast<std::size_t>(action); }
    void load();
    void load_bindings();
    [[nodiscard]] float load_float(const char* key, float fallback, float min, float max) const;
    [[nodiscard]] bool load_flag(const char* key, bool fallback) const;
    void store_binding(InputAction action);
    void warn_corrupt(std::string_view key, std::string_view why) const;

    Engine& engine_;
    float sensitivity_ = kDefaultSensitivity;
    float scoped_sensitivity_ = kDefaultScopedSensitivity;
    bool invert_y_ = false;
    float field_of_view_ = kDefaultFieldOfView;
    bool fullscreen_ = false;
    std::array<InputBinding, kInputActionCount> bindings_{};
};

}  // namespace engine
