/*
 * Runs a weapon shop that shows one model at a time with its ratings, price and a button to buy or
 * equip it. The index current selects the model, the catalogue entry and the preference key alike,
 * so the three must share one order. Lock states and the equipped index live in the preferences;
 * updateLocks turns them into the button's label, and Equiped reads that label back to choose its
 * action. The label must therefore be refreshed after each change.
 */
#include "menu/WeaponManager.h"

#include "level/CashManager.h"
#include "menu/WeaponSpecs.h"
#include "platform/engine/ui/ui.h"

namespace {

std::string weapon_key(int index) { return "weapon" + std::to_string(index); }

void set_slider(engine::Slider* slider, int value) {
    if (slider) slider->set_value(static_cast<float>(value));
}

}  // namespace

void WeaponManager::start() {
    wait();
    current = 0;
    updateWeaponSpecs();
    // Must run before updateLocks, or weapon 0 would be labelled for buying on a first run.
    setupLocks();
    updateLocks();
}

void WeaponManager::wait() {
    for (engine::GameObject* model : weapons)
        if (model) model->set_active(false);
    if (!weapons.empty() && weapons.front()) weapons.front()->set_active(true);
}

void WeaponManager::updateWeaponSpecs() {
    // An index the catalogue lacks leaves the previous weapon's texts in place.
    const Weapon* shown = WeaponSpecs::at(current);
    if (!shown) return;
    if (gunNameText) gunNameText->set_text(shown->name);
    set_slider(damageText, shown->damage);
    set_slider(accuracyText, shown->accuracy);
    set_slider(fireRateText, shown->fireRate);
    set_slider(rangeText, shown->range);
    if (costText) costText->set_text(std::to_string(shown->cost) + "$");
}

void WeaponManager::setupLocks() {
    engine::Prefs& prefs = engine().prefs();
    // A value stored for weapon 0 means the setup was done before; running it again would lock
    // purchased weapons.
    if (!prefs.get_string(weapon_key(0), "").empty()) return;
    prefs.set_string(weapon_key(0), "unlocked");
    prefs.set_int(EQUIPED_WEAPON, 0);
    for (int i = 1; i < static_cast<int>(weapons.size()); ++i) prefs.set_string(weapon_key(i), "locked");
}

bool WeaponManager::unlocked(int index) const { return engine().prefs().get_string(weapon_key(index), "") == "unlocked"; }

// The label is the Text on the button's second child, so the order of children in the scene
// matters. Callers must accept null.
engine::Text* WeaponManager::label() const {
    if (!equipButtonImg) return nullptr;
    const engine::Transform& button = equipButtonImg->transform();
    if (button.child_count() < 2) return nullptr;
    return button.child(1)->game_object().get_component<engine::Text>();
}

void WeaponManager::updateLocks() {
    engine::Text* text = label();
    if (unlocked(current)) {
        log().info(weapon_key(current) + " is unlocked");
        const bool equipped = engine().prefs().get_int(EQUIPED_WEAPON, 0) == current;
        if (text) text->set_text(equipped ? equippedImage : equipImage);
    } else {
        log().info(weapon_key(current) + " is locked");
        if (text) text->set_text(buyImage);
    }
}

void WeaponManager::step_to(int index) {
    // Hides the old model while current still names it; after the assignment its index would be
    // lost.
    set_model_active(current, false);
    current = index;
    set_model_active(current, true);
    updateWeaponSpecs();
    updateLocks();
}

void WeaponManager::set_model_active(int index, bool active) {
    if (index < 0 || index >= static_cast<int>(weapons.size())) return;
    if (engine::GameObject* model = weapons[static_cast<std::size_t>(index)].get()) model->set_active(active);
}

void WeaponManager::Next() {
    if (current < static_cast<int>(weapons.size()) - 1) step_to(current + 1);
}

void WeaponManager::Previous() {
    if (current > 0) step_to(current - 1);
}

// The label text decides the action, so the three configured texts must differ from one another.
// Without a label the text is empty.
void WeaponManager::Equiped() {
    engine::Text* text = label();
    const std::string shown = text ? text->text : std::string();
    if (shown == equippedImage) return;
    if (shown == equipImage) engine().prefs().set_int(EQUIPED_WEAPON, current);
    else if (shown == buyImage) tryToBuy();
    // After a purchase the label changes from buy to equip: buying unlocks the weapon but does not
    // equip it, which takes a second press.
    updateLocks();
}

void WeaponManager::tryToBuy() {
    const Weapon* shown = WeaponSpecs::at(current);
    if (!shown) return;
    CashManager* cash = CashManager::Instance;
    if (!cash) {
        log().warning("SHOP: " + game_object().path() + " finds no cash manager to pay with");
        return;
    }
    // Strictly more than the cost, as the catalogue has always asked.
    if (cash->CheckCash() <= shown->cost || !cash->CashDebit(shown->cost)) return;
    engine::Prefs& prefs = engine().prefs();
    prefs.set_string(weapon_key(current), "unlocked");
    if (!prefs.save()) log().error("SHOP: the purchase of " + weapon_key(current) + " could not be saved yet");
}

void WeaponManager::describe(engine::TypeBuilder<WeaponManager>& type) {
    type.field("gunNameText", &WeaponManager::gunNameText)
        .field("damageText", &WeaponManager::damageText)
        .field("accuracyText", &WeaponManager::accuracyText)
        .field("fireRateText", &WeaponManager::fireRateText)
        .field("rangeText", &WeaponManager::rangeText)
        .field("costText", &WeaponManager::costText)
        .field("equipButtonImg", &WeaponManager::equipButtonImg)
        .field("equipImage", &WeaponManager::equipImage)
        .field("equippedImage", &WeaponManager::equippedImage)
        .field("buyImage", &WeaponManager::buyImage)
        .field("weapons", &WeaponManager::weapons)
        .field("current", &WeaponManager::current);
    type.op("Next", &WeaponManager::Next)
        .op("Previous", &WeaponManager::Previous)
        .op("Equiped", &WeaponManager::Equiped)
        .op("tryToBuy", &WeaponManager::tryToBuy)
        .op("updateWeaponSpecs", &WeaponManager::updateWeaponSpecs)
        .op("setupLocks", &WeaponManager::setupLocks)
        .op("updateLocks", &WeaponManager::updateLocks)
        .op("wait", &WeaponManager::wait);
}
