#pragma once

#include "platform/engine.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

/// One card of an item shop: its price, a lock image and a buy button. Buying debits the
/// price through the cash manager and marks the item owned ("Item" + i) and unlocked for the
/// item selector ("ItemUnlocked" + i); an owned card hides its lock and disables its button.
class ItemInfo : public engine::Component {
public:
    /// The card that started last; cleared when it goes.
    static engine::Ref<ItemInfo> InstanceItemInfo;

    // Scene data. References are not owned.
    int ItemIndex = 0;
    float ItemPrice = 0.0f;
    engine::Ref<engine::Text> PriceText;
    engine::Ref<engine::GameObject> LockedImage;
    engine::Ref<engine::Button> BuyButton;

    /// Marks the card owned when `PurchasedIndex` is its ItemIndex; otherwise nothing.
    void ItemPurchased(int PurchasedIndex);
    /// The buy button: pays ItemPrice (rounded up to whole coins) and marks the item owned;
    /// refused, changing nothing, when the balance is short or the item owned already.
    void BuyItem();

    /// Phase 4, once: records InstanceItemInfo, shows the price and the owned look.
    void start() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<ItemInfo>& type);

private:
    [[nodiscard]] bool owned() const;
    void show_owned();
};
