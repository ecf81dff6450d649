/*
 * Picks the gun to buy and names the single shop button to press next on the way to it.
 */
#include "app/autoplay/shop_choice.h"

namespace app {

std::optional<int> gun_to_buy(const std::vector<ShopCard>& cards, int coins) {
    for (const ShopCard& card : cards)
        if (!card.owned && card.for_sale && card.price > 0 && card.price <= coins) return card.index;
    return std::nullopt;
}

std::string shop_step_towards(const std::vector<ShopCard>& cards, int wanted) {
    // Stays -1 while no card shows, which leads to Next for a wanted index of 0 or more. With card
    // 4 shown and 2 wanted, the answer is Previous.
    int shown = -1;
    for (const ShopCard& card : cards)
        if (card.shown) shown = card.index;
    if (shown == wanted) return "UI/GunsSelectionPanel/Cards/Card" + std::to_string(wanted) + "/Buy";
    return shown < wanted ? "UI/GunsSelectionPanel/Next" : "UI/GunsSelectionPanel/Previous";
}

}  // namespace app
