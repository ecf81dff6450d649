// The gun shop of the shipped menu: browsing, buying with coins, and the choice carried
// into the next level by the weapon carrier.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/data/data_error.h"
#include "menu/menu_fixture.h"
#include "platform/engine/audio/audio.h"
#include "platform/kit.h"
#include "weapons/WeaponBehavior.h"

namespace {

// Every object path in the shop tests hangs off this panel, so moving the panel in the scene data
// means changing this one string.
const std::string kShop = "UI/GunsSelectionPanel";
const std::string kPivot = "Player/MainCamera/WeaponPivot";

// Three numberings meet in these tests. The shop index, 0 to 7, names the card and the stored key
// "gun" plus that number. The display index in currentIndex and the weapon slot in SelectedGun are
// each one higher, because display 0 is the knife. Shop index 2 is thus key gun2, display 3 and
// SelectedGun 3.
class GunShop : public test::ShippedMenu {
protected:
    // Loads the menu scene anew, so whatever start-up is meant to see must be in the prefs before
    // this call. The frame runs between opening the panel and the caller's first look at it.
    GuiManager& open_shop() {
        GuiManager& menu = open_menu();
        menu.OpenGunsPanel();
        world.frames(1);
        return menu;
    }
    std::string card(int shop_index) { return kShop + "/Cards/Card" + std::to_string(shop_index); }
    // Takes a shop index, not a display index: the buttons line up with the cards, so the knife
    // has no entry here.
    bool buy_button_takes_clicks(const GuiManager& menu, int shop_index) {
        return menu.GunsBuyButtons[static_cast<std::size_t>(shop_index)]->interactable;
    }
};

// Calls gunPurChase directly instead of clicking, because the Buy buttons of the start gun and of
// owned guns take no clicks, yet the table needs an answer from the method for both.
TEST_F(GunShop, BuyingDebitsThePriceSavesAtOnceAndSelectsTheNextLevelsGun) {
    struct Case {
        const char* name;
        int coins;  // -1: a fresh install
        int shop_index;
        bool bought;
        int coins_after;
        bool owned_before = false;
    };
    // The first two rows pin down prices: shop index 1 costs 1000, and shop index 0 costs 800, as
    // the default balance of 1000 drops to 200. The owned gun comes with 5000 coins so that a
    // second debit would show in the balance.
    const std::vector<Case> cases{
        {"exactly the price", 1000, 1, true, 0},
        {"a fresh install pays from the balance it is shown", -1, 0, true, 200},
        {"one coin short", 1499, 2, false, 1499},
        {"far short", 0, 7, false, 0},
        {"never twice", 5000, 3, false, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One store serves the whole loop, so the keys of the previous case go first. Otherwise
        // gun1, bought in the first case, would still be owned in the later ones.
        for (const char* key : {"coins", "SelectedGun"}) e.prefs().delete_key(key);
        for (int k = 0; k < 8; ++k) e.prefs().delete_key("gun" + std::to_string(k));
        if (c.coins >= 0) e.prefs().set_int("coins", c.coins);
        if (c.owned_before) e.prefs().set_int("gun" + std::to_string(c.shop_index), 1);
        // The setup is written out here, so that it cannot itself be the reason for unsaved
        // changes after the purchase.
        ASSERT_TRUE(e.prefs().save());
        GuiManager& menu = open_shop();
        // Cleared after start-up and before the purchase, so a "Purchased" line from an earlier
        // case cannot satisfy the checks below.
        world.log().clear();

        menu.gunPurChase(c.shop_index);
        world.frames(1);

        // The fallbacks, 1000 coins and gun 1, are what a store without these keys stands for, so
        // a refused purchase passes whether or not the menu wrote the keys.
        EXPECT_EQ(pref("coins", 1000), c.coins_after);
        EXPECT_EQ(pref("gun" + std::to_string(c.shop_index), 0), c.bought || c.owned_before ? 1 : 0);
        EXPECT_EQ(pref("SelectedGun", 1), c.bought ? c.shop_index + 1 : 1);
        EXPECT_EQ(text("UI/CoinBadge/Coins"), std::to_string(c.coins_after));
        // Trying to buy an owned gun is refused silently: neither the panel nor the log line about
        // missing coins may appear, as coins are not the reason.
        const bool short_of_coins = !c.bought && !c.owned_before;
        EXPECT_EQ(shown(kShop + "/insufficientCoins"), short_of_coins);
        EXPECT_EQ(world.log().contains("Purchased"), c.bought);
        EXPECT_EQ(world.log().contains("Sorry Earn Some coins first"), short_of_coins);
        if (c.bought) {
            EXPECT_FALSE(e.prefs().has_unsaved()) << "the purchase is on disk before the next frame";
            EXPECT_FALSE(buy_button_takes_clicks(menu, c.shop_index));
            EXPECT_FALSE(object(card(c.shop_index) + "/Price").active_self());
            // Buying another gun must not bring the start gun's button back to life.
            EXPECT_FALSE(component<engine::Button>(card(0) + "/Buy").interactable);
        } else {
            // This also runs for the owned gun, where the message was never shown; hiding it must
            // then simply leave it hidden.
            menu.hideInCoins();
            EXPECT_FALSE(shown(kShop + "/insufficientCoins"));
        }
    }
}

TEST_F(GunShop, BrowsingStaysWithinTheGunsAndShowsOneCardAndModelAtATime) {
    GuiManager& menu = open_shop();
    EXPECT_EQ(menu.currentIndex, 1) << "the shop opens on its first card, the start gun";
    // Checks one display index against everything that follows it: the index, the name, the range
    // bar, nine models and eight cards. At display 3, model 3 and card 2 are shown and the rest
    // are hidden.
    auto only_shown = [&](int display) {
        SCOPED_TRACE("display " + std::to_string(display));
        EXPECT_EQ(menu.currentIndex, display);
        EXPECT_EQ(menu.gunNameTxt->text, menu.gunNames[static_cast<std::size_t>(display)]);
        EXPECT_FLOAT_EQ(menu.rangeImage->fill_amount, menu.rangeVal[static_cast<std::size_t>(display)]);
        for (int d = 0; d < 9; ++d) EXPECT_EQ(menu.gunModels[static_cast<std::size_t>(d)]->active_self(), d == display) << d;
        // Display d shows card d - 1; the knife (0) shows none.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(shown(card(k)), k == display - 1) << "card " << k;
    };
    for (int d = 2; d <= 8; ++d) {
        EXPECT_TRUE(press(kShop + "/Next"));
        only_shown(d);
    }
    // The button still takes the click on the last gun, but the display index stays at 8 instead
    // of wrapping round.
    EXPECT_TRUE(press(kShop + "/Next"));
    only_shown(8);
    for (int d = 7; d >= 0; --d) {
        EXPECT_TRUE(press(kShop + "/Previous"));
        only_shown(d);
    }
    // nextGun takes a signed step of any size. Seven back from display 0 would give -7, and the
    // index must stay at 0.
    menu.nextGun(-7);
    only_shown(0);
    EXPECT_EQ(pref("SelectedGun"), 1) << "only the start gun is owned, and browsing passed it";
}

TEST_F(GunShop, BrowsingOntoAnOwnedGunSelectsItAndHidesThePriceOfTheBoughtShopIndex) {
    GuiManager& menu = open_shop();
    e.prefs().set_int("gun3", 1);  // after start-up, which hides the prices of bought guns
    EXPECT_TRUE(object(card(3) + "/Price").active_self());
    menu.nextGun(1);  // display 2, slot 2: shop index 1 is not bought
    menu.nextGun(1);  // display 3, slot 3: shop index 2 is not bought
    // Displays 2 and 3 were passed without being owned, so nothing has been selected yet and the
    // key itself must be absent, not merely hold the default.
    EXPECT_FALSE(e.prefs().has_key("SelectedGun"));
    EXPECT_TRUE(shown(card(2) + "/Price"));
    menu.nextGun(1);  // display 4, slot 4: shop index 3 is bought, so it is selected and shows no price
    EXPECT_EQ(pref("SelectedGun"), 4);
    EXPECT_FALSE(object(card(3) + "/Price").active_self());
    EXPECT_TRUE(world.log().contains("4"));
    menu.nextGun(-1);
    menu.nextGun(-1);
    menu.nextGun(-1);  // back on display 1, the start gun
    EXPECT_EQ(pref("SelectedGun"), 1);
}

TEST_F(GunShop, StartUpHintsAtAnAffordableGunAndLocksTheBuyButtonsOfBoughtGuns) {
    struct Case {
        const char* name;
        int coins;  // -1: a fresh install
        std::vector<int> bought;
        bool hint;
    };
    const std::vector<Case> cases{
        {"fresh install affords the first guns", -1, {}, true},
        {"too poor for any gun", 799, {}, false},
        {"everything affordable already bought", 1000, {0, 1}, false},
        {"rich enough for the next one", 1500, {0, 1}, true},
    };
    // The prefs are not cleared between cases, so their order matters: the fresh install has to
    // come first, before any coins are stored, and the bought guns build up towards the last two
    // rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.coins >= 0) e.prefs().set_int("coins", c.coins);
        for (int k : c.bought) e.prefs().set_int("gun" + std::to_string(k), 1);
        GuiManager& menu = open_menu();
        // The hint is a single sound. With 1000 coins and shop indexes 0 and 1 bought nothing is
        // left to afford, so it stays silent; at 1500 shop index 2 comes within reach.
        EXPECT_EQ(menu.audio->one_shots_playing(), c.hint ? 1u : 0u);
        EXPECT_FALSE(buy_button_takes_clicks(menu, 0)) << "the start gun is never for sale";
        EXPECT_FALSE(object(card(0) + "/Price").active_self()) << "so it shows no price";
        for (int k = 1; k < 8; ++k) {
            const bool owned = std::find(c.bought.begin(), c.bought.end(), k) != c.bought.end();
            EXPECT_EQ(buy_button_takes_clicks(menu, k), !owned) << "shop index " << k;
            EXPECT_EQ(object(card(k) + "/Price").active_self(), !owned) << "shop index " << k;
        }
    }
}

TEST_F(GunShop, ABoughtGunIsInHandAtTheNextLevelWithEveryBoughtGunCarried) {
    // Exactly the price of shop index 2, so the balance ends at 0.
    e.prefs().set_int("coins", 1500);
    e.prefs().set_int("Level", 1);
    e.prefs().set_int("UnlockLevels", 1);
    open_shop();
    // The shop opens on display 1, so two steps reach display 3, whose card is number 2.
    press(kShop + "/Next");
    press(kShop + "/Next");
    ASSERT_TRUE(press(card(2) + "/Buy")) << "shop index 2, the shotgun";
    EXPECT_EQ(pref("gun2"), 1);
    EXPECT_EQ(pref("SelectedGun"), 3);
    EXPECT_EQ(pref("coins"), 0);

    ASSERT_TRUE(e.scenes().load(kLevelScene)) << e.scenes().last_error();
    world.frames(2);
    auto* carrier = e.find_object_of_type<kit::WeaponCarrier>(true);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->current_slot(), 3);
    EXPECT_TRUE(shown(kPivot + "/Shotgun"));
    // The shop's key of shop index 2 carries slot 3 and nothing else; the knife and the
    // start gun are always carried.
    const std::vector<std::pair<std::string, bool>> carried{
        {"Knife", true}, {"Pistol", true}, {"SMG", false}, {"Shotgun", true}, {"Crossbow", false}, {"SniperRifle", false}};
    for (const auto& [weapon, has] : carried) {
        engine::GameObject* w = e.find(kPivot + "/" + weapon);
        // A weapon that the level scene does not hold is passed over, so this loop checks the
        // weapons present and does not demand all six.
        if (!w) continue;
        EXPECT_EQ(w->get_component<WeaponBehavior>()->haveWeapon, has) << weapon;
    }
    // Key gun2 must not be taken for slot 2, which belongs to shop index 1 and was not bought.
    EXPECT_FALSE(carrier->owned(2));
    EXPECT_TRUE(carrier->owned(3));
    EXPECT_TRUE(carrier->owned(1));
}

// The scene has three gun models but two fireRateVal entries and two cards. Both faults must
// arrive in one message, while gunNames, which has three entries, must not be mentioned.
TEST(GunShopData, ListsShorterThanTheGunsBrowsedAreADataError) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    std::ofstream(dir.file("scenes/s.json")) << R"({"name": "s", "build_index": 0, "objects": [
        {"name": "A"},
        {"name": "Menu", "components": [{"type": "GuiManager", "fields": {
            "gunModels": ["@A", "@A", "@A"], "gunNames": ["x", "y", "z"], "stabilityVal": [1, 1, 1],
            "fireRateVal": [1, 1], "rangeVal": [1, 1, 1], "Guns": ["@A", "@A"]}}]}]})";
    app::register_all_types();
    test::TestWorld world;
    app::GameData data{dir.path().string()};
    (void)data.install(world.engine());
    // Stays empty if the scene builds without an error, and then the two searches for the expected
    // faults fail the test.
    std::string message;
    try {
        data.build_scene(world.engine(), dir.file("scenes/s.json"));
    } catch (const app::DataError& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("fireRateVal has fewer entries than gunModels"), std::string::npos) << message;
    EXPECT_NE(message.find("Guns needs a card for every display index"), std::string::npos) << message;
    EXPECT_EQ(message.find("gunNames"), std::string::npos) << message;
}

/// Waits (up to 20 s) until the file holds `text`.
bool wait_for_text(const std::string& file, const std::string& text) {
    // A steady clock keeps the limit at 20 seconds even if the system time is changed meanwhile.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
        // The file is opened afresh on each pass, since another process writes it and may not have
        // created it yet; a failed open just reads as empty text.
        std::ifstream in(file);
        const std::string got{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (got.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(GunShopPurchase, SurvivesASigkillRightAfterIt) {
    test::TempDir dir;
    const std::string prefs = dir.file("prefs.db");
    const std::string trace = dir.file("trace.jsonl");
    const std::string script = dir.file("buy.txt");
    // The new store starts from 1000 coins and shop index 1 costs 1000, so 0 should remain. The
    // long sleep keeps the process alive, so that the kill ends it and no orderly shutdown gets a
    // chance to save.
    std::ofstream(script) << "load 1\nframes 1\ncall Menu GuiManager gunPurChase 1\nsleep 60\n";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child replaces itself with the game. If that fails, _exit leaves without running
    // destructors, which would otherwise clean up the parent's temporary directory from the child.
    if (child == 0) {
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        const std::string data = std::string(DINOHUNT_SOURCE_DIR) + "/data";
        ::execl(DINOHUNT_BINARY, DINOHUNT_BINARY, "--headless", "--data", data.c_str(), "--prefs", prefs.c_str(),
                "--script", script.c_str(), "--trace", trace.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The runner traces each command before it runs it: the sleep means the purchase is done.
    const bool bought = wait_for_text(trace, "\"command\":\"sleep 60\"");
    // The kill comes before the check of bought, so a timed-out wait does not leave the game
    // running behind the test.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(bought) << "the script never reached its sleep";
    // Proves that the signal ended the game; a child that could not start it would have exited
    // with 127 instead.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    engine::Log log;
    engine::Prefs store(log);
    ASSERT_EQ(store.open(prefs), engine::OpenResult::Opened);
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(store.get_int("coins", -1), 0);
    EXPECT_EQ(store.get_int("gun1", -1), 1);
    EXPECT_EQ(store.get_int("SelectedGun", -1), 2);
}

}  // namespace
