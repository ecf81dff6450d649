/*
 * Writes the stored coin balance into a set of texts, at start and again on every update, so no
 * one has to notify the panel of a change.
 */
#include "menu/StoreManger.h"

#include <string>

#include "level/CashManager.h"
#include "platform/engine/ui/ui.h"

engine::Ref<StoreManger> StoreManger::InstanceStoreManager;

void StoreManger::start() {
    InstanceStoreManager = this;
    show_balance();
}

void StoreManger::update() { show_balance(); }

void StoreManger::on_destroy() {
    // A panel started later may already have replaced this one, and its reference must survive.
    if (InstanceStoreManager == this) InstanceStoreManager = nullptr;
}

void StoreManger::show_balance() {
    // The balance's one default, as the menu's own coin texts show it.
    const std::string balance = std::to_string(engine().prefs().get_int("coins", CashManager::kDefaultCoins));
    for (engine::Text* text : CashText)
        if (text) text->set_text(balance);
}

void StoreManger::describe(engine::TypeBuilder<StoreManger>& type) {
    type.static_field("InstanceStoreManager", &StoreManger::InstanceStoreManager);
    type.field("CashText", &StoreManger::CashText);
}
