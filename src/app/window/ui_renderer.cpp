/*
 * Paints one frame of 2D interface into ImGui's background draw list, without opening ImGui
 * windows. create sets up a private context, the two fonts and the OpenGL backend, all of which
 * render relies on. render then paints in a fixed order, later layers covering earlier ones: scene
 * widgets, focus outline, minimap, joystick, recorded GUI calls, ads, notices and the overlay
 * line. The helpers turn engine rectangles and colours into draw list shapes, and widget, recorded
 * and overlay text goes through draw_text, which adds an outline from the second font or from
 * shifted copies.
 */
#include "app/window/ui_renderer.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "app/window/ad_overlay.h"
#include "app/window/input_mapping.h"
#include "app/window/shader_sources.h"

#include "platform/engine.h"
#include "platform/engine/ui/ui.h"
#include "platform/engine/render/render.h"
#include "platform/kit/hit_indicator.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_registry.h"
#include "platform/minimap.h"
#include "platform/touch_controls.h"

namespace app {

namespace {

constexpr float kBakedFontSize = 32.0f;
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kPi = 3.14159265f;
/// The atlas's fonts: the text, and its outline (add_fonts).
constexpr int kTextFont = 0;
// The indices follow the order in which add_fonts adds the fonts, so the two must change together.
constexpr int kOutlineFont = 1;
// Gives draw_minimap's loop an empty list to walk when there is no registry.
const std::vector<kit::NpcBrain*> kNoNpcs;

ImU32 to_imgui(const engine::Color& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

engine::Color multiply(const engine::Color& a, const engine::Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

ImVec2 min_of(const engine::UiRect& r) { return {r.x, r.y}; }
ImVec2 max_of(const engine::UiRect& r) { return {r.x + r.width, r.y + r.height}; }

/// A pie from the top, clockwise, covering `amount` of the rectangle.
void radial_fill(ImDrawList& list, const engine::UiRect& r, float amount, ImU32 color) {
    if (amount <= 0.0f) return;
    const ImVec2 c(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
    // The full diagonal is twice the distance to a corner, so the pie's rim lies outside the
    // rectangle and the clip gives it straight sides.
    const float radius = std::hypot(r.width, r.height);
    list.PushClipRect(min_of(r), max_of(r), true);
    list.PathLineTo(c);
    // A full turn takes 48 steps. An amount of 0.25 takes 12, from -90 degrees to 0, which is top
    // to right because y grows downward.
    const int steps = std::max(2, static_cast<int>(48 * amount));
    for (int i = 0; i <= steps; ++i) {
        const float a = -kPi * 0.5f + 2.0f * kPi * amount * static_cast<float>(i) / static_cast<float>(steps);
        list.PathLineTo(ImVec2(c.x + std::cos(a) * radius, c.y + std::sin(a) * radius));
    }
    list.PathFillConvex(color);  // a pie over half is not convex, but ImGui fans it from the centre
    list.PopClipRect();
}

ImVec2 aligned(engine::TextAlignment alignment, const engine::UiRect& r, ImVec2 size) {
    // The enum's value is read as a cell of a 3 by 3 grid, row by row: 5 gives column 2 and row 1,
    // right-aligned and vertically centred. Reordering the enumerators would move text.
    const int index = static_cast<int>(alignment);
    const int column = index % 3, row = index / 3;
    const float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - size.x) * 0.5f : r.x + r.width - size.x;
    const float y = row == 0 ? r.y : row == 1 ? r.y + (r.height - size.y) * 0.5f : r.y + r.height - size.y;
    return {x, y};
}

/// Text drawn smaller than this (pixels) is outlined by eight copies shifted a pixel each way:
/// shrunk that far, the thickened font's outline would close the gaps between strokes.
constexpr float kThickenedOutlineMinSize = kBakedFontSize * 0.4f;

/// Light text gets a dark outline, so it reads on snow and bright sky as well as in shade.
void draw_text(ImDrawList& list, const engine::UiRect& r, const std::string& text, float size, ImU32 color,
               engine::TextAlignment alignment) {
    if (text.empty() || size <= 0.5f) return;
    ImFont* font = ImGui::GetIO().Fonts->Fonts[kTextFont];
    // ImGui takes a wrap width of zero as no wrapping, so even an empty rectangle gets a width of
    // one text size.
    const float wrap = std::max(r.width, size);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
    // The block of lines is aligned as a whole; within it, wrapped lines stay left-aligned.
    const ImVec2 at = aligned(alignment, r, extent);
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
    // Rec. 709 weights: white gives 1, while pure red gives 0.2126, which is below the threshold
    // and so gets no outline.
    const float luminance = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    if (luminance > 0.35f && c.w > 0.05f) {
        if (size >= kThickenedOutlineMinSize) {
            // As dark as the text is opaque: one layer, where the shifted copies below pile up.
            const ImU32 outline = ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, c.w));
            // Thickening leaves the glyphs' advances alone, so the outline lines up with the text
            // when drawn at the same position, size and wrap width.
            list.AddText(ImGui::GetIO().Fonts->Fonts[kOutlineFont], size, at, outline, text.c_str(), nullptr, wrap);
        } else {
            const ImU32 outline = ImGui::ColorConvertFloat4ToU32(ImVec4(0.0f, 0.0f, 0.0f, std::min(1.0f, c.w * 0.9f)));
            constexpr float kSteps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
            for (const auto& d : kSteps)
                list.AddText(font, size, ImVec2(at.x + d[0], at.y + d[1]), outline, text.c_str(), nullptr, wrap);
        }
    }
    // Drawn last, so the text covers the middle of the outline and only its margin shows.
    list.AddText(font, size, at, color, text.c_str(), nullptr, wrap);
}

ImU32 button_fill(engine::GuiButtonLook look) {
    switch (look) {
        case engine::GuiButtonLook::Held: return IM_COL32(70, 70, 70, 220);
        case engine::GuiButtonLook::Hovered: return IM_COL32(110, 110, 110, 220);
        case engine::GuiButtonLook::Normal: break;
    }
    return IM_COL32(50, 50, 50, 200);
}

/// One call the immediate-mode pass recorded.
void draw_gui_call(ImDrawList& list, const engine::GuiDraw& d) {
    const engine::UiRect& r = d.rect;
    switch (d.kind) {
        case engine::GuiDrawKind::Box:
            list.AddRectFilled(min_of(r), max_of(r), IM_COL32(0, 0, 0, 150), 4.0f);
            list.AddRect(min_of(r), max_of(r), IM_COL32(255, 255, 255, 90), 4.0f);
            draw_text(list, r, d.text, 16.0f, IM_COL32_WHITE, engine::TextAlignment::UpperCenter);
            break;
        case engine::GuiDrawKind::Label:
            draw_text(list, r, d.text, 16.0f, IM_COL32_WHITE, engine::TextAlignment::UpperLeft);
            break;
        case engine::GuiDrawKind::Button:
            list.AddRectFilled(min_of(r), max_of(r), button_fill(d.look), 4.0f);
            list.AddRect(min_of(r), max_of(r), IM_COL32(255, 255, 255, 120), 4.0f);
            draw_text(list, r, d.text, 16.0f, IM_COL32_WHITE, engine::TextAlignment::MiddleCenter);
            break;
    }
}

/// The damage direction as a glowing arc on the circle around the screen's centre that
/// the indicator's rectangle sits on, facing the side the blow came from.
void draw_hit_arc(ImDrawList& list, const engine::GameObject& object, const engine::UiRect& r, engine::vec2 screen) {
    // The arc takes its colour and opacity from the object's Image, so an object without one, or
    // with a faded one, draws nothing.
    const auto* image = object.get_component<engine::Image>();
    if (!image || !image->enabled() || image->color.a <= 0.01f) return;
    const ImVec2 centre(screen.x * 0.5f, screen.y * 0.5f);
    const engine::vec2 to = r.center() - engine::vec2(centre.x, centre.y);
    const float radius = std::max(glm::length(to), 40.0f);
    // Both atan2 and PathArcTo work here with y downward, so no sign is flipped. A rectangle 200
    // pixels right of the centre gives radius 200 and angle 0, and an arc of about 48 degrees
    // around it. At the exact centre the angle is 0 and the radius 40.
    const float angle = std::atan2(to.y, to.x);
    constexpr float kHalfSpan = 0.42f;
    const float thickness = std::max(6.0f, r.height * 0.6f);
    const engine::Color c = image->color;
    for (int layer = 0; layer < 3; ++layer) {
        // A soft wide glow under a bright core.
        const float a = c.a * (layer == 2 ? 1.0f : 0.35f);
        // The widest stroke goes first and the core last. Opacity builds up where they overlap:
        // for a fully opaque image the outer band has 0.35 and the next about 0.58.
        const float w = thickness * (layer == 0 ? 2.6f : layer == 1 ? 1.6f : 1.0f);
        list.PathArcTo(centre, radius, angle - kHalfSpan, angle + kHalfSpan, 32);
        list.PathStroke(ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, a)), 0, w);
    }
}

/// Where a canvas's widgets go on the screen. A world-space canvas far away (a dinosaur's
/// health bar) would shrink to a few pixels: it grows about its centre up to a height that
/// still reads.
struct CanvasPlacement {
    // Pixels for each reference unit before growth, which is kept apart because widget rectangles
    // are already in pixels.
    float scale = 1.0f;
    float growth = 1.0f;
    engine::vec2 centre{0.0f};

    // Size and distance from the centre grow by the same factor, so the canvas keeps its layout.
    // With centre x 100 and growth 2, a rectangle 10 wide centred at 110 becomes 20 wide centred
    // at 120.
    [[nodiscard]] engine::UiRect grown(const engine::UiRect& r) const {
        if (growth == 1.0f) return r;
        const engine::vec2 c = centre + (r.center() - centre) * growth;
        return {c.x - r.width * growth * 0.5f, c.y - r.height * growth * 0.5f, r.width * growth, r.height * growth};
    }
};

/// Pixels a world-space canvas is drawn at least, and the most it grows to get there.
constexpr float kMinWorldCanvasHeight = 7.0f;
constexpr float kMaxWorldCanvasGrowth = 4.0f;

/// Reference units to pixels for the widgets of `canvas`: its screen scale, or for a world
/// canvas the projected height over its rectangle's height.
float canvas_scale(const engine::Canvas& canvas, engine::vec2 screen, const engine::UiRect* projected) {
    if (canvas.render_mode != engine::CanvasRenderMode::WorldSpace || !projected) return canvas.scale_for(screen);
    const auto* rect = canvas.game_object().get_component<engine::RectTransform>();
    if (!rect || rect->size_delta.y <= 0.0f) return 1.0f;
    // A canvas 30 units high that covers 21 pixels on the screen gives 0.7 pixels for each unit.
    return projected->height / rect->size_delta.y;
}

CanvasPlacement placement_of(const engine::Canvas& canvas, engine::vec2 screen) {
    const auto* root_rect = canvas.game_object().get_component<engine::RectTransform>();
    const auto projected = root_rect ? root_rect->screen_rect() : std::nullopt;
    // A plain copy: reading through the optional inlined here trips a false warning in GCC 12.
    const engine::UiRect area = projected.value_or(engine::UiRect{});
    CanvasPlacement out;
    out.scale = canvas_scale(canvas, screen, projected ? &area : nullptr);
    if (canvas.render_mode == engine::CanvasRenderMode::WorldSpace && projected && area.height > 0.0f) {
        // A canvas 3.5 pixels high grows by 2 to reach 7. One of 1 pixel would need 7 but stops at
        // 4, and one of 20 pixels keeps its size because the factor never falls below 1.
        out.growth = std::clamp(kMinWorldCanvasHeight / area.height, 1.0f, kMaxWorldCanvasGrowth);
        out.centre = area.center();
    }
    return out;
}

/// Atlas pixels the outline font's glyphs reach beyond the text's: about a pixel of outline on
/// text of 18 pixels, which is what each size gets as the font scales.
constexpr int kOutlineReach = 2;

/// Grows every glyph of `font` by kOutlineReach atlas pixels on each side and spreads its
/// coverage over that margin (the most of the square around each pixel): the font then draws
/// a text's dark outline in one pass where eight shifted copies were drawn before.
void thicken_glyphs(ImFontAtlas& atlas, ImFont& font) {
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    // Coverage is read from a copy, because pixels already thickened would otherwise feed into
    // their neighbours and spread the outline further.
    const std::vector<unsigned char> original(alpha, alpha + static_cast<std::size_t>(width) * height);
    const float du = 1.0f / static_cast<float>(width), dv = 1.0f / static_cast<float>(height);
    const float reach = static_cast<float>(kOutlineReach);
    for (ImFontGlyph& g : font.Glyphs) {
        if (!g.Visible) continue;
        // The product can land just under a whole pixel, such as 36.9999, which a plain cast would
        // cut to 36; rounding gives the glyph's true edge.
        const int x0 = static_cast<int>(std::lround(g.U0 * static_cast<float>(width))) - kOutlineReach;
        const int y0 = static_cast<int>(std::lround(g.V0 * static_cast<float>(height))) - kOutlineReach;
        const int x1 = static_cast<int>(std::lround(g.U1 * static_cast<float>(width))) + kOutlineReach;
        const int y1 = static_cast<int>(std::lround(g.V1 * static_cast<float>(height))) + kOutlineReach;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
                unsigned char most = 0;
                // These search bounds are inclusive, hence height - 1 and width - 1, while y1 and
                // x1 above are exclusive ends.
                for (int sy = std::max(y - kOutlineReach, 0); sy <= std::min(y + kOutlineReach, height - 1); ++sy)
                    for (int sx = std::max(x - kOutlineReach, 0); sx <= std::min(x + kOutlineReach, width - 1); ++sx)
                        most = std::max(most, original[static_cast<std::size_t>(sy) * width + sx]);
                alpha[static_cast<std::size_t>(y) * width + x] = most;
            }
        // The quad and its texture area grow by the same number of pixels, so the strokes keep
        // their place and scale. This holds only with one atlas pixel per font pixel, which
        // add_fonts arranges.
        g.X0 -= reach;
        g.Y0 -= reach;
        g.X1 += reach;
        g.Y1 += reach;
        g.U0 -= reach * du;
        g.V0 -= reach * dv;
        g.U1 += reach * du;
        g.V1 += reach * dv;
    }
}

/// The text font, then the same font thickened for outlines (kOutlineFont). Glyphs sit far
/// enough apart in the atlas that thickened ones do not reach their neighbours.
void add_fonts(ImFontAtlas& atlas) {
    // Five pixels: a grown glyph takes up to two of them, and the search square of its outermost
    // pixel looks two further, still short of the neighbour.
    atlas.TexGlyphPadding = 2 * kOutlineReach + 1;
    ImFontConfig outline;
    // One atlas pixel per font pixel across, so the outline reaches as far sideways as up and down.
    outline.OversampleH = 1;
    std::error_code ec;
    // The overload with an error code reports a failed lookup as false where the other one would
    // throw.
    if (std::filesystem::exists(kFontFile, ec) && atlas.AddFontFromFileTTF(kFontFile, kBakedFontSize))
        atlas.AddFontFromFileTTF(kFontFile, kBakedFontSize, &outline);
    // Both fonts must come from the same source for the outline to fit the text, so a single
    // loaded font is dropped and the built-in one is added twice.
    if (atlas.Fonts.size() < 2) {
        atlas.Clear();
        atlas.AddFontDefault();
        atlas.AddFontDefault(&outline);
    }
    atlas.Build();
    // This edits the baked pixels in place, so it has to come after Build and before the OpenGL
    // backend uploads the atlas as a texture.
    thicken_glyphs(atlas, *atlas.Fonts[kOutlineFont]);
}

}  // namespace

std::unique_ptr<UiRenderer> UiRenderer::create(TextureLookup textures, std::string& error) {
    std::unique_ptr<UiRenderer> ui(new UiRenderer);
    ui->textures_ = std::move(textures);
    IMGUI_CHECKVERSION();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ui->context_ = ImGui::CreateContext();
    // CreateContext leaves an already current context in place, so the new one is selected by hand
    // before its IO and backend are set up.
    ImGui::SetCurrentContext(ui->context_);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    add_fonts(*io.Fonts);
    if (!ImGui_ImplOpenGL3_Init(ui_shader_version())) {
        error = "WINDOW: the ImGui OpenGL 3 backend did not start";
        ImGui::DestroyContext(ui->context_);
        // Cleared so that the destructor, which runs when ui goes out of scope here, does not shut
        // down a backend that never started.
        ui->context_ = nullptr;
        ImGui::SetCurrentContext(previous);
        return nullptr;
    }
    return ui;
}

UiRenderer::~UiRenderer() {
    if (!context_) return;
    // The backend keeps its state in the current context, so this one has to be selected, and the
    // shutdown has to come before the context is destroyed.
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
}

void UiRenderer::render(const engine::Engine& engine, const UiFrame& frame) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height));
    // ImGui needs a positive time step, so a zero or negative delta becomes 0.0001 seconds.
    io.DeltaTime = static_cast<float>(std::max(frame.delta, 1e-4));
    ImGui_ImplOpenGL3_NewFrame();
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    const engine::vec2 screen(static_cast<float>(frame.width), static_cast<float>(frame.height));
    const float scale = engine::Graphics::reference_scale(screen);

    draw_widgets(engine, list, screen);
    if (frame.focus) {
        const engine::UiRect& f = *frame.focus;
        // The frame stands three pixels outside the widget on each side, so it does not cover the
        // widget's edge.
        list.AddRect(ImVec2(f.x - 3, f.y - 3), ImVec2(f.x + f.width + 3, f.y + f.height + 3), IM_COL32(255, 214, 90, 255), 4.0f,
                     0, 3.0f);
    }
    draw_minimap(engine, list, scale, screen);
    draw_joystick(engine, list, screen);
    draw_recorded_gui(engine, list);
    draw_ads(engine, list, screen);
    draw_notices(list, frame.notices, screen);
    if (!frame.overlay.empty()) {
        // The bottom-left corner: the HUD's counters hold the top, the joystick sits higher.
        const float y = screen.y - 28.0f;
        const engine::UiRect r{8.0f, y + 2.0f, 600.0f, 24.0f};
        list.AddRectFilled(ImVec2(4, y), ImVec2(8.0f + ImGui::GetFont()->CalcTextSizeA(18.0f, FLT_MAX, 0, frame.overlay.c_str()).x + 4.0f, y + 24.0f),
                           IM_COL32(0, 0, 0, 160));
        draw_text(list, r, frame.overlay, 18.0f, IM_COL32(255, 255, 120, 255), engine::TextAlignment::UpperLeft);
    }
    // Render closes the frame and fills the draw data that the backend then submits; nothing can
    // be added to the list after it.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void UiRenderer::draw_widgets(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen) {
    const auto* layout = engine.find_service<engine::UiLayout>();
    if (!layout) return;
    // Keeps each canvas's placement for this frame, so it is worked out once however many widgets
    // the canvas has.
    std::map<const engine::Canvas*, CanvasPlacement> placements;
    for (const engine::UiElement& e : layout->elements()) {
        if (!e.rect || !e.canvas) continue;
        auto found = placements.find(e.canvas);
        if (found == placements.end()) found = placements.emplace(e.canvas, placement_of(*e.canvas, screen)).first;
        const CanvasPlacement& placement = found->second;
        const engine::UiRect r = placement.grown(*e.rect);
        // Font sizes are in reference units and need both factors, while the layout's rectangles
        // are already in pixels and take only the growth. A size of 40 with scale 0.1 and growth 2
        // is drawn at 8 pixels.
        const float scale = placement.scale * placement.growth;
        const engine::GameObject& object = *e.object;
        const auto* button = object.get_component<engine::Button>();
        const bool button_live = button && button->enabled();
        const engine::Color tint = button_live ? button->state_color() : engine::Color{};
        bool drew_image = false;
        // The arc replaces everything else this object would draw, its images and texts included.
        if (object.get_component<kit::HitIndicator>()) {
            draw_hit_arc(list, object, r, screen);
            continue;
        }
        for (const engine::Image* image : object.get_components<engine::Image>()) {
            if (!image->enabled()) continue;
            // Set before the fill is looked at, so an image filled to nothing still keeps the
            // plain button and slider shapes below from appearing.
            drew_image = true;
            engine::Color color = multiply(image->color, tint);
            unsigned texture = 0;
            ImVec2 uv0(0, 0), uv1(1, 1);
            if (image->sprite) {
                if (image->sprite->texture && textures_) texture = textures_(image->sprite->texture);
                color = multiply(color, image->sprite->color);
                const engine::vec4 sr = image->sprite->rect;
                // The sprite's rect is x, y, width and height in texels; without a positive size
                // the whole texture is used. A rect of 64, 0, 32, 32 in a 128 by 128 texture gives
                // u 0.5 to 0.75 and v 0 to 0.25.
                if (texture && sr.z > 0.0f && sr.w > 0.0f) {
                    const auto w = static_cast<float>(image->sprite->texture->width());
                    const auto h = static_cast<float>(image->sprite->texture->height());
                    uv0 = ImVec2(sr.x / w, sr.y / h);
                    uv1 = ImVec2((sr.x + sr.z) / w, (sr.y + sr.w) / h);
                }
            }
            const ImU32 c = to_imgui(color);
            // A radial fill is drawn in plain colour and does not sample the sprite's texture.
            if (image->fill_method == engine::FillMethod::Radial) {
                radial_fill(list, r, std::clamp(image->fill_amount, 0.0f, 1.0f), c);
                continue;
            }
            const engine::UiRect shown = image->filled_rect(r);
            if (shown.width <= 0.0f || shown.height <= 0.0f) continue;
            if (texture) {
                // The fill crops the sprite the same way it crops the rectangle.
                const float fx0 = (shown.x - r.x) / r.width, fx1 = (shown.x + shown.width - r.x) / r.width;
                const float fy0 = (shown.y - r.y) / r.height, fy1 = (shown.y + shown.height - r.y) / r.height;
                // With the left half of the rectangle shown, fx0 is 0 and fx1 is 0.5, so a sprite
                // spanning u 0.5 to 0.75 is cut at 0.625 and is not squeezed.
                const ImVec2 a(uv0.x + (uv1.x - uv0.x) * fx0, uv0.y + (uv1.y - uv0.y) * fy0);
                const ImVec2 b(uv0.x + (uv1.x - uv0.x) * fx1, uv0.y + (uv1.y - uv0.y) * fy1);
                list.AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), min_of(shown),
                              max_of(shown), a, b, c);
            } else {
                list.AddRectFilled(min_of(shown), max_of(shown), c);
            }
        }
        // A button without an enabled image still needs a visible shape, so it gets a plain
        // rectangle in its state colour.
        if (button_live && !drew_image) list.AddRectFilled(min_of(r), max_of(r), to_imgui(tint), 4.0f);
        if (const auto* slider = object.get_component<engine::Slider>(); slider && slider->enabled() && !drew_image) {
            const float mid = r.y + r.height * 0.5f;
            list.AddRectFilled(ImVec2(r.x, mid - 3), ImVec2(r.x + r.width, mid + 3), IM_COL32(200, 200, 200, 200), 3);
            // The knob's centre runs from the left edge at 0 to the right edge at 1, so half of it
            // sticks out at either end.
            const float x = r.x + r.width * slider->normalized_value();
            list.AddCircleFilled(ImVec2(x, mid), std::max(6.0f, r.height * 0.4f), IM_COL32(255, 255, 255, 255));
        }
        for (const engine::Text* text : object.get_components<engine::Text>()) {
            if (!text->enabled()) continue;
            draw_text(list, r, text->text, static_cast<float>(text->font_size) * scale, to_imgui(text->color), text->alignment);
        }
    }
}

void UiRenderer::draw_minimap(const engine::Engine& engine, ImDrawList& list, float scale, engine::vec2 screen) {
    const auto* graphics = engine.find_service<engine::Graphics>();
    if (!graphics || graphics->minimaps().empty()) return;
    // Only the first registered minimap is drawn. Without a centre of its own it follows the main
    // camera, and with neither there is no radar.
    const engine::Minimap* minimap = graphics->minimaps().front();
    const engine::Transform* centre = minimap->centre.get();
    if (!centre) {
        const engine::Camera* camera = graphics->main_camera();
        if (!camera) return;
        centre = &camera->game_object().transform();
    }
    // Where the scene data places it; a radar without a rectangle sits in the top-right corner.
    float radius = minimap->size * 0.5f * scale;
    ImVec2 c(screen.x - radius - 20.0f * scale, radius + 20.0f * scale);
    if (const auto placed = engine::layout_screen_rect(minimap->game_object(), screen)) {
        // Half the shorter side, so the circle fits inside a rectangle that is not square.
        radius = std::min(placed->width, placed->height) * 0.5f;
        c = ImVec2(placed->center().x, placed->center().y);
    }
    list.AddCircleFilled(c, radius, IM_COL32(20, 40, 20, 170), 48);
    list.AddCircle(c, radius, IM_COL32(160, 230, 160, 220), 48, 2.0f);
    list.AddCircle(c, radius * 0.5f, IM_COL32(160, 230, 160, 90), 48, 1.0f);
    // The radar turns with the centre: its forward is up.
    const engine::vec3 forward = centre->forward();
    const float yaw = std::atan2(forward.x, forward.z);
    const float cs = std::cos(yaw), sn = std::sin(yaw);
    const engine::vec3 origin = centre->position();
    // The range is a divisor below, so it is kept at 1 or more.
    const float range = std::max(minimap->range, 1.0f);
    const auto* npcs = engine.find_service<kit::NpcRegistry>();
    for (const kit::NpcBrain* npc : npcs ? npcs->npcs() : kNoNpcs) {
        const engine::vec3 d = npc->game_object().transform().position() - origin;
        // Rotates the offset into the centre's own right and forward axes. With the centre facing
        // +x, the yaw is 90 degrees and an NPC 10 units along +x lands at (0, 10), straight ahead;
        // y is subtracted when drawing because screen y grows downward.
        engine::vec2 local(d.x * cs - d.z * sn, d.x * sn + d.z * cs);
        local *= radius / range;
        const float length = glm::length(local);
        // Dots past the rim are pulled back along their own direction, so a distant NPC still
        // shows its bearing: with radius 100, one at 250 pixels is drawn at 96.
        if (length > radius - 4.0f) local *= (radius - 4.0f) / length;
        list.AddCircleFilled(ImVec2(c.x + local.x, c.y - local.y), std::max(3.0f, 4.0f * scale), IM_COL32(230, 50, 40, 255));
    }
    const float s = 7.0f * scale;
    list.AddTriangleFilled(ImVec2(c.x, c.y - s), ImVec2(c.x - s * 0.7f, c.y + s * 0.7f), ImVec2(c.x + s * 0.7f, c.y + s * 0.7f),
                           IM_COL32(255, 255, 255, 255));
}

void UiRenderer::draw_joystick(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen) {
    const auto stick = joystick_circle(engine, screen);
    if (!stick) return;
    const float radius = stick->radius;
    const ImVec2 c(stick->centre.x, stick->centre.y);
    const engine::vec2 move = engine.find_service<engine::TouchControls>()->joystick_deflection();
    list.AddCircleFilled(c, radius, IM_COL32(255, 255, 255, 50), 40);
    list.AddCircle(c, radius, IM_COL32(255, 255, 255, 140), 40, 2.0f);
    // At a deflection of length 1 the knob moves by 0.55 of the radius, and with its own 0.42 it
    // reaches 0.97, just inside the ring.
    list.AddCircleFilled(ImVec2(c.x + move.x * radius * 0.55f, c.y - move.y * radius * 0.55f), radius * 0.42f,
                         IM_COL32(255, 255, 255, 150), 32);
}

void UiRenderer::draw_notices(ImDrawList& list, const std::vector<std::string>& notices, engine::vec2 screen) {
    constexpr float kSize = 18.0f;
    // A 1280 pixel screen gets the full 1000, an 800 pixel one gets 760, leaving 20 on each side.
    const float width = std::min(screen.x - 40.0f, 1000.0f);
    float y = 110.0f;
    for (const std::string& text : notices) {
        // Measured with the same font, size and wrap width as the text is drawn with below, so the
        // panel fits its lines; the 24 is the 12 pixel padding on both sides.
        const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(kSize, FLT_MAX, width - 24.0f, text.c_str());
        const float x = (screen.x - width) * 0.5f;
        list.AddRectFilled(ImVec2(x, y), ImVec2(x + width, y + extent.y + 16.0f), IM_COL32(60, 10, 10, 230), 6.0f);
        list.AddRect(ImVec2(x, y), ImVec2(x + width, y + extent.y + 16.0f), IM_COL32(255, 170, 150, 200), 6.0f);
        list.AddText(ImGui::GetFont(), kSize, ImVec2(x + 12.0f, y + 8.0f), IM_COL32_WHITE, text.c_str(), nullptr, width - 24.0f);
        // The panel is 16 pixels higher than its text, so a step of 24 leaves a gap of 8 before
        // the next one.
        y += extent.y + 24.0f;
    }
}

void UiRenderer::draw_recorded_gui(const engine::Engine& engine, ImDrawList& list) {
    // Calls are replayed in the order the list holds them, so a later one covers an earlier one;
    // without the Gui service nothing is drawn.
    if (const auto* gui = engine.find_service<engine::Gui>())
        for (const engine::GuiDraw& d : gui->draws()) draw_gui_call(list, d);
}

}  // namespace app
