#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace app {

/// A button a player could click now: on screen, interactable and on top at its centre.
struct ButtonSight {
    std::string path;
    /// Its centre as a share of the screen (0..1 from the top-left).
    engine::vec2 centre{0.0f};
};

/// A living dinosaur of the level's hunt, as the player sees it.
struct TargetSight {
    std::string name;
    engine::vec3 head{0.0f};
    /// Metres per second of game time, from the last two looks.
    engine::vec3 velocity{0.0f};
    float distance = 0.0f;
    /// Nothing solid stands between the eye and the head.
    bool in_view = false;
};

/// The player's view and what the HUD shows.
struct PlayerSight {
    engine::vec3 eye{0.0f};
    /// Degrees: heading (0 = +z, 90 = +x) and pitch (positive up).
    float yaw = 0.0f;
    float pitch = 0.0f;
    /// Degrees the view turns per look unit now (sensitivity, scope included).
    float degrees_per_look = 0.15f;
    bool zoomed = false;
    bool reloading = false;
    float hit_points = 100.0f;
    /// Slot of the weapon in hand; its rounds in the magazine and in reserve.
    int weapon_slot = 0;
    /// The weapon in hand shoots bolts that fly, rather than landing at once.
    bool bolt_weapon = false;
    int rounds = 0;
    int reserve = 0;
    /// Owned gun slots (1..8) that still have rounds, the one that deals the most damage a
    /// second at a person's trigger pace last.
    std::vector<int> loaded_guns;
};

/// The level being played and its score, as the HUD and the level's panels show it.
struct HuntSight {
    int level = 0;
    int kills = 0;
    int headshots = 0;
    int score = 0;
    bool started = false;
    /// The level's start panel is up: a hunt has yet to begin.
    bool start_panel = false;
    bool won = false;
    bool failed = false;
    bool paused = false;
    bool move_level = false;
    bool escape_level = false;
    std::optional<engine::vec3> shelter;
};

/// One gun's card in the shop.
struct ShopCard {
    /// Shop index (card number).
    int index = 0;
    /// The card on screen now (the shop shows one gun at a time).
    bool shown = false;
    bool owned = false;
    /// Its buy button takes clicks (the start gun's never does).
    bool for_sale = false;
    /// Coins, as the card's price badge reads; 0 when it shows none.
    int price = 0;
};

/// What the screen shows this frame.
struct Sight {
    int scene = -1;
    double game_time = 0.0;
    /// Seconds of the run's clock, which slow motion and pauses do not stretch.
    double unscaled_time = 0.0;
    std::vector<ButtonSight> buttons;
    /// The coin balance the store holds ("coins").
    int coins = 0;
    /// Only in the level scene.
    std::optional<PlayerSight> player;
    std::optional<HuntSight> hunt;
    /// The gun shop's cards while the shop is open, by shop index.
    std::vector<ShopCard> shop;
    std::vector<TargetSight> targets;

    [[nodiscard]] const ButtonSight* button(std::string_view path) const;
    /// The first clickable button whose path starts with `prefix`.
    [[nodiscard]] const ButtonSight* button_under(std::string_view prefix) const;
};

/// Reads the world as a player reads the screen; never changes it. Keeps the last heads seen
/// to tell how the targets move.
class Perception {
public:
    [[nodiscard]] Sight look(engine::Engine& world);
    /// Only the scene, the clock, the coins and the hunt's score: what a run's report needs.
    [[nodiscard]] static Sight glance(engine::Engine& world);

private:
    [[nodiscard]] std::vector<TargetSight> targets(engine::Engine& world, const PlayerSight& player,
                                                   const HuntSight& hunt, double now);
    std::map<std::string, engine::vec3> last_heads_;
    double last_time_ = 0.0;
};

}  // namespace app
