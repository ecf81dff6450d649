/*
 * Picks the one button that moves a run forward from what a Sight shows as clickable, and keeps
 * the run's progress: the level, the tries left and the reason to stop. Choosing a click changes
 * nothing; after construction the state moves only in check_map and level_ended. level_ended sets
 * the abandon flag after a hunt that timed out, and check_map drops it once the next hunt's start
 * panel shows. Once the run is finished or stuck, next_click gives nothing.
 */
#include "app/autoplay/level_flow.h"

#include <array>

#include "app/autoplay/shop_choice.h"

namespace app {

namespace {

constexpr int kMenuScene = 1;
constexpr int kLevelScene = 2;

/// Prompts and pop-ups a player answers before anything else, in this order.
constexpr std::array<const char*, 6> kMenuPrompts = {
    "UI/PrivacyPolicyPanel/Box/Ok", "UI/GunsSelectionPanel/insufficientCoins/Box/Ok", "UI/RateUsPanel/Box/Close",
    "UI/ExitPanel/Box/No",          "UI/CashStorePanel/Box/Close",                      "UI/LockModePopPanel/Box/Ok",
};

}  // namespace

const ButtonSight* LevelFlow::map_button(const Sight& sight) const {
    // The map numbers its buttons from 1.
    const std::string name = "/Level" + std::to_string(level_ + 1);
    // The slash makes the whole last part of the path match: for level_ 0 the path must end in
    // "/Level1", which "/Level11" does not.
    for (const ButtonSight& b : sight.buttons)
        if (b.path.starts_with("UI/LevelPanel/Map/") && b.path.ends_with(name)) return &b;
    return nullptr;
}

std::optional<std::string> LevelFlow::menu_click(const Sight& sight) const {
    for (const char* prompt : kMenuPrompts)
        if (sight.button(prompt)) return prompt;
    // Cards are listed only while the shop is open, so from here the answer is a buying step,
    // Continue or nothing, and no button behind the shop is tried.
    if (!sight.shop.empty()) {
        if (const auto wanted = gun_to_buy(sight.shop, sight.coins)) {
            const std::string step = shop_step_towards(sight.shop, *wanted);
            if (sight.button(step)) return step;
        }
        if (sight.button("UI/GunsSelectionPanel/Continue")) return "UI/GunsSelectionPanel/Continue";
        return std::nullopt;
    }
    if (sight.button("UI/Modepanel/Hunt")) return "UI/Modepanel/Hunt";
    if (const ButtonSight* level = map_button(sight)) return level->path;
    if (sight.button("UI/mainpanel/Play")) return "UI/mainpanel/Play";
    return std::nullopt;
}

std::optional<std::string> LevelFlow::level_scene_click(const Sight& sight) const {
    if (!sight.hunt) return std::nullopt;
    if (abandoning_ && sight.hunt->paused) return "UI/PausePanel/Restart";
    const bool ended = sight.hunt->won || sight.hunt->failed;
    if (!ended)
        if (const ButtonSight* hint = sight.button_under("UI/TutorialPanel/")) return hint->path;
    // Home leads through the shop; where it cannot be clicked, next goes straight on.
    if (sight.hunt->won && sight.button("UI/CompletePanel/Home")) return "UI/CompletePanel/Home";
    if (sight.hunt->won && sight.button("UI/CompletePanel/Next")) return "UI/CompletePanel/Next";
    if (sight.hunt->failed && sight.button("UI/FailPanel/Replay")) return "UI/FailPanel/Replay";
    if (!sight.hunt->started && sight.button("UI/InfoPanel/StartButton")) return "UI/InfoPanel/StartButton";
    return std::nullopt;
}

std::optional<std::string> LevelFlow::next_click(const Sight& sight) const {
    if (finished()) return std::nullopt;
    if (sight.scene == kMenuScene) return menu_click(sight);
    if (sight.scene == kLevelScene) return level_scene_click(sight);
    return std::nullopt;
}

void LevelFlow::check_map(const Sight& sight) {
    if (sight.hunt && sight.hunt->start_panel) abandoning_ = false;
    // The map is up with its other buttons clickable, but not this level's: it is locked.
    if (sight.scene != kMenuScene || map_button(sight) || !sight.button("UI/LevelPanel/Back")) return;
    // Another level's button must be clickable too, so a map without a single clickable level is
    // not taken for a lock.
    if (sight.button_under("UI/LevelPanel/Map/"))
        stuck_ = "level " + std::to_string(level_) + " is locked on the level map";
}

void LevelFlow::level_ended(const LevelResult& result) {
    // A win reported for some other level falls through and costs a try, as a loss does.
    if (result.won && result.level == level_) {
        tries_left_ = tries_;
        // In a run of levels 2 to 3, winning 2 gives 3 and goes on; winning 3 gives 4, which is
        // past the last and ends the run.
        if (++level_ > last_) finished_ = true;
        return;
    }
    // With 3 tries, two losses in a row leave 1 and the third ends the run.
    if (--tries_left_ <= 0) finished_ = true;
    else abandoning_ = result.timed_out;
}

}  // namespace app
