/*
 * Paints the simulated ads into an ImGui draw list and gives clicks to the full-screen one.
 * draw_ads asks the AdNetworks service for its views and open ad on each call, so no ad state is
 * kept here. Views arrive in reference units and are scaled per axis, while the full-screen ad is
 * laid out from the pixel size of the screen. Drawing and hit testing both take the button from
 * ad_close_button, so `screen` and `click` must be in the same pixels.
 */
#include "app/window/ad_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine.h"
#include "platform/sdk.h"

namespace app {

namespace {

// Grey is the answer for a value outside the listed networks.
ImU32 network_colour(sdk::Network network, int alpha) {
    switch (network) {
        case sdk::Network::Main: return IM_COL32(40, 90, 200, alpha);
        case sdk::Network::Video: return IM_COL32(140, 50, 170, alpha);
        case sdk::Network::Social: return IM_COL32(30, 140, 130, alpha);
    }
    return IM_COL32(90, 90, 90, alpha);
}

/// Reference units to pixels: the ad layout stretches with the window like the canvases.
engine::vec2 to_screen(engine::vec2 screen) {
    // The result is a pair of factors, not a position: a window twice the reference width gives x
    // = 2, by which draw_view multiplies.
    return {screen.x / engine::Graphics::kReferenceWidth, screen.y / engine::Graphics::kReferenceHeight};
}

void centred_text(ImDrawList& list, ImVec2 centre, float size, ImU32 colour, const std::string& text) {
    ImFont* font = ImGui::GetFont();
    // AddText takes the top left corner, so the text is measured at the same size, unwrapped, and
    // moved back by half its extent.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str());
    list.AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, text.c_str());
}

std::string label_of(sdk::Network network, sdk::AdKind kind) {
    return std::string("AD  ") + sdk::network_name(network) + " " + sdk::kind_name(kind);
}

void draw_view(ImDrawList& list, const sdk::ViewOnScreen& view, engine::vec2 scale) {
    const ImVec2 a(view.rect.x * scale.x, view.rect.y * scale.y);
    const ImVec2 b((view.rect.x + view.rect.width) * scale.x, (view.rect.y + view.rect.height) * scale.y);
    list.AddRectFilled(a, b, network_colour(view.network, 225));
    list.AddRect(a, b, IM_COL32(255, 255, 255, 200), 0.0f, 0, 2.0f);
    // The text follows the box height within 11 to 22 pixels: a box 50 high gives 14, one 30 high
    // would give 8.4 and is raised to 11.
    const float size = std::clamp((b.y - a.y) * 0.28f, 11.0f, 22.0f);
    const ImVec2 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    centred_text(list, ImVec2(mid.x, mid.y - size * 0.6f), size, IM_COL32_WHITE, label_of(view.network, view.kind));
    centred_text(list, ImVec2(mid.x, mid.y + size * 0.6f), size * 0.8f, IM_COL32(230, 230, 230, 255), view.id);
}

std::string countdown_text(const sdk::OpenAd& ad) {
    // Rounded up so that the count reaches 0 only when the time is over: 14.2 s into a 15 s ad it
    // still shows 1.
    const int left = static_cast<int>(std::ceil(std::max(0.0, ad.length - ad.elapsed)));
    // An interstitial has no reward or video wording, and its line goes blank once the close
    // button can be shown.
    if (ad.kind == sdk::AdKind::Interstitial) return ad.closable() ? "" : "Close in " + std::to_string(left) + " s";
    if (!ad.would_skip()) return ad.kind == sdk::AdKind::Rewarded ? "Reward earned" : "Video finished";
    return (ad.kind == sdk::AdKind::Rewarded ? "Reward in " : "Video ends in ") + std::to_string(left) + " s";
}

void draw_open_ad(ImDrawList& list, const sdk::OpenAd& ad, engine::vec2 screen) {
    list.AddRectFilled(ImVec2(0, 0), ImVec2(screen.x, screen.y), IM_COL32(10, 10, 14, 250));
    const float unit = std::min(screen.x, screen.y);
    const ImVec2 a(screen.x * 0.12f, screen.y * 0.14f), b(screen.x * 0.88f, screen.y * 0.86f);
    list.AddRectFilled(a, b, network_colour(ad.network, 255), 8.0f);
    const ImVec2 mid(screen.x * 0.5f, screen.y * 0.5f);
    centred_text(list, ImVec2(mid.x, mid.y - unit * 0.08f), unit * 0.07f, IM_COL32_WHITE, label_of(ad.network, ad.kind));
    centred_text(list, mid, unit * 0.035f, IM_COL32(235, 235, 235, 255), ad.id);
    centred_text(list, ImVec2(mid.x, mid.y + unit * 0.09f), unit * 0.04f, IM_COL32(255, 230, 120, 255), countdown_text(ad));
    if (ad.kind != sdk::AdKind::Interstitial && ad.would_skip()) {
        // Progress of the video along the box's foot.
        const float done = static_cast<float>(std::clamp(ad.elapsed / std::max(ad.length, 1e-6), 0.0, 1.0));
        // With 5 of 20 s elapsed the bar fills a quarter of the box's width; the floor under the
        // length avoids a division by zero.
        list.AddRectFilled(ImVec2(a.x, b.y - 8.0f), ImVec2(a.x + (b.x - a.x) * done, b.y), IM_COL32(255, 230, 120, 255));
    }
    if (!ad.closable()) return;
    const engine::UiRect close = ad_close_button(screen);
    const ImVec2 c0(close.x, close.y), c1(close.x + close.width, close.y + close.height);
    list.AddRectFilled(c0, c1, IM_COL32(30, 30, 30, 230), 6.0f);
    list.AddRect(c0, c1, IM_COL32(255, 255, 255, 220), 6.0f, 0, 2.0f);
    centred_text(list, ImVec2((c0.x + c1.x) * 0.5f, (c0.y + c1.y) * 0.5f), close.height * 0.45f, IM_COL32_WHITE,
                 ad.would_skip() ? "Skip  X" : "Close  X");
}

}  // namespace

engine::UiRect ad_close_button(engine::vec2 screen) {
    const float unit = std::min(screen.x, screen.y);
    const float w = unit * 0.26f, h = unit * 0.08f;
    // The 0.88 and 0.14 repeat the right and top edges of the box in draw_open_ad and must change
    // with them. On 1000 x 500 the unit is 500, so the button is 130 x 40 at (740, 80).
    return {screen.x * 0.88f - w - unit * 0.02f, screen.y * 0.14f + unit * 0.02f, w, h};
}

void draw_ads(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen) {
    const auto* networks = engine.find_service<sdk::AdNetworks>();
    if (!networks) return;
    const engine::vec2 scale = to_screen(screen);
    for (const sdk::ViewOnScreen& view : networks->views_on_screen()) draw_view(list, view, scale);
    if (const auto ad = networks->open_ad()) draw_open_ad(list, *ad, screen);
}

bool ad_takes_click(engine::Engine& engine, engine::vec2 screen, engine::vec2 click) {
    auto& networks = engine.service<sdk::AdNetworks>();
    if (!networks.open_ad()) return false;
    if (ad_close_button(screen).contains(click)) networks.close_open_ad();
    // A click beside the button is taken as well, so it does not reach the game behind the ad.
    return true;
}

}  // namespace app
