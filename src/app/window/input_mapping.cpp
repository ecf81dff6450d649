/*
 * Translates SDL events into the engine's input state and hands requests that concern the window
 * itself back to the caller. Events arrive through feed, which sorts them by type and passes them
 * to a handler for keys, pointer, fingers or controllers. The mouse's left button and the pointing
 * finger meet in point, so widgets, clicks and the fire button see one shared pointer. Controllers
 * act through the player's bindings, as held keys and buttons. Between events, once-a-frame calls
 * set the capture, replay quick clicks to the widgets and turn the right stick into mouse motion,
 * all from state the handlers left behind.
 */
#include "app/window/input_mapping.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

namespace app {

using engine::Key;

// Letters, digits 1 to 9 and function keys are mapped by their offset from the first of the run:
// the scancode of C is two past A, so it becomes Key::A plus 2. This holds only while the engine's
// Key values run in the same unbroken order as SDL's.
std::optional<Key> key_for_scancode(int scancode) {
    const auto sc = static_cast<SDL_Scancode>(scancode);
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    // SDL orders the digit row 1..9 then 0.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Num1) + (sc - SDL_SCANCODE_1));
    // Zero needs its own line because it follows 9 in SDL, so the offset from Num1 would not land
    // on Num0.
    if (sc == SDL_SCANCODE_0) return Key::Num0;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    // The size must match the number of rows. A missing row would leave a zeroed pair, which would
    // map SDL's unknown scancode to whichever key has the value 0.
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

// Side buttons give nothing, so they move the pointer but press nothing. The left button does not
// come here from feed, which sends it through point.
std::optional<engine::MouseButton> mouse_button_for(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return engine::MouseButton::Left;
        case SDL_BUTTON_RIGHT: return engine::MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return engine::MouseButton::Middle;
        default: return std::nullopt;
    }
}

}  // namespace

// The window's own shortcuts return before set_key, so the game does not see their press. Their
// release still passes through to set_key as an ordinary key up.
WindowCommand InputMapping::key_event(const SDL_Event& event, engine::Engine& engine) {
    const bool down = event.type == SDL_KEYDOWN;
    const SDL_Scancode sc = event.key.keysym.scancode;
    if (down && !event.key.repeat) {
        if (sc == SDL_SCANCODE_F11) return WindowCommand::ToggleFullscreen;
        // Alt+Enter is tested ahead of the mapping below, otherwise the Enter half of the chord
        // would also reach the game.
        if (sc == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT)) return WindowCommand::ToggleFullscreen;
        if (sc == SDL_SCANCODE_F12) return WindowCommand::Screenshot;
        if (sc == SDL_SCANCODE_F3) return WindowCommand::ToggleFrameCounter;
        // The mapped key is tested rather than the scancode, so a phone's back key counts too.
        // There is no return here: the key is also set as pressed below.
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
            // SDL sends this for every change of size, whether the user or the program caused it.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) return WindowCommand::Resized;
            return WindowCommand::None;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return key_event(event, engine);
        case SDL_MOUSEMOTION:
            // A finger's mouse echo is left to the finger's own events.
            if (mouse_is_finger_ || event.motion.which == SDL_TOUCH_MOUSEID) return WindowCommand::None;
            motion_event(event, engine);
            return WindowCommand::None;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (mouse_is_finger_ || event.button.which == SDL_TOUCH_MOUSEID) return WindowCommand::None;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            // Window points become drawable pixels: at a scale of 2, a click at (400, 300) is
            // taken as (800, 600).
            const engine::vec2 at{event.button.x * pixel_scale_.x, event.button.y * pixel_scale_.y};
            if (event.button.button == SDL_BUTTON_LEFT) {
                point(engine, at, down);
                return WindowCommand::None;
            }
            pointer_ = at;
            in.set_mouse_position(pointer_);
            if (const auto b = mouse_button_for(event.button.button)) in.set_mouse_button(*b, down);
            return WindowCommand::None;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: finger_event(event, engine); return WindowCommand::None;
        case SDL_MOUSEWHEEL:
            // With a flipped wheel SDL reports the opposite sign, so negating it gives both kinds
            // of wheel the same direction.
            in.add_mouse_wheel(static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                                  : event.wheel.y));
            return WindowCommand::None;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED: controller_device(event, engine); return WindowCommand::None;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: controller_button(event, engine); return WindowCommand::None;
        case SDL_CONTROLLERAXISMOTION: controller_axis(event, engine); return WindowCommand::None;
        default: return WindowCommand::None;
    }
}

void InputMapping::point(engine::Engine& engine, engine::vec2 at, bool down) {
    pointer_ = at;
    engine.input().set_mouse_position(at);
    // A press on a widget is the widget's: at a few frames a second the click on START lands
    // in the frame the hunt begins, and it fired the gun too.
    const auto* layout = engine.find_service<engine::UiLayout>();
    // Only a press can be kept from the game. A release always goes through, so the left button
    // cannot stay held when the finger or mouse lifts over a widget. While captured the pointer is
    // not aimed at widgets, so every press is the game's.
    const bool on_widget = down && !captured_ && layout && layout->pick(at);
    if (!on_widget) engine.input().set_mouse_button(engine::MouseButton::Left, down);
    // This must read pointer_down_ before it is overwritten below: a release counts as a click
    // only if a press was seen first.
    if (pointer_down_ && !down) clicked_ = true;
    if (down) went_down_ = true;
    pointer_down_ = down;
}

// A finger keeps the role it got when it went down, joystick or pointing, until it lifts. Further
// fingers have no role and are ignored. Positions are fractions of the screen, so x = 0.5 on a
// 1280 pixel width is 640.
void InputMapping::finger_event(const SDL_Event& event, engine::Engine& engine) {
    const engine::vec2 at{event.tfinger.x * screen_.x, event.tfinger.y * screen_.y};
    const auto finger = static_cast<std::int64_t>(event.tfinger.fingerId);
    switch (event.type) {
        case SDL_FINGERDOWN:
            // The joystick is tried before pointing, so a finger landing on it neither fires nor
            // presses a widget. Once it is held, a second finger inside the circle is treated as a
            // pointing one.
            if (!joystick_finger_)
                if (const auto stick = joystick_circle(engine, screen_);
                    stick && glm::distance(at, stick->centre) <= stick->radius) {
                    joystick_finger_ = finger;
                    pull_joystick(engine, at);
                    return;
                }
            if (!pointing_finger_) {
                pointing_finger_ = finger;
                point(engine, at, true);
            }
            return;
        case SDL_FINGERMOTION:
            // An empty optional equals no finger id, so motion from a finger without a role falls
            // through both tests.
            if (joystick_finger_ == finger) {
                pull_joystick(engine, at);
            } else if (pointing_finger_ == finger) {
                pointer_ = at;
                engine.input().set_mouse_position(at);
                // The drag is added whether or not the pointer is captured. The deltas are
                // fractions as well: 0.01 of 1280 is 12.8 pixels.
                engine.input().add_mouse_motion({event.tfinger.dx * screen_.x, event.tfinger.dy * screen_.y});
            }
            return;
        default:  // SDL_FINGERUP
            if (joystick_finger_ == finger) {
                joystick_finger_.reset();
                // No more motion will come from this finger, so the pull is set back to zero here.
                engine.service<engine::TouchControls>().set_joystick_input(engine::vec2(0.0f));
            } else if (pointing_finger_ == finger) {
                pointing_finger_.reset();
                point(engine, at, false);
            }
            return;
    }
}

// The pull is the offset from the centre in radii, cut to length 1. With a radius of 90, a finger
// 45 pixels to the right gives (0.5, 0), and one 180 to the right gives (2, 0), shortened to (1,
// 0).
void InputMapping::pull_joystick(engine::Engine& engine, engine::vec2 at) {
    // The circle is looked up anew for each motion, so if the joystick is hidden while a finger
    // holds it, the pull becomes zero.
    const auto stick = joystick_circle(engine, screen_);
    engine::vec2 pull{0.0f};
    if (stick && stick->radius > 0.0f) {
        pull = (at - stick->centre) / stick->radius;
        if (const float length = glm::length(pull); length > 1.0f) pull /= length;
        pull.y = -pull.y;  // the screen's y grows downward; pushing up walks forward
    }
    engine.service<engine::TouchControls>().set_joystick_input(pull);
}

std::optional<JoystickCircle> joystick_circle(const engine::Engine& engine, engine::vec2 screen) {
    const auto* touch = engine.find_service<engine::TouchControls>();
    if (!touch || !touch->touch_in_use() || !touch->joystick_visible() || !touch->joystick_area()) return std::nullopt;
    // Half the shorter side keeps the circle inside its area: a 300 by 200 rectangle gives a
    // radius of 100.
    if (const auto placed = engine::layout_screen_rect(*touch->joystick_area(), screen))
        return JoystickCircle{placed->center(), std::min(placed->width, placed->height) * 0.5f};
    // The fallback leaves a gap of 60 scaled pixels to the left and bottom edges. At scale 1 on a
    // 720 pixel high screen the radius is 90 and the centre is (150, 570).
    const float scale = engine::Graphics::reference_scale(screen);
    const float radius = 90.0f * scale;
    return JoystickCircle{{60.0f * scale + radius, screen.y - 60.0f * scale - radius}, radius};
}

// Reading clears the flag, so several clicks between two calls count as one.
bool InputMapping::take_click() {
    return std::exchange(clicked_, false);
}

void InputMapping::point_ui(engine::Engine& engine, bool looking) {
    auto& layout = engine.service<engine::UiLayout>();
    // Taken before the check for looking, so a tap made while looking is thrown away instead of
    // being replayed when a panel opens later.
    const bool tapped = take_tap();
    if (looking) {
        // A point outside the screen with the button up leaves no widget hovered or pressed.
        layout.pointer({-1.0f, -1.0f}, false);
        return;
    }
    // A tap means the button is already up again, so this press is followed at once by the release
    // in the next call.
    if (tapped) layout.pointer(pointer_, true);
    layout.pointer(pointer_, pointer_down_);
}

bool InputMapping::take_tap() {
    // A click still held is the once-a-frame look's to see.
    return std::exchange(went_down_, false) && !pointer_down_;
}

// The checks run in order of priority: touch rules capture out, then a pressable button on screen
// does, and only then can the game's lock or a live player ask for it.
bool wants_cursor_captured(const engine::Engine& engine) {
    const auto* touch = engine.find_service<engine::TouchControls>();
    // A finger points and drags; only a mouse is held for look.
    if (touch && touch->touch_in_use()) return false;
    if (const auto* layout = engine.find_service<engine::UiLayout>())
        for (const engine::UiElement& e : layout->elements()) {
            // Buttons on world-space canvases are part of the scene and do not free the cursor.
            if (!e.canvas || e.canvas->render_mode == engine::CanvasRenderMode::WorldSpace || !e.rect) continue;
            for (engine::Button* b : e.object->get_components<engine::Button>())
                if (b->accepts_press()) return false;
        }
    if (const auto* gui = engine.find_service<engine::Gui>())
        for (const engine::GuiDraw& d : gui->draws())
            if (d.kind == engine::GuiDrawKind::Button) return false;
    // Without the TouchControls service the cursor is never captured.
    return touch && (touch->cursor_locked() || touch->player_input_live());
}

}  // namespace app

// Pointer capture, the input style and game controllers.
namespace app {

namespace {

constexpr float kStickDeadZone = 0.2f;
constexpr float kMoveThreshold = 0.35f;
constexpr float kTriggerDown = 0.5f;
/// Mouse pixels of look per second at full right-stick deflection.
constexpr float kStickLookSpeed = 1100.0f;
/// Event polls whose motion is dropped after the pointer is taken.
constexpr int kSettlePolls = 2;

// The raw range is lopsided: -32768 / 32767 falls just below -1, so it is clamped, while 32767
// gives exactly 1.
float axis_value(Sint16 raw) { return std::max(-1.0f, static_cast<float>(raw) / 32767.0f); }

/// A stick's deflection past the dead zone, rescaled to 0..1 and squared for fine aim.
float shaped(float v) {
    const float magnitude = std::abs(v);
    if (magnitude < kStickDeadZone) return 0.0f;
    // Measuring from the edge of the dead zone makes the response start at 0 instead of jumping. A
    // deflection of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, squared to 0.25.
    const float t = (magnitude - kStickDeadZone) / (1.0f - kStickDeadZone);
    // The sign was lost in the magnitude and is put back here, so -0.6 gives -0.25.
    return std::copysign(t * t, v);
}

// These are the buttons that can be held. The shoulders, Y and start act once per press in
// controller_button, and the D-pad is read by menu_key_of.
std::optional<engine::InputAction> action_of_button(Uint8 button) {
    using engine::InputAction;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return InputAction::Jump;
        case SDL_CONTROLLER_BUTTON_B: return InputAction::Crouch;
        case SDL_CONTROLLER_BUTTON_X: return InputAction::Reload;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return InputAction::Sprint;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return InputAction::Melee;
        case SDL_CONTROLLER_BUTTON_BACK: return InputAction::FireMode;
        default: return std::nullopt;
    }
}

}  // namespace

// The mapping owns the pads opened in controller_device, so it must be destroyed before SDL is
// shut down.
InputMapping::~InputMapping() {
    for (void* pad : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
}

void InputMapping::motion_event(const SDL_Event& event, engine::Engine& engine) {
    engine::Input& in = engine.input();
    pointer_ = {event.motion.x * pixel_scale_.x, event.motion.y * pixel_scale_.y};
    in.set_mouse_position(pointer_);
    // In the touch style the view turns only while the button is down, as it would under a
    // dragging finger. The pointer position above is updated in either case.
    const bool drags = style_ == engine::InputStyle::Touch && pointer_down_;
    if ((!captured_ && !drags) || settle_polls_ > 0) return;
    in.add_mouse_motion({event.motion.xrel * pixel_scale_.x, event.motion.yrel * pixel_scale_.y});
}

void InputMapping::set_captured(bool captured) {
    // The count falls by calls of this method, not by events. Motion is dropped after the call
    // that captures and after the next one, and is let through from the third call on. Taking the
    // pointer again restarts the count.
    if (captured && !captured_) settle_polls_ = kSettlePolls;
    else if (settle_polls_ > 0) --settle_polls_;
    captured_ = captured;
}

// Mouse motion and stick movement say nothing about the style, so a nudged mouse or a drifting
// stick does not switch it.
std::optional<engine::InputStyle> InputMapping::style_of(const SDL_Event& event) {
    switch (event.type) {
        case SDL_FINGERDOWN: return engine::InputStyle::Touch;
        case SDL_KEYDOWN:
        case SDL_CONTROLLERBUTTONDOWN: return engine::InputStyle::Desktop;
        case SDL_MOUSEBUTTONDOWN:
            // A finger's press also arrives as a mouse press; only a real mouse counts.
            if (event.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
            return engine::InputStyle::Desktop;
        default: return std::nullopt;
    }
}

std::optional<engine::Key> InputMapping::menu_key_of(const SDL_Event& event) {
    if (event.type != SDL_CONTROLLERBUTTONDOWN) return std::nullopt;
    switch (event.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return engine::Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return engine::Key::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return engine::Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return engine::Key::Right;
        case SDL_CONTROLLER_BUTTON_A: return engine::Key::Enter;
        default: return std::nullopt;
    }
}

void InputMapping::controller_device(const SDL_Event& event, engine::Engine& engine) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        // `which` is a device index here; the pad's own events name its instance id.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
            controllers_.push_back(pad);
            engine.log().info(std::string("WINDOW: game controller connected: ") + SDL_GameControllerName(pad));
        }
        return;
    }
    // Removal names the instance id, so each open pad is asked for its own until one matches. The
    // loop must stop after the erase, which invalidates the iterator.
    for (auto it = controllers_.begin(); it != controllers_.end(); ++it) {
        auto* pad = static_cast<SDL_GameController*>(*it);
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) != event.cdevice.which) continue;
        SDL_GameControllerClose(pad);
        controllers_.erase(it);
        break;
    }
    engine.log().info("WINDOW: game controller disconnected");
    // Held actions and axes are shared by all pads rather than kept per pad, so one leaving lets
    // go of everything.
    release_controller(engine);
}

void InputMapping::release_controller(engine::Engine& engine) {
    for (std::size_t i = 0; i < pad_held_.size(); ++i)
        if (pad_held_[i]) hold_action(engine, static_cast<engine::InputAction>(i), false);
    // A pad that is gone sends no event to centre its sticks, and gamepad_frame would go on
    // turning the view from the last values.
    axes_.fill(0.0f);
}

void InputMapping::hold_action(engine::Engine& engine, engine::InputAction action, bool down) {
    const auto i = static_cast<std::size_t>(action);
    // Acting only on a change keeps the controller from disturbing other devices: a stick resting
    // near its centre reports "not held" again and again, and without this line each report would
    // release a movement key held on the keyboard.
    if (pad_held_[i] == down) return;
    pad_held_[i] = down;
    const engine::InputBinding& binding = engine.service<engine::PlayerOptions>().binding(action);
    if (const auto* key = std::get_if<engine::Key>(&binding)) engine.input().set_key(*key, down);
    else engine.input().set_mouse_button(std::get<engine::MouseButton>(binding), down);
}

void InputMapping::controller_button(const SDL_Event& event, engine::Engine& engine) {
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    const Uint8 button = event.cbutton.button;
    if (const auto action = action_of_button(button)) hold_action(engine, *action, down);
    // What follows happens once per press, so one push of a shoulder is a single wheel step.
    if (!down) return;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_START: engine.service<engine::TouchControls>().press_back(); break;
        case SDL_CONTROLLER_BUTTON_Y:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: engine.input().add_mouse_wheel(1.0f); break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: engine.input().add_mouse_wheel(-1.0f); break;
        default: break;
    }
}

void InputMapping::controller_axis(const SDL_Event& event, engine::Engine& engine) {
    using engine::InputAction;
    const Uint8 axis = event.caxis.axis;
    // The axis number comes from SDL and indexes a fixed array, so anything beyond it is dropped.
    if (axis >= axes_.size()) return;
    const float v = axis_value(event.caxis.value);
    // The right stick is only stored here. It can rest at a steady deflection without sending
    // events, so gamepad_frame reads it each frame.
    axes_[axis] = v;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            // Both directions are set on every event, so a stick thrown from one side to the other
            // lets go of the first. At v = -0.5 left is held and right released; at 0.1 both are
            // released.
            hold_action(engine, InputAction::MoveLeft, v < -kMoveThreshold);
            hold_action(engine, InputAction::MoveRight, v > kMoveThreshold);
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:  // down is positive
            hold_action(engine, InputAction::MoveForward, v < -kMoveThreshold);
            hold_action(engine, InputAction::MoveBack, v > kMoveThreshold);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: hold_action(engine, InputAction::Fire, v > kTriggerDown); break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: hold_action(engine, InputAction::Zoom, v > kTriggerDown); break;
        default: break;
    }
}

void InputMapping::gamepad_frame(engine::Engine& engine, double seconds) {
    if (!captured_) return;
    const engine::vec2 stick{shaped(axes_[SDL_CONTROLLER_AXIS_RIGHTX]), shaped(axes_[SDL_CONTROLLER_AXIS_RIGHTY])};
    if (stick.x == 0.0f && stick.y == 0.0f) return;
    // Scaling by the frame's length keeps the turning speed the same at any frame rate. Full
    // deflection for a 60th of a second adds about 18 pixels, and a deflection of 0.6 turns at 275
    // pixels a second.
    engine.input().add_mouse_motion(stick * kStickLookSpeed * static_cast<float>(seconds));
}

}  // namespace app
