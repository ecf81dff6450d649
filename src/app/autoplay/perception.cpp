/*
 * Turns the engine's objects into a Sight, plain values that LevelFlow and LevelReport can read
 * without touching the world. look gathers everything, while glance takes only the scene, the
 * clocks, the coins and the hunt. In the level scene look reads the player and the hunt first,
 * because the targets need the eye's position and the level's number; if either is missing, the
 * targets stay empty. The state kept between looks is the last heads and their time, from which
 * velocities come, and glance leaves it alone.
 */
#include "app/autoplay/perception.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "level/CashManager.h"
#include "level/GameManager.h"
#include "level/LevelType.h"
#include "level/PlayerShelter.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit.h"
#include "weapons/WeaponBehavior.h"

namespace app {

namespace {

constexpr int kLevelScene = 2;
constexpr int kFirstGunSlot = 1;
constexpr int kLastGunSlot = 8;

// Walks up the parents from the object; the root itself counts as being under the root.
bool under(const engine::GameObject& object, const engine::GameObject& root) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (&t->game_object() == &root) return true;
    return false;
}

/// The first object named `name` in the tree under `root` (a raptor's head is its child, a
/// triceratops' sits on its body).
const engine::GameObject* descendant(const engine::GameObject& root, std::string_view name) {
    // Depth first: a child's whole subtree is searched before its next sibling, and the root's own
    // name is not tested.
    for (const engine::Transform* child : root.transform().children()) {
        if (child->game_object().name() == name) return &child->game_object();
        if (const engine::GameObject* found = descendant(child->game_object(), name)) return found;
    }
    return nullptr;
}

std::vector<ButtonSight> clickable_buttons(engine::Engine& world) {
    const auto& layout = world.service<engine::UiLayout>();
    const engine::vec2 screen = layout.screen_size();
    std::vector<ButtonSight> out;
    for (const engine::UiElement& e : layout.elements()) {
        // An element without a rectangle, or with an empty one, has no centre to click.
        if (!e.rect || e.rect->width <= 0.0f || e.rect->height <= 0.0f) continue;
        auto* button = e.object->get_component<engine::Button>();
        if (!button || !button->accepts_press()) continue;
        // A button covered by a panel is not one a player can click.
        const engine::vec2 centre = e.rect->center();
        if (layout.hit_test(centre) != button) continue;
        // The centre is stored as a share of the screen: (960, 270) on 1920 by 1080 becomes (0.5,
        // 0.25). The floor of 1 avoids a division by zero while the screen has no size.
        out.push_back({e.object->path(), centre / glm::max(screen, engine::vec2(1.0f))});
    }
    return out;
}

bool shown(const engine::Ref<engine::GameObject>& panel) { return panel && panel->active_in_hierarchy(); }

/// What a gun deals in a second when its trigger is pulled as often as a person does.
float damage_per_second(const WeaponBehavior& gun) {
    constexpr float kTriggerPace = 0.14f;
    // The pace is a floor on the time between shots: 10 damage at a fireRate of 0.05 counts as 10
    // / 0.14, about 71, and not 200. A projectileCount of 0 counts as 1.
    return gun.damage * static_cast<float>(std::max(gun.projectileCount, 1)) / std::max(gun.fireRate, kTriggerPace);
}

std::optional<PlayerSight> player_sight(const engine::Engine& world) {
    const auto* look = world.find_object_of_type<kit::MouseLook>();
    if (!look) return std::nullopt;
    PlayerSight out;
    out.eye = look->transform().position();
    out.yaw = look->view_yaw();
    out.pitch = look->view_pitch();
    const auto* zoom = look->game_object().get_component<kit::ZoomAim>();
    // Without a ZoomAim the factor is 1. A sensitivity of 0.15 with a factor of 0.5 gives 0.075
    // degrees per look unit.
    out.degrees_per_look = look->sensitivity * (zoom ? zoom->sensitivity_factor() : 1.0f);
    out.zoomed = zoom && zoom->zoomed();
    // A missing rig, controller or carrier leaves the PlayerSight defaults standing: not
    // reloading, 100 hit points, slot 0.
    if (const auto* rig = look->game_object().get_component<kit::CameraController>()) out.reloading = rig->reloading;
    if (const auto* controller = world.find_object_of_type<kit::PlayerController>()) out.hit_points = controller->hit_points;
    if (const auto* carrier = world.find_object_of_type<kit::WeaponCarrier>()) out.weapon_slot = carrier->current_slot();
    std::vector<std::pair<float, int>> guns;
    for (const WeaponBehavior* gun : world.find_objects_of_type<WeaponBehavior>(true)) {
        // The gun in hand: its rounds, as the ammo counter shows them.
        if (gun->weaponNumber == out.weapon_slot && gun->game_object().active_in_hierarchy()) {
            out.bolt_weapon = gun->projectilePoolIndex != 0;
            out.rounds = gun->bulletsLeft;
            out.reserve = gun->ammo;
        }
        // Unlike the gun in hand, these need not be active, so guns that are put away are listed
        // too. Rounds in either the magazine or the reserve are enough.
        if (gun->haveWeapon && gun->weaponNumber >= kFirstGunSlot && gun->weaponNumber <= kLastGunSlot &&
            gun->bulletsLeft + gun->ammo > 0)
            guns.push_back({damage_per_second(*gun), gun->weaponNumber});
    }
    // Pairs sort by power and then by slot, so the strongest gun ends up last and equal guns keep
    // a fixed order.
    std::sort(guns.begin(), guns.end());
    for (const auto& [power, slot] : guns) out.loaded_guns.push_back(slot);
    return out;
}

// Gives nothing while there is no GameManager. The panels that are up decide the hunt's state, so
// a panel that is missing reads the same as one that is hidden.
std::optional<HuntSight> hunt_sight(engine::Engine& world) {
    const GameManager* level = GameManager::Instance.get();
    if (!level) return std::nullopt;
    HuntSight out;
    out.level = world.prefs().get_int("Level", 0);
    out.kills = GameManager::Killed;
    out.headshots = level->NoOfHeadShots;
    out.score = GameManager::score;
    out.won = shown(level->completepanel);
    out.failed = shown(level->failpanel);
    out.paused = shown(level->pausepanel);
    // The tutorial level shows its hints in place of the HUD; the pause and end panels hide it.
    out.start_panel = shown(level->InfoPanel);
    out.started = !out.start_panel &&
                  (shown(level->hud) || shown(level->TutorialPanel) || out.paused || out.won || out.failed);
    // A level number outside the list, or an empty entry in it, leaves both level flags false and
    // the shelter unset.
    if (out.level >= 0 && out.level < static_cast<int>(level->levels.size()))
        if (const engine::GameObject* chosen = level->levels[static_cast<std::size_t>(out.level)].get())
            if (const auto* type = chosen->get_component<LevelType>()) {
                out.move_level = type->IsMoveLevel;
                out.escape_level = type->IsEscape;
                if (const auto* shelter = chosen->get_component_in_children<PlayerShelter>())
                    out.shelter = shelter->transform().position();
            }
    return out;
}

/// Whether the first solid thing on the line from the eye to `point` is part of `body`.
bool in_view(engine::Engine& world, const engine::vec3& eye, const engine::vec3& point,
             const engine::GameObject& body) {
    const engine::vec3 d = point - eye;
    const float length = glm::length(d);
    // At almost no distance the direction below would divide by zero, and nothing can stand
    // between.
    if (length < 1e-3f) return true;
    // The ray runs 0.5 past the point, so that a body whose surface lies just behind it is still
    // hit.
    auto hits = world.service<engine::Physics>().raycast_all(eye, d / length, length + 0.5f);
    // The loop judges by the first hit that is not the player's, so the nearest must come first.
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
    const engine::GameObject* player = world.find("Player");
    for (const engine::RaycastHit& hit : hits) {
        const engine::GameObject& hit_object = hit.collider->game_object();
        // The eye sits within the player's own colliders' reach, and those must not count as
        // cover.
        if (player && under(hit_object, *player)) continue;
        return under(hit_object, body);
    }
    // With nothing hit but the player, nothing blocks the line.
    return true;
}

// The whole text must be one number: "500" gives 500, while "1,500", "500 coins", an empty text
// and a number too large for int all give 0.
int number_in(const std::string& text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

std::vector<ShopCard> shop_cards(const engine::Engine& world) {
    std::vector<ShopCard> out;
    const engine::GameObject* panel = world.find("UI/GunsSelectionPanel");
    const engine::GameObject* cards = world.find("UI/GunsSelectionPanel/Cards");
    // An empty list is how a closed shop is told to LevelFlow::menu_click.
    if (!panel || !panel->active_in_hierarchy() || !cards) return out;
    for (const engine::Transform* child : cards->transform().children()) {
        const engine::GameObject& card = child->game_object();
        if (!card.name().starts_with("Card")) continue;
        ShopCard c;
        // The digits after the four letters are the index: "Card3" gives 3, and a bare "Card"
        // gives 0.
        c.index = number_in(card.name().substr(4));
        c.shown = card.active_in_hierarchy();
        // A bought gun's price badge gives way to its "OWNED" label.
        const engine::GameObject* price = world.find(card.path() + "/Price");
        // The badge's own switch is read, not its state in the hierarchy: on a card that is not on
        // screen every badge is inactive in the hierarchy, and all guns would look owned.
        c.owned = price && !price->active_self();
        if (const engine::GameObject* buy = world.find(card.path() + "/Buy"))
            if (const auto* button = buy->get_component<engine::Button>()) c.for_sale = button->interactable;
        if (const engine::GameObject* amount = world.find(card.path() + "/Price/Amount"))
            if (const auto* text = amount->get_component<engine::Text>()) c.price = number_in(text->text);
        out.push_back(c);
    }
    // Ordered by number and not by place in the tree, so card 10 follows card 9.
    std::sort(out.begin(), out.end(), [](const ShopCard& a, const ShopCard& b) { return a.index < b.index; });
    return out;
}

}  // namespace

// The pointer leads into this Sight's own list, so it holds only while the Sight lives and its
// buttons are unchanged. Null means the button cannot be clicked now.
const ButtonSight* Sight::button(std::string_view path) const {
    for (const ButtonSight& b : buttons)
        if (b.path == path) return &b;
    return nullptr;
}

const ButtonSight* Sight::button_under(std::string_view prefix) const {
    for (const ButtonSight& b : buttons)
        if (b.path.starts_with(prefix)) return &b;
    return nullptr;
}

Sight Perception::look(engine::Engine& world) {
    Sight out;
    out.scene = world.scenes().active_index();
    out.game_time = world.time().time();
    out.unscaled_time = world.time().unscaled_time();
    out.buttons = clickable_buttons(world);
    out.coins = world.prefs().get_int("coins", CashManager::kDefaultCoins);
    out.shop = shop_cards(world);
    if (out.scene != kLevelScene) {
        // Heads from an earlier visit must not give a velocity in the next one, so the first look
        // in a level starts from none.
        last_heads_.clear();
        return out;
    }
    out.player = player_sight(world);
    out.hunt = hunt_sight(world);
    if (out.player && out.hunt) out.targets = targets(world, *out.player, *out.hunt, out.game_time);
    return out;
}

// Static, so it cannot disturb the heads that look keeps. Buttons, shop, player and targets stay
// empty, which makes the result unfit for choosing clicks.
Sight Perception::glance(engine::Engine& world) {
    Sight out;
    out.scene = world.scenes().active_index();
    out.game_time = world.time().time();
    out.unscaled_time = world.time().unscaled_time();
    out.coins = world.prefs().get_int("coins", CashManager::kDefaultCoins);
    if (out.scene == kLevelScene) out.hunt = hunt_sight(world);
    return out;
}

std::vector<TargetSight> Perception::targets(engine::Engine& world, const PlayerSight& player,
                                             const HuntSight& hunt, double now) {
    std::vector<TargetSight> out;
    // The level number is used as it stands here, whereas the map's buttons in LevelFlow count one
    // higher.
    const engine::GameObject* dinos = world.find("Level/Levels/Level" + std::to_string(hunt.level) + "/Dinos");
    const double elapsed = now - last_time_;
    std::map<std::string, engine::vec3> heads;
    if (dinos)
        for (const engine::Transform* child : dinos->transform().children()) {
            const engine::GameObject& dino = child->game_object();
            const auto* life = dino.get_component<kit::DamageReceiver>();
            if (!dino.active_in_hierarchy() || !life || life->is_dead()) continue;
            const engine::GameObject* head = descendant(dino, "Head");
            TargetSight t;
            t.name = dino.name();
            t.head = head ? head->transform().position() : dino.transform().position();
            // Heads are matched by name between looks. A new name, or a clock that has not moved
            // as in a pause, leaves the velocity at zero and avoids dividing by zero. A head that
            // moved 0.1 in 0.02 s gets 5 per second.
            if (const auto last = last_heads_.find(t.name); last != last_heads_.end() && elapsed > 1e-6)
                t.velocity = (t.head - last->second) / static_cast<float>(elapsed);
            t.distance = glm::length(t.head - player.eye);
            t.in_view = in_view(world, player.eye, t.head, dino);
            heads[t.name] = t.head;
            out.push_back(t);
        }
    // The map is replaced and not added to, so the dead and the hidden drop out; time and heads
    // must be stored together, as the next velocity uses both.
    last_heads_ = std::move(heads);
    last_time_ = now;
    // Nearest first.
    std::sort(out.begin(), out.end(), [](const TargetSight& a, const TargetSight& b) { return a.distance < b.distance; });
    return out;
}

}  // namespace app
