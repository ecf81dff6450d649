#include "platform/player_options.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "platform/engine/system/system.h"

namespace engine {

namespace {

constexpr std::array<std::string_view, kInputActionCount> kActionNames{
    "MoveForward", "MoveBack", "MoveLeft", "MoveRight", "Fire",  "Zoom",   "Reload", "FireMode",
    "Melee",       "Flashlight", "Grenade", "Extra",    "Sprint", "Crouch", "Jump",   "Prone"};
constexpr std::array<std::string_view, 3> kMouseNames{"MouseLeft", "MouseRight", "MouseMiddle"};

constexpr const char* kSensitivityKey = "Options.MouseSensitivity";
constexpr const char* kScopedSensitivityKey = "Options.ScopedSensitivity";
constexpr const char* kInvertYKey = "Options.InvertY";
constexpr const char* kFieldOfViewKey = "Options.FieldOfView";
constexpr const char* kFullscreenKey = "Options.Fullscreen";

std::string binding_key(InputAction action) { return "Options.Key." + std::string(action_name(action)); }

}  // namespace

std::string_view action_name(InputAction action) { return kActionNames[static_cast<std::size_t>(action)]; }

std::string binding_name(const InputBinding& binding) {
    if (const Key* key = std::get_if<Key>(&binding)) return std::string(key_name(*key));
    return std::string(kMouseNames[static_cast<std::size_t>(std::get<MouseButton>(binding))]);
}

std::optional<InputBinding> binding_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kMouseNames.size(); ++i)
        if (kMouseNames[i] == name) return static_cast<MouseButton>(i);
    if (const auto key = key_from_name(name)) return *key;
    return std::nullopt;
}

InputBinding PlayerOptions::default_binding(InputAction action) {
    switch (action) {
        case InputAction::MoveForward: return Key::W;
        case InputAction::MoveBack: return Key::S;
        case InputAction::MoveLeft: return Key::A;
        case InputAction::MoveRight: return Key::D;
        case InputAction::Fire: return MouseButton::Left;
        case InputAction::Zoom: return MouseButton::Right;
        case InputAction::Reload: return Key::R;
        case InputAction::FireMode: return Key::V;
        case InputAction::Melee: return Key::Q;
        case InputAction::Flashlight: return Key::F;
        case InputAction::Grenade: return Key::G;
        case InputAction::Extra: return Key::E;
        case InputAction::Sprint: return Key::LeftShift;
        case InputAction::Crouch: return Key::LeftCtrl;
        case InputAction::Jump: return Key::Space;
        case InputAction::Prone: return Key::Z;
        case InputAction::Count: break;
    }
    return Key::Count;
}

bool PlayerOptions::reserved(const InputBinding& binding) {
    const Key* key = std::get_if<Key>(&binding);
    if (!key) return false;
    if (*key >= Key::Num1 && *key <= Key::Num9) return true;
    return *key == Key::Escape || *key == Key::F3 || *key == Key::F11 || *key == Key::F12 || *key == Key::Count;
}

PlayerOptions::PlayerOptions(Engine& engine) : engine_(engine) {
    for (std::size_t i = 0; i < kInputActionCount; ++i) bindings_[i] = default_binding(static_cast<InputAction>(i));
    load();
}

// ---- the store ----

void PlayerOptions::warn_corrupt(std::string_view key, std::string_view why) const {
    engine_.log().warning("OPTIONS: \"" + std::string(key) + "\" " + std::string(why) + "; using the default");
}

float PlayerOptions::load_float(const char* key, float fallback, float min, float max) const {
    const Prefs& prefs = engine_.prefs();
    if (!prefs.has_key(key)) return fallback;
    const float value = prefs.get_float(key, NAN);
    if (std::isnan(value)) {
        warn_corrupt(key, "is not a number");
        return fallback;
    }
    if (!(value >= min && value <= max)) {
        warn_corrupt(key, "holds " + std::to_string(value) + ", outside " + std::to_string(min) + ".." + std::to_string(max));
        return fallback;
    }
    return value;
}

bool PlayerOptions::load_flag(const char* key, bool fallback) const {
    const Prefs& prefs = engine_.prefs();
    if (!prefs.has_key(key)) return fallback;
    const int value = prefs.get_int(key, INT_MIN);
    if (value != 0 && value != 1) {
        warn_corrupt(key, "is not 0 or 1");
        return fallback;
    }
    return value == 1;
}

void PlayerOptions::load() {
    sensitivity_ = load_float(kSensitivityKey, kDefaultSensitivity, kMinSensitivity, kMaxSensitivity);
    scoped_sensitivity_ =
        load_float(kScopedSensitivityKey, kDefaultScopedSensitivity, kMinScopedSensitivity, kMaxScopedSensitivity);
    invert_y_ = load_flag(kInvertYKey, false);
    field_of_view_ = load_float(kFieldOfViewKey, kDefaultFieldOfView, kMinFieldOfView, kMaxFieldOfView);
    fullscreen_ = load_flag(kFullscreenKey, false);
    load_bindings();
}

void PlayerOptions::load_bindings() {
    const Prefs& prefs = engine_.prefs();
    for (std::size_t i = 0; i < kInputActionCount; ++i) {
        const std::string key = binding_key(static_cast<InputAction>(i));
        if (!prefs.has_key(key)) continue;
        const auto binding = binding_from_name(prefs.get_string(key));
        if (!binding || reserved(*binding))
            warn_corrupt(key, "names no key the game lets an action have");
        else
            bindings_[i] = *binding;
    }
    std::set<std::string> seen;
    for (const InputBinding& b : bindings_) {
        if (seen.insert(binding_name(b)).second) continue;
        // Two actions on one key cannot both work; the whole set goes back to a known one.
        engine_.log().warning("OPTIONS: " + binding_name(b) + " is bound to two actions; every key back to its default");
        for (std::size_t i = 0; i < kInputActionCount; ++i) bindings_[i] = default_binding(static_cast<InputAction>(i));
        return;
    }
}

void PlayerOptions::store_binding(InputAction action) {
    engine_.prefs().set_string(binding_key(action), binding_name(binding(action)));
}

// ---- changes ----

void PlayerOptions::set_mouse_sensitivity(float value) {
    sensitivity_ = std::clamp(value, kMinSensitivity, kMaxSensitivity);
    engine_.prefs().set_float(kSensitivityKey, sensitivity_);
}

void PlayerOptions::set_scoped_sensitivity(float value) {
    scoped_sensitivity_ = std::clamp(value, kMinScopedSensitivity, kMaxScopedSensitivity);
    engine_.prefs().set_float(kScopedSensitivityKey, scoped_sensitivity_);
}

void PlayerOptions::set_invert_y(bool invert) {
    invert_y_ = invert;
    engine_.prefs().set_int(kInvertYKey, invert ? 1 : 0);
}

void PlayerOptions::set_field_of_view(float degrees) {
    field_of_view_ = std::clamp(degrees, kMinFieldOfView, kMaxFieldOfView);
    engine_.prefs().set_float(kFieldOfViewKey, field_of_view_);
}

void PlayerOptions::set_fullscreen(bool fullscreen) {
    if (fullscreen_ == fullscreen) return;
    fullscreen_ = fullscreen;
    engine_.prefs().set_int(kFullscreenKey, fullscreen ? 1 : 0);
}

std::optional<InputAction> PlayerOptions::action_bound_to(const InputBinding& b) const {
    for (std::size_t i = 0; i < kInputActionCount; ++i)
        if (bindings_[i] == b) return static_cast<InputAction>(i);
    return std::nullopt;
}

BindResult PlayerOptions::bind(InputAction action, const InputBinding& b, std::string* message) {
    const std::string name = binding_name(b);
    const std::string what(action_name(action));
    if (reserved(b)) {
        if (message) *message = name + " is kept for the game; " + what + " stays on " + binding_name(binding(action));
        return BindResult::Refused;
    }
    const std::optional<InputAction> holder = action_bound_to(b);
    if (holder == action) {
        if (message) *message = what + " is on " + name;
        return BindResult::Bound;
    }
    const InputBinding old = binding(action);
    bindings_[index(action)] = b;
    store_binding(action);
    if (!holder) {
        if (message) *message = what + " is on " + name;
        return BindResult::Bound;
    }
    bindings_[index(*holder)] = old;
    store_binding(*holder);
    if (message) *message = what + " took " + name + "; " + std::string(action_name(*holder)) + " is now on " + binding_name(old);
    return BindResult::Swapped;
}

void PlayerOptions::reset_bindings() {
    for (std::size_t i = 0; i < kInputActionCount; ++i) {
        bindings_[i] = default_binding(static_cast<InputAction>(i));
        store_binding(static_cast<InputAction>(i));
    }
}

}  // namespace engine
