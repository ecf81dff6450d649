#pragma once

#include "platform/engine/core/core.h"
#include "platform/engine/ui/ui.h"

struct ImDrawList;

namespace engine {
class Engine;
}

namespace app {

/// Where the close button of the full-screen ad sits on a screen of `screen` pixels.
[[nodiscard]] engine::UiRect ad_close_button(engine::vec2 screen);

/// Draws the simulated networks' ads as a player sees them: banner-type views at their
/// anchors, and over everything the full-screen ad that is up with its countdown and
/// close button. Each is a placeholder naming its network, kind and identifier.
void draw_ads(const engine::Engine& engine, ImDrawList& list, engine::vec2 screen);

/// While a full-screen ad is up it has the pointer: a left click on its close button closes
/// it. Returns true when an ad is up (the game then sees no pointer or key).
bool ad_takes_click(engine::Engine& engine, engine::vec2 screen, engine::vec2 click);

}  // namespace app
