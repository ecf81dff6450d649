#include "app/window/input_mapping.h"

#include <SDL.h>

#include <array>
#include <utility>

#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace app {

using engine::Key;

std::optional<Key> key_for_scancode(int scancode) {
    const auto sc = static_cast<SDL_Scancode>(scancode);
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL orders the digit row 1..9 then 0.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    if (sc == SDL_SCANCODE_0) return Key::Num0;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    static constexpr std::array<std::pair<SDL_Scancode, Key>, 16> kOthers{{
        // A phone's back key is the desktop's Escape.
        {SDL_SCANCODE_ESCAPE, Key::Escape},   {SDL_SCANCODE_AC_BACK, Key::Escape}, {SDL_SCANCODE_SPACE, Key::Space},
        {SDL_SCANCODE_RETURN, Key::Enter},    {SDL_SCANCODE_TAB, Key::Tab},
        {SDL_SCANCODE_BACKSPACE, Key::Backspace}, {SDL_SCANCODE_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_RSHIFT, Key::RightShift}, {SDL_SCANCODE_LCTRL, Key::LeftCtrl},
        {SDL_SCANCODE_RCTRL, Key::RightCtrl}, {SDL_SCANCODE_LALT, Key::LeftAlt},
        {SDL_SCANCODE_RALT, Key::RightAlt},   {SDL_SCANCODE_UP, Key::Up},
        {SDL_SCANCODE_DOWN, Key::Down},       {SDL_SCANCODE_LEFT, Key::Left},
        {SDL_SCANCODE_RIGHT, Key::Right},
    }};
    for (const auto& [from, to] : kOthers)
        if (from == sc) return to;
    return std::nullopt;
}

namespace {

std::optional<engine::MouseButton> mouse_button_for(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return engine::MouseButton::Left;
        case SDL_BUTTON_RIGHT: return engine::MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return engine::MouseButton::Middle;
        default: return std::nullopt;
    }
}

}  // namespace

WindowCommand InputMapping::key_event(const SDL_Event& event, engine::Engine& engine) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode sc = event.key.keysym.scancode;
    if (down && !event.key.repeat) {
        if (sc == SDL_SCANCODE_F11) return WindowCommand::ToggleFullscreen;
        if (sc == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)) return WindowCommand::ToggleFullscreen;
        if (sc == SDL_SCANCODE_F12) return WindowCommand::Screenshot;
        if (sc == SDL_SCANCODE_F3) return WindowCommand::ToggleFrameCounter;
        if (key_for_scancode(sc) == Key::Escape) engine.service<engine::TouchControls>().press_back();
    }
    if (event.key.repeat) return WindowCommand::None;
    if (const auto key = key_for_scancode(sc)) engine.input().set_key(*key, down);
    return WindowCommand::None;
}

WindowCommand InputMapping::feed(const SDL_Event& event, engine::Engine& engine) {
    engine::Input& in = engine.input();
    switch (event.type) {
        case SDL_QUIT: return WindowCommand::Quit;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return WindowCommand::Resized;
            return WindowCommand::None;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return key_event(event, engine);
        case SDL_MOUSEMOTION:
            pointer_ = {event.motion.x * pixel_scale_.x, event.motion.y * pixel_scale_.y};
            in.set_mouse_position(pointer_);
            in.add_mouse_motion({event.motion.xrel * pixel_scale_.x, event.motion.yrel * pixel_scale_.y});
            return WindowCommand::None;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            pointer_ = {event.button.x * pixel_scale_.x, event.button.y * pixel_scale_.y};
            in.set_mouse_position(pointer_);
            if (const auto b = mouse_button_for(event.button.button)) in.set_mouse_button(*b, down);
            if (event.button.button == SDL_BUTTON_LEFT) {
                if (pointer_down_ && !down) clicked_ = true;
                pointer_down_ = down;
            }
            return WindowCommand::None;
        }
        case SDL_MOUSEWHEEL:
            in.add_mouse_wheel(static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                                  : event.wheel.y));
            return WindowCommand::None;
        default: return WindowCommand::None;
    }
}

bool InputMapping::take_click() {
    return std::exchange(clicked_, false);
}

bool wants_cursor_captured(const engine::Engine& engine) {
    if (const auto* layout = engine.find_service<engine::UiLayout>())
        for (const engine::UiElement& e : layout->elements()) {
            if (!e.canvas || e.canvas->render_mode == engine::CanvasRenderMode::WorldSpace || !e.rect) continue;
            for (engine::Button* b : e.object->get_components<engine::Button>())
                if (b->accepts_press()) return false;
        }
    if (const auto* gui = engine.find_service<engine::Gui>())
        for (const engine::GuiDraw& d : gui->draws())
            if (d.kind == engine::GuiDrawKind::Button) return false;
    const auto* touch = engine.find_service<engine::TouchControls>();
    return touch && (touch->cursor_locked() || touch->player_input_live());
}

}  // namespace app
