// The weapon catalogue, the outfits' item selector and cards, the rating prompt and the coin
// balance panel of the shipped menu.
#include "menu/ItemInfo.h"
#include "menu/ItemSelector.h"
#include "menu/Rate.h"
#include "menu/StoreManger.h"
#include "menu/WeaponManager.h"
#include "menu/menu_fixture.h"

namespace {

const std::string kArmory = "UI/WeaponStorePanel";
const std::string kItems = "UI/ItemsPanel";

class MenuStore : public test::ShippedMenu {
protected:
    // Looked up again at each use, because a test may load the menu several times and each load
    // brings its own catalogue.
    WeaponManager& catalogue() { return component<WeaponManager>("WeaponStore"); }
    std::string action_label() { return text(kArmory + "/Action/Label"); }
    // Steps forward and never back. The index must be at most 6, the last entry: Next does nothing
    // there, so the loop would not end for a higher one.
    void step_catalogue_to(int index) {
        while (catalogue().current < index) catalogue().Next();
    }
    ItemSelector& open_outfits() {
        open_menu();
        EXPECT_TRUE(press("UI/mainpanel/Outfits"));
        return component<ItemSelector>(kItems);
    }
    // Item numbers match the card numbers directly, without the offset that the gun shop has.
    std::string card(int item) { return kItems + "/Cards/Card" + std::to_string(item); }
};

// Next is pressed after each of the seven entries, the last included, so the seventh press already
// shows that the catalogue does not run past entry 6.
TEST_F(MenuStore, TheCatalogueStartsWithTheHandGunEquippedAndTheRestForSale) {
    open_menu();
    EXPECT_TRUE(press("UI/mainpanel/Armory"));
    EXPECT_TRUE(shown(kArmory));
    EXPECT_EQ(e.prefs().get_string("weapon0"), "unlocked");
    EXPECT_EQ(pref("equipedWeapon"), 0);
    const std::vector<std::string> names{"HandGun", "AK47", "ACR", "M16", "M24", "Snipper", "SubMachine Gun"};
    const std::vector<int> damage{20, 30, 40, 60, 90, 95, 95};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(catalogue().current, i);
        EXPECT_EQ(action_label(), i == 0 ? "Equiped" : "Buy");
        EXPECT_EQ(text(kArmory + "/GunName"), names[static_cast<std::size_t>(i)]);
        EXPECT_FLOAT_EQ(component<engine::Slider>(kArmory + "/Specs/Damage/Slider").value, damage[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(shown("Camera/Stands/CatalogueStand/Weapon" + std::to_string(i)));
        if (i > 0) {
            EXPECT_EQ(e.prefs().get_string("weapon" + std::to_string(i)), "locked");
            // The model of the entry just left must go, or two would share the stand.
            EXPECT_FALSE(shown("Camera/Stands/CatalogueStand/Weapon" + std::to_string(i - 1)));
        }
        EXPECT_TRUE(press(kArmory + "/Next"));
    }
    EXPECT_EQ(catalogue().current, 6) << "Next at the last entry does nothing";
    EXPECT_EQ(text(kArmory + "/Cost/Amount"), "2000$");
    step_catalogue_to(6);
    while (catalogue().current > 0) catalogue().Previous();
    catalogue().Previous();
    EXPECT_EQ(catalogue().current, 0) << "Previous at the first entry does nothing";
    EXPECT_EQ(action_label(), "Equiped");
    EXPECT_TRUE(press(kArmory + "/Back"));
    // The stand sits under the camera and not under the panel, so closing the panel does not hide
    // it by itself.
    EXPECT_FALSE(shown("Camera/Stands/CatalogueStand")) << "the models leave with their panel";
}

TEST_F(MenuStore, TheCatalogueSellsOnlyAboveThePriceAndDebitsIt) {
    struct Case {
        int coins;
        bool bought;
        int after;
    };
    // The price is 200 and the balance must exceed it: 200 coins are refused, and 201 buy the
    // weapon and leave 1.
    for (const Case& c : {Case{200, false, 200}, Case{201, true, 1}}) {
        SCOPED_TRACE(c.coins);
        e.prefs().delete_key("weapon0");  // a first start of the catalogue each time
        e.prefs().set_int("coins", c.coins);
        open_menu();
        step_catalogue_to(1);
        // The method behind the action button: on a locked entry it tries to buy. A bought weapon
        // is not equipped along with it, hence the label "Equipe" below.
        catalogue().Equiped();
        EXPECT_EQ(pref("coins"), c.after);
        EXPECT_EQ(e.prefs().get_string("weapon1"), c.bought ? "unlocked" : "locked");
        EXPECT_EQ(action_label(), c.bought ? "Equipe" : "Buy");
        // A refusal saves nothing, so the coins set by this test are still pending; a purchase
        // writes them out together with its own changes.
        EXPECT_EQ(e.prefs().has_unsaved(), !c.bought) << "a purchase is saved at once";
    }
}

TEST_F(MenuStore, BuyThenEquipThenEquippedAndTheFormerEntryBackToEquip) {
    e.prefs().set_int("coins", 5000);
    open_menu();
    EXPECT_TRUE(press("UI/mainpanel/Armory"));
    EXPECT_TRUE(press(kArmory + "/Next"));
    // The same button buys on the first press, equips on the second and changes nothing on the
    // third.
    for (const char* label : {"Equipe", "Equiped", "Equiped"}) {
        EXPECT_TRUE(press(kArmory + "/Action"));
        EXPECT_EQ(action_label(), label);
    }
    EXPECT_EQ(pref("equipedWeapon"), 1);
    // 5000 less the price of 200; equipping is free.
    EXPECT_EQ(pref("coins"), 4800) << "only the purchase cost coins";
    EXPECT_TRUE(press(kArmory + "/Previous"));
    // The hand gun gave up its equipped mark when entry 1 took it, but it stays owned and can be
    // equipped again.
    EXPECT_EQ(action_label(), "Equipe");
    EXPECT_TRUE(world.log().contains("weapon0 is unlocked"));
    EXPECT_TRUE(world.log().contains("weapon1 is unlocked"));
}

TEST_F(MenuStore, TheItemSelectorStepsWithinItsListAndStoresLockedItemsAsSelected) {
    ItemSelector& selector = open_outfits();
    // One item of the four is active, and exactly one of the Locked and Select signs goes with it.
    auto showing = [&](int item, bool locked) {
        SCOPED_TRACE("item " + std::to_string(item));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(selector.ItemList[static_cast<std::size_t>(i)]->active_self(), i == item);
        EXPECT_EQ(shown(kItems + "/Locked"), locked);
        EXPECT_EQ(shown(kItems + "/Select"), !locked);
    };
    showing(0, false);
    EXPECT_EQ(pref("ItemUnlocked0"), 1);
    EXPECT_TRUE(press(kItems + "/Previous"));
    showing(0, false);
    // The key must be absent, since a step that goes nowhere must not store a selection either.
    EXPECT_FALSE(e.prefs().has_key("SelectedItem")) << "stepping back from the first item does nothing";
    EXPECT_TRUE(press(kItems + "/Next"));
    showing(1, true);
    // Item 1 is locked, yet stepping onto it stores it; the stored number means the item last
    // shown and not one the player owns.
    EXPECT_EQ(pref("SelectedItem"), 1);
    selector.Increamentor();
    selector.Increamentor();
    EXPECT_EQ(pref("SelectedItem"), 3);
    // Item 3 is the last of four, so this further step must leave both the view and the stored
    // number alone.
    selector.Increamentor();
    showing(3, true);
    EXPECT_EQ(pref("SelectedItem"), 3);
    EXPECT_TRUE(world.log().contains("value of itemunlocked =  1"));
    EXPECT_TRUE(world.log().contains("value of itemunlocked =  0"));
}

TEST_F(MenuStore, AStoredSelectionBeyondTheListShowsNothingAndStepsBackOntoTheLastItem) {
    // The list holds items 0 to 3, so 9 matches none of them.
    e.prefs().set_int("SelectedItem", 9);
    ItemSelector& selector = open_outfits();
    for (const auto& item : selector.ItemList) EXPECT_FALSE(item->active_self());
    EXPECT_TRUE(shown(kItems + "/Locked"));
    // One step back lands on 3, the last item, and not on 8, which would still show nothing.
    selector.Deccreamentor();
    EXPECT_EQ(selector.currenItemIndex, 3);
    EXPECT_TRUE(selector.ItemList[3]->active_self());
}

TEST_F(MenuStore, ItemCardsShowTheirPriceAndBuyingOneUnlocksItForTheSelector) {
    // Set before the menu loads, because the card decides at start-up whether it is owned.
    e.prefs().set_int("Item2", 1);
    e.prefs().set_int("coins", 1000);
    ItemSelector& selector = open_outfits();
    EXPECT_EQ(text(card(1) + "/Price/Amount"), "300");
    EXPECT_EQ(text(card(3) + "/Price/Amount"), "1200.5");
    EXPECT_FALSE(shown(card(2) + "/Lock")) << "an owned card starts unlocked";
    EXPECT_FALSE(component<engine::Button>(card(2) + "/Buy").interactable);
    EXPECT_NE(ItemInfo::InstanceItemInfo, nullptr);

    // The click is taken although the purchase fails: the button is switched off by ownership, not
    // by a lack of coins. The fractional price must not be cut to fit either, and nothing is
    // debited.
    EXPECT_TRUE(press(card(3) + "/Buy"));
    EXPECT_EQ(pref("coins"), 1000) << "1200.5 is beyond 1000";
    EXPECT_TRUE(shown(card(3) + "/Lock"));

    // Moves the selector onto item 1 first, so that the purchase has to refresh an item already on
    // view.
    selector.Increamentor();
    EXPECT_TRUE(shown(kItems + "/Locked"));
    EXPECT_TRUE(press(card(1) + "/Buy"));
    EXPECT_EQ(pref("coins"), 700);
    // Two keys record the purchase: Item1 is the one the card reads, and ItemUnlocked1 the one for
    // the selector. Both must be written, or the two views would disagree.
    EXPECT_EQ(pref("Item1"), 1);
    EXPECT_EQ(pref("ItemUnlocked1"), 1);
    EXPECT_FALSE(shown(card(1) + "/Lock"));
    EXPECT_FALSE(press(card(1) + "/Buy")) << "an owned card's button takes no clicks";
    EXPECT_TRUE(shown(kItems + "/Select")) << "the selector shows the bought item as selectable";

    // The call names item 1 but goes to card 3, which must ignore a purchase that is not its own.
    component<ItemInfo>(card(3)).ItemPurchased(1);
    EXPECT_TRUE(shown(card(3) + "/Lock")) << "another index leaves the card as it was";
}

TEST_F(MenuStore, StarsLightUpToTheTappedOneAndOnlyFourOrFiveOpenTheStorePage) {
    open_menu();
    EXPECT_TRUE(press("UI/mainpanel/RateUs"));
    Rate& rate = component<Rate>("UI/RateUsPanel");
    EXPECT_TRUE(press("UI/RateUsPanel/Box/RateNow"));
    EXPECT_TRUE(launched.empty()) << "no star tapped yet";

    struct Case {
        int star;
        bool opens;
    };
    // The taps go up and down on purpose. After star 3, a tap on star 0 must turn stars 1 to 3
    // grey again. Stars count from 0, so star 3 means a rating of 4, the lowest that opens the
    // page.
    for (const Case& c : {Case{2, false}, Case{3, true}, Case{0, false}, Case{4, true}}) {
        SCOPED_TRACE("star " + std::to_string(c.star));
        // Emptied for each case, so a launch from an earlier star is not counted again.
        launched.clear();
        EXPECT_TRUE(press("UI/RateUsPanel/Box/Stars/Star" + std::to_string(c.star)));
        EXPECT_EQ(rate.StarsCount, c.star + 1);
        for (int i = 0; i < 5; ++i) {
            const auto& image = component<engine::Image>("UI/RateUsPanel/Box/Stars/Star" + std::to_string(i));
            EXPECT_EQ(image.sprite, i <= c.star ? rate.starimg : rate.Starimggray) << "star " << i;
        }
        EXPECT_TRUE(press("UI/RateUsPanel/Box/RateNow"));
        EXPECT_EQ(launched, c.opens ? std::vector<std::string>{GuiManager::kStorePageLink} : std::vector<std::string>{});
        EXPECT_TRUE(shown("UI/RateUsPanel")) << "the prompt stays open";
    }
    // If both sprites were the same, the comparisons in the loop would pass whatever was lit.
    EXPECT_NE(rate.starimg, rate.Starimggray);
    EXPECT_TRUE(press("UI/RateUsPanel/Box/Close"));
    EXPECT_FALSE(shown("UI/RateUsPanel"));
}

TEST_F(MenuStore, TheCoinPanelShowsTheBalanceAndFollowsItWhileOpen) {
    GuiManager& menu = open_menu();
    EXPECT_TRUE(press("UI/CoinBadge"));
    const std::string balance = "UI/CashStorePanel/Box/Balance/Amount";
    EXPECT_EQ(text(balance), "1000") << "a fresh install shows the balance every read counts from";
    EXPECT_NE(StoreManger::InstanceStoreManager, nullptr);
    // The reward is 100 coins. The panel is open already, so the new balance must reach it, and
    // the badge, within the next frame.
    menu.RewardVideoAdCoins();
    world.frames(1);
    EXPECT_EQ(text(balance), "1100");
    EXPECT_EQ(text("UI/CoinBadge/Coins"), "1100");
}

}  // namespace
