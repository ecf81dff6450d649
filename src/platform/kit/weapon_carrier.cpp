#include "platform/kit/weapon_carrier.h"

#include <memory>

#include "platform/engine/audio/audio.h"
#include "platform/engine/core/core.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/crosshair.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/object_pool.h"
#include "platform/kit/projectile.h"
#include "platform/kit/props.h"
#include "platform/kit/shell_ejector.h"

namespace kit {

using engine::GameObject;
using engine::vec3;

// ---- ammo counter ---------------------------------------------------------------------

void AmmoCounter::describe(engine::TypeBuilder<AmmoCounter>& type) {
    type.base<engine::Behaviour>()
        .field("magazine", &AmmoCounter::magazine)
        .field("reserve", &AmmoCounter::reserve)
        .field("show_magazine", &AmmoCounter::show_magazine)
        .field("offset", &AmmoCounter::offset);
}

std::string AmmoCounter::label() const {
    return show_magazine ? std::to_string(magazine) + " / " + std::to_string(reserve) : std::to_string(reserve);
}

void AmmoCounter::start() {
    if (auto* rect = game_object().get_component<engine::RectTransform>()) base_position_ = rect->anchored_position;
}

void AmmoCounter::late_update() {
    if (auto* rect = game_object().get_component<engine::RectTransform>())
        rect->anchored_position = base_position_ + offset;
    if (auto* text = game_object().get_component<engine::Text>()) text->set_text(label());
}

// ---- weapon carrier -------------------------------------------------------------------

void WeaponCarrier::describe(engine::TypeBuilder<WeaponCarrier>& type) {
    type.base<engine::Behaviour>()
        .field("weapons", &WeaponCarrier::weapons)
        .field("always_carried", &WeaponCarrier::always_carried)
        .field("purchase_slot_offset", &WeaponCarrier::purchase_slot_offset)
        .field("is_test_gun", &WeaponCarrier::is_test_gun)
        .field("ammo_hud", &WeaponCarrier::ammo_hud)
        .field("crosshair", &WeaponCarrier::crosshair)
        .field("shade_color", &WeaponCarrier::shade_color)
        .field("sun_light", &WeaponCarrier::sun_light)
        .field("water_muzzle_flash_color", &WeaponCarrier::water_muzzle_flash_color)
        .field("lower_time", &WeaponCarrier::lower_time)
        .field("raise_time", &WeaponCarrier::raise_time)
        .field("lower_distance", &WeaponCarrier::lower_distance)
        .field("keyboard_switching", &WeaponCarrier::keyboard_switching)
        .field("throw_return_delay", &WeaponCarrier::throw_return_delay)
        .field("throw_timeout", &WeaponCarrier::throw_timeout)
        .field("grenade_weapon", &WeaponCarrier::grenade_weapon)
        .op("SelectWeapon", &WeaponCarrier::SelectWeapon)
        .op("ThrowOffhand", &WeaponCarrier::throw_offhand);
}

void WeaponCarrier::awake() {
    input_ = game_object().get_component_in_parent<InputFacility>();
    // The weapons take sources 0, 1 and 2 of this object; make sure they exist.
    for (auto n = game_object().get_components<engine::AudioSource>().size(); n < 3; ++n) {
        auto source = std::make_unique<engine::AudioSource>();
        source->play_on_awake = false;
        game_object().add_component(std::move(source));
    }
}

engine::AudioSource* WeaponCarrier::audio_source(int index) const {
    const auto sources = game_object().get_components<engine::AudioSource>();
    return index >= 0 && index < static_cast<int>(sources.size()) ? sources[index] : nullptr;
}

GameObject* WeaponCarrier::current_weapon() const { return valid(current_) ? weapons[current_].get() : nullptr; }

bool WeaponCarrier::owned(int slot) const {
    return slot >= 0 && slot < static_cast<int>(owned_.size()) && owned_[slot];
}

void WeaponCarrier::set_owned(int slot, bool is_owned) {
    if (!valid(slot)) return;
    owned_.resize(weapons.size(), false);
    if (is_owned && !owned_[slot]) mark_owned(slot);
    owned_[slot] = is_owned;
}

void WeaponCarrier::mark_owned(int slot) {
    owned_.resize(weapons.size(), false);
    owned_[slot] = true;
    if (on_weapon_owned && weapons[slot]) on_weapon_owned(slot, *weapons[slot]);
}

void WeaponCarrier::apply_level_start() {
    level_started_ = true;
    owned_.assign(weapons.size(), false);
    rest_positions_.clear();
    for (const auto& w : weapons) rest_positions_.push_back(w ? w->transform().local_position() : vec3{0.0f});
    auto& prefs = engine().prefs();
    int first = 1;
    if (!(is_escape_level && is_escape_level())) {
        if (!is_test_gun) {
            first = prefs.get_int("SelectedGun", 1);
            if (!valid(first) || !weapons[first]) {
                log().warning("WEAPONS: \"SelectedGun\" " + std::to_string(first) + " is not a weapon slot of " +
                              game_object().path() + " (0.." + std::to_string(weapons.size()) +
                              " exclusive); using slot 1");
                first = 1;
            }
        }
        for (int i = 0; i < static_cast<int>(weapons.size()); ++i) {
            const int key = i - purchase_slot_offset;
            if (weapons[i] && key >= 0 && prefs.get_int("gun" + std::to_string(key), 0) == 1) mark_owned(i);
        }
    }
    for (int slot : always_carried)
        if (valid(slot) && weapons[slot]) mark_owned(slot);
    if (!valid(first) || !weapons[first]) first = !weapons.empty() && weapons[0] ? 0 : -1;
    if (first < 0) {
        log().error("WEAPONS: " + game_object().path() + " has no weapon to hold");
        return;
    }
    if (!owned(first)) mark_owned(first);
    equip(first);
}

void WeaponCarrier::equip(int slot) {
    for (int i = 0; i < static_cast<int>(weapons.size()); ++i)
        if (weapons[i] && i != slot) weapons[i]->set_active(false);
    current_ = slot;
    place(slot, 0.0f);
    weapons[slot]->set_active(true);
    call_weapon(*weapons[slot], "InitializeWeapon");
}

void WeaponCarrier::place(int slot, float sink) {
    if (!valid(slot) || !weapons[slot] || slot >= static_cast<int>(rest_positions_.size())) return;
    weapons[slot]->transform().set_local_position(rest_positions_[slot] - vec3{0.0f, lower_distance * sink, 0.0f});
}

void WeaponCarrier::call_weapon(GameObject& weapon, std::string_view op, const engine::OpArg& arg) {
    // Collected first: an operation may add or remove components.
    std::vector<engine::Component*> targets;
    for (const auto& c : weapon.components())
        if (const auto* info = engine::type_registry().of(*c); info && info->find_op(op) && !c->is_destroyed())
            targets.push_back(c.get());
    for (engine::Component* c : targets) engine().call(*c, op, arg);
}

bool WeaponCarrier::select(int slot) {
    if (!level_started_ || !valid(slot) || !weapons[slot] || !owned(slot) || slot == current_ || switching_)
        return false;
    if (switch_allowed && !switch_allowed()) return false;
    start_routine(selection(slot), "select_weapon");
    return true;
}

bool WeaponCarrier::select_next(int step) {
    const int n = static_cast<int>(weapons.size());
    if (n == 0 || step == 0) return false;
    const int dir = step > 0 ? 1 : -1;
    for (int i = 1; i < n; ++i) {
        const int slot = ((current_ + dir * i) % n + n) % n;
        if (owned(slot) && weapons[slot]) return select(slot);
    }
    return false;
}

int WeaponCarrier::slot_of(const GameObject* weapon) const {
    for (int i = 0; weapon && i < static_cast<int>(weapons.size()); ++i)
        if (weapons[i] == weapon) return i;
    return -1;
}

bool WeaponCarrier::throw_offhand() {
    const int slot = slot_of(grenade_weapon);
    if (!level_started_ || slot < 0 || !owned(slot) || slot == current_ || switching_ || offhand_throw) return false;
    if (switch_allowed && !switch_allowed()) return false;
    start_routine(offhand_throw_routine(slot, current_), "offhand_throw");
    return true;
}

engine::Routine WeaponCarrier::offhand_throw_routine(int slot, int back) {
    offhand_throw = true;
    grenade_pull = true;
    grenade_thrown = false;
    const double deadline = engine().time().time() + throw_timeout;
    start_routine(selection(slot), "select_weapon");
    // The thrown weapon clears offhand_throw itself when it cannot throw (it is hidden).
    auto thrown = [this, deadline] {
        return !switching_ && (grenade_thrown || !offhand_throw || engine().time().time() >= deadline);
    };
    co_await engine::wait_until(thrown);
    co_await engine::wait_seconds(throw_return_delay);
    // Still an offhand throw while the old weapon comes back: it raises quickly, silently.
    offhand_throw = true;
    if (valid(back) && weapons[back]) {
        start_routine(selection(back), "select_weapon");
        auto back_in_hand = [this] { return !switching_; };
        co_await engine::wait_until(back_in_hand);
    }
    offhand_throw = false;
    grenade_pull = false;
    grenade_thrown = false;
}

engine::Routine WeaponCarrier::selection(int slot) {
    switching_ = true;
    auto& time = engine().time();
    if (GameObject* old = current_weapon()) {
        call_weapon(*old, "CancelWeaponPull", false);
        for (const double begin = time.time(); time.time() - begin < lower_time;) {
            place(current_, static_cast<float>((time.time() - begin) / lower_time));
            co_await engine::next_frame();
        }
        old->set_active(false);
        place(current_, 0.0f);
    }
    current_ = slot;
    place(slot, 1.0f);
    weapons[slot]->set_active(true);
    call_weapon(*weapons[slot], "InitializeWeapon");
    for (const double begin = time.time(); time.time() - begin < raise_time;) {
        place(slot, 1.0f - static_cast<float>((time.time() - begin) / raise_time));
        co_await engine::next_frame();
    }
    place(slot, 0.0f);
    switching_ = false;
}

void WeaponCarrier::read_switch_input() {
    if (!keyboard_switching) return;
    const auto& input = engine().input();
    for (int k = 0; k <= 9; ++k)
        if (input.key_down(static_cast<engine::Key>(static_cast<int>(engine::Key::Num0) + k))) {
            select(k);
            return;
        }
    if (input.mouse_wheel() > 0.0f) select_next(1);
    else if (input.mouse_wheel() < 0.0f) select_next(-1);
}

void WeaponCarrier::update() {
    if (!level_started_) {
        apply_level_start();
        return;
    }
    read_switch_input();
    if (input_ && input_->pressed(InputFlag::Grenade)) throw_offhand();
}

void WeaponCarrier::on_disable() {
    // Deactivation stopped the selection routine: leave the weapon in hand at rest.
    if (!switching_) return;
    switching_ = false;
    place(current_, 0.0f);
}

void register_kit_weapon_types() {
    auto& registry = engine::type_registry();
    registry.add<AmmoCounter>("AmmoCounter");
    registry.add<Crosshair>("Crosshair");
    registry.add<WeaponCarrier>("WeaponCarrier");
    registry.add<ObjectPool>("ObjectPool");
    registry.add<PooledObject>("PooledObject");
    registry.add<ImpactEffects>("ImpactEffects");
    registry.add<ShellEjector>("ShellEjector");
    registry.add<Projectile>("Projectile");
    register_kit_prop_types();
}

}  // namespace kit
