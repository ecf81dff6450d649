/*
 * Drives a shop card from start to purchase. Ownership is not kept in a field: it is read from the
 * preferences each time, so a card built later shows an earlier purchase. A buy passes the
 * ownership, cash manager and price checks before coins are debited, and the flags are written
 * only after the debit succeeds.
 */
#include "menu/ItemInfo.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "level/CashManager.h"
#include "platform/engine/ui/ui.h"

engine::Ref<ItemInfo> ItemInfo::InstanceItemInfo;

namespace {

/// The price in its shortest decimal form: 100 as "100", 2.5 as "2.5".
std::string shortest(float value) {
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::to_string(value);
}

}  // namespace

void ItemInfo::start() {
    InstanceItemInfo = this;
    if (PriceText) PriceText->set_text(shortest(ItemPrice));
    if (owned()) show_owned();
}

void ItemInfo::on_destroy() {
    // A card started later may have taken the reference over, so only the card it still points to
    // clears it.
    if (InstanceItemInfo == this) InstanceItemInfo = nullptr;
}

bool ItemInfo::owned() const { return engine().prefs().get_int("Item" + std::to_string(ItemIndex), 0) == 1; }

void ItemInfo::show_owned() {
    if (LockedImage) LockedImage->set_active(false);
    if (BuyButton) BuyButton->interactable = false;
}

void ItemInfo::ItemPurchased(int PurchasedIndex) {
    if (PurchasedIndex == ItemIndex) show_owned();
}

void ItemInfo::BuyItem() {
    if (owned()) return;
    CashManager* cash = CashManager::Instance;
    if (!cash) {
        log().warning("SHOP: " + game_object().path() + " finds no cash manager to pay with");
        return;
    }
    // Keeps the cast below defined: NaN, infinity or a float beyond int's range cannot be
    // converted. The limit 1e9 fits a 32-bit int.
    if (!std::isfinite(ItemPrice) || ItemPrice < 0.0f || ItemPrice > 1e9f) {
        log().warning("SHOP: " + game_object().path() + " has no usable ItemPrice " + shortest(ItemPrice));
        return;
    }
    // Rounding up means a fraction is charged as a whole coin: 2.5 costs 3, while 100 stays 100.
    if (!cash->CashDebit(static_cast<int>(std::ceil(ItemPrice)))) {
        log().info("SHOP: not enough coins for item " + std::to_string(ItemIndex));
        return;
    }
    engine::Prefs& prefs = engine().prefs();
    prefs.set_int("Item" + std::to_string(ItemIndex), 1);
    prefs.set_int("ItemUnlocked" + std::to_string(ItemIndex), 1);
    ItemPurchased(ItemIndex);
    if (!prefs.save()) log().error("SHOP: the purchase of item " + std::to_string(ItemIndex) + " could not be saved yet");
}

void ItemInfo::describe(engine::TypeBuilder<ItemInfo>& type) {
    type.static_field("InstanceItemInfo", &ItemInfo::InstanceItemInfo);
    type.field("ItemIndex", &ItemInfo::ItemIndex)
        .field("ItemPrice", &ItemInfo::ItemPrice)
        .field("PriceText", &ItemInfo::PriceText)
        .field("LockedImage", &ItemInfo::LockedImage)
        .field("BuyButton", &ItemInfo::BuyButton);
    type.op("ItemPurchased", &ItemInfo::ItemPurchased).op("BuyItem", &ItemInfo::BuyItem);
}
