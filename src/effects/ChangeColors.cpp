/*
 * Fades glow and paint materials towards targets that three on-screen buttons change. The buttons
 * touch only the targets and the cycling flag; update() then moves each material part of the
 * remaining way. Progress is read back from the materials: the glow cycle and the paint button
 * compare the present colour with the listed ones to find where they stand. start() has to run
 * before the first update, as it sets the initial brightness and paint targets.
 */
#include "effects/ChangeColors.h"

#include <algorithm>
#include <array>
#include <utility>

#include "effects/OrbitCamera.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"

namespace {

// Callers pass the present value as `from`, so each call covers a share of the gap that is left:
// from 1 towards 2 with k at 0.25 gives 1.25, then 1.4375. The clamp keeps a long frame from
// overshooting the target.
float fade(float from, float to, float k) { return from + (to - from) * std::clamp(k, 0.0f, 1.0f); }

engine::Color fade(const engine::Color& from, const engine::Color& to, float k) {
    k = std::clamp(k, 0.0f, 1.0f);
    return {from.r + (to.r - from.r) * k, from.g + (to.g - from.g) * k, from.b + (to.b - from.b) * k,
            from.a + (to.a - from.a) * k};
}

engine::Color scaled(const engine::Color& c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

void fade_float(engine::Material* material, const char* name, float to, float k) {
    if (material) material->set_float(name, fade(material->get_float(name), to, k));
}

void fade_color(engine::Material* material, const char* name, const engine::Color& to, float k) {
    if (material) material->set_color(name, fade(material->get_color(name), to, k));
}

}  // namespace

// The tolerance is needed because a fade closes in on its target without having to land on it
// exactly. A gap of 0.000005 in one channel passes (2.5e-11), while one of 0.00002 does not
// (4e-10).
bool ChangeColors::same_color(const engine::Color& a, const engine::Color& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b, da = a.a - b.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}

// Replaces whatever the scene stored in these three fields, so the paint always heads for the
// first pair at the beginning.
void ChangeColors::start() {
    curIllum = kStartIllum;
    colorPaint = front1;
    backcolorPaint = back1;
}

void ChangeColors::update() {
    const auto dt = static_cast<float>(engine().time().delta());
    fade_glow(dt);
    fade_paint(dt);
}

void ChangeColors::fade_glow(float dt) {
    // The factor is a share per frame: at a dt of 0.02 the first material covers 4% of its
    // remaining gap and the second 2%.
    fade_float(illumMat.get(), "_IllumAmount", curIllum, 2.0f * dt);
    fade_float(illumMat2.get(), "_IllumAmount", curIllum, dt);
    // Runs before the colour fades, so a glow that has just arrived sets off for its next colour
    // in the same frame.
    pick_glow_targets();
    fade_color(illumMat.get(), "_IllumColor", color, 6.0f * dt);
    fade_color(illumMat2.get(), "_IllumColor", color2nd, 6.0f * dt);
}

// The glow fades towards `color`, reaches it, matches it and moves on to the next, so it
// cycles 1 → 6 while the second material runs two steps ahead.
void ChangeColors::pick_glow_targets() {
    if (!lerpColors) {
        color = defColor;
        color2nd = defColor;
        return;
    }
    // The first material's colour is the cycle's only position marker; without it both targets
    // stay as they are.
    if (!illumMat) return;
    const engine::Color now = illumMat->get_color("_IllumColor");
    // Each entry holds the colour reached, then the next targets of the first and second material:
    // reaching color3 sends them to color4 and color6. color1 is handled by the test below, and
    // the null entry is skipped by the loop.
    const std::array<std::pair<const engine::Color*, std::pair<engine::Color, engine::Color>>, 6> steps{{
        {&color2, {color3, color5}}, {&color3, {color4, color6}}, {&color4, {color5, color1}},
        {&color5, {color6, color2}}, {&color6, {color1, color3}}, {nullptr, {}}}};
    // defColor is the way into the cycle: switched on while the glow rests there, it heads for
    // color2 first.
    if (same_color(now, color1) || same_color(now, defColor)) {
        color = color2;
        color2nd = color4;
        return;
    }
    // No match means the glow is still between colours and keeps its targets. Cycling switched on
    // during a fade to defColor therefore lets that fade finish first.
    for (const auto& [from, to] : steps)
        if (from && same_color(now, *from)) {
            color = to.first;
            color2nd = to.second;
            return;
        }
}

void ChangeColors::fade_paint(float dt) {
    fade_color(carpaint.get(), "_Color", colorPaint, 8.0f * dt);
    fade_color(carpaint.get(), "_BackColor", backcolorPaint, 4.0f * dt);
    // Alpha is dimmed along with the colour: (1, 0.5, 0, 1) becomes (0.3, 0.15, 0, 0.3).
    const engine::Color dim = scaled(colorPaint, 0.3f);
    for (engine::Material* paint : {paint1.get(), paint2.get(), paint3.get()}) fade_color(paint, "_Color", dim, 2.0f * dt);
}

void ChangeColors::ToggleIllumination() { curIllum = curIllum == min ? max : min; }

void ChangeColors::ToggleColorCycle() { lerpColors = !lerpColors; }

// Only a paint that has arrived at one of the six front colours steps on; while it still
// fades, a press does nothing.
void ChangeColors::NextPaint() {
    if (!carpaint) return;
    const std::array<std::pair<engine::Color, engine::Color>, 6> pairs{
        {{front1, back1}, {front2, back2}, {front3, back3}, {front4, back4}, {front5, back5}, {front6, back6}}};
    // The front colour alone identifies the pair; if two pairs share a front colour, the earlier
    // one is taken.
    const engine::Color now = carpaint->get_color("_Color");
    for (std::size_t k = 0; k < pairs.size(); ++k)
        if (same_color(now, pairs[k].first)) {
            // Front and back are assigned together so they stay a pair. The remainder wraps the
            // last step: k of 5 gives 6 % 6, back to the first pair.
            std::tie(colorPaint, backcolorPaint) = pairs[(k + 1) % pairs.size()];
            return;
        }
}

void ChangeColors::on_gui(engine::ImmediateGui& gui) {
    // The buttons hang from the bottom edge: on a screen 1080 high they start at y 1040 and end at
    // 1070.
    const auto h = static_cast<float>(engine().service<engine::Graphics>().screen_height());
    if (gui.button({10.0f, h - 40.0f, 140.0f, 30.0f}, kIllumButton)) ToggleIllumination();
    if (gui.button({160.0f, h - 40.0f, 140.0f, 30.0f}, kColorButton)) ToggleColorCycle();
    if (gui.button({310.0f, h - 40.0f, 140.0f, 30.0f}, kPaintButton)) NextPaint();
    gui.label({10.0f, 10.0f, 360.0f, 30.0f}, "Press Right-click to Rotate Camera(Scroll wheel to Zoom)");
    if (lerpColors) gui.label({10.0f, 40.0f, 360.0f, 30.0f}, "Illuminations-colors changing!");
    // The button's held state is copied on each GUI call, so letting go switches the orbit camera
    // off again.
    if (OrbitCamera* orbit = orbitCam.get()) orbit->set_enabled(engine().input().mouse_button(engine::MouseButton::Right));
}

void ChangeColors::describe(engine::TypeBuilder<ChangeColors>& type) {
    type.base<engine::Behaviour>();
    type.field("orbitCam", &ChangeColors::orbitCam)
        .field("illumMat", &ChangeColors::illumMat)
        .field("illumMat2", &ChangeColors::illumMat2)
        .field("min", &ChangeColors::min)
        .field("max", &ChangeColors::max)
        .field("defColor", &ChangeColors::defColor)
        .field("color1", &ChangeColors::color1)
        .field("color2", &ChangeColors::color2)
        .field("color3", &ChangeColors::color3)
        .field("color4", &ChangeColors::color4)
        .field("color5", &ChangeColors::color5)
        .field("color6", &ChangeColors::color6)
        .field("carpaint", &ChangeColors::carpaint)
        .field("paint1", &ChangeColors::paint1)
        .field("paint2", &ChangeColors::paint2)
        .field("paint3", &ChangeColors::paint3)
        .field("front1", &ChangeColors::front1)
        .field("back1", &ChangeColors::back1)
        .field("front2", &ChangeColors::front2)
        .field("back2", &ChangeColors::back2)
        .field("front3", &ChangeColors::front3)
        .field("back3", &ChangeColors::back3)
        .field("front4", &ChangeColors::front4)
        .field("back4", &ChangeColors::back4)
        .field("front5", &ChangeColors::front5)
        .field("back5", &ChangeColors::back5)
        .field("front6", &ChangeColors::front6)
        .field("back6", &ChangeColors::back6)
        .field("colorPaint", &ChangeColors::colorPaint)
        .field("backcolorPaint", &ChangeColors::backcolorPaint)
        .field("curIllum", &ChangeColors::curIllum)
        .field("color", &ChangeColors::color)
        .field("color2nd", &ChangeColors::color2nd)
        .field("lerpColors", &ChangeColors::lerpColors)
        .op("ToggleIllumination", &ChangeColors::ToggleIllumination)
        .op("ToggleColorCycle", &ChangeColors::ToggleColorCycle)
        .op("NextPaint", &ChangeColors::NextPaint);
}
