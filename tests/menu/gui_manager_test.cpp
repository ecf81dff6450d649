// The menu scene as the game ships it: the panel stack, the level map's looks, the level
// buttons, the coins, the back key and the links out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "level/GameManager.h"
#include "level/LevelType.h"
#include "menu/GuiManager.h"
#include "platform/engine.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
#include "platform/player_options.h"
#include "platform/touch_controls.h"
#include "menu/menu_fixture.h"
#include "support/test_world.h"

namespace {

// The expected looks of a level button: this colour as long as the level is not completed, and
// kGreen once it is.
const engine::Color kSceneButtonColor{0.93f, 0.62f, 0.2f, 1.0f};
const engine::Color kGreen{0.2f, 0.75f, 0.25f, 1.0f};

/// The shipped menu, with the back key and a panel's own shown flag.
class MenuScene : public test::ShippedMenu {
protected:
    // Hides the base class's press, hence the qualified call. The path is added to the failure
    // message, so a button that can't be pressed is named.
    void press(const std::string& path) { EXPECT_TRUE(ShippedMenu::press(path)) << path; }
    // The press is only queued on the touch controls; the frame after it lets the menu react
    // before the caller checks anything.
    void back_key() {
        e.service<engine::TouchControls>().press_back();
        world.frames(1);
    }
    using ShippedMenu::shown;
    // The using line above keeps the base class's shown overloads available, which this one would
    // otherwise hide.
    bool shown(engine::GameObject* panel) const { return panel->active_self(); }
};

TEST_F(MenuScene, HasOneLevelButtonPerLevelOfTheLevelSceneInItsEnvironment) {
    GuiManager& menu = open_menu();
    // Copied before the level scene replaces the menu. After that load only the number of entries
    // is used, not the buttons themselves.
    const std::vector<engine::Button*> buttons(menu.LevelsButtons.begin(), menu.LevelsButtons.end());
    ASSERT_TRUE(e.scenes().load(kLevelScene));
    const auto* level = e.find_object_of_type<GameManager>(true);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(buttons.size(), level->levels.size());
    ASSERT_TRUE(e.scenes().load(kMenuScene));
    // Fetched anew, because the reference from open_menu belongs to the menu scene that was
    // unloaded in between.
    const GuiManager& again = *GuiManager::Instance;
    for (std::size_t i = 0; i < again.LevelsButtons.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        ASSERT_NE(again.levelText[i], nullptr);
        ASSERT_NE(again.levelTextAndMission[i], nullptr);
        EXPECT_FALSE(again.levelText[i]->text.empty());
        EXPECT_FALSE(again.levelTextAndMission[i]->text.empty());
        // The search passes true because the number objects of locked levels are inactive. Numbers
        // are shown from one: index 0 reads "1".
        EXPECT_EQ(again.levelNumber[i]->get_component_in_children<engine::Text>(true)->text, std::to_string(i + 1));
    }
}

TEST_F(MenuScene, AFreshInstallOpensOnlyTheFirstLevelAndCompletingItOpensTheNext) {
    // UnlockLevels holds the index of the highest open level, so n opens levels 0 to n and turns
    // those below n green. With 1, levels 0 and 1 are open and only 0 is green; a missing value
    // acts like 0.
    struct Case {
        int unlocked;  // -1: never written
        std::vector<bool> open, green;
    };
    const std::vector<Case> cases{
        {-1, {true, false, false}, {false, false, false}},
        {1, {true, true, false}, {true, false, false}},
        {2, {true, true, true}, {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("UnlockLevels " + std::to_string(c.unlocked));
        // All cases share one store, so the one without a stored value must stay first; once the
        // key has been written, later cases would no longer see a fresh install.
        if (c.unlocked >= 0) e.prefs().set_int("UnlockLevels", c.unlocked);
        GuiManager& menu = open_menu();
        for (std::size_t i = 0; i < c.open.size(); ++i) {
            SCOPED_TRACE("level " + std::to_string(i));
            engine::Button& button = *menu.LevelsButtons[i];
            EXPECT_EQ(button.interactable, c.open[i]);
            EXPECT_EQ(menu.levelNumber[i]->active_self(), c.open[i]);
            // White for an open level, half grey for a locked one.
            const engine::Color text = c.open[i] ? engine::Color{1, 1, 1, 1} : engine::Color{0.5f, 0.5f, 0.5f, 1};
            EXPECT_EQ(menu.levelText[i]->color, text);
            EXPECT_EQ(menu.levelTextAndMission[i]->color, text);
            EXPECT_EQ(button.game_object().get_component<engine::Image>()->color, c.green[i] ? kGreen : kSceneButtonColor);
        }
        // The table covers three levels only. This adds that the last one stays locked even with
        // UnlockLevels at 2, so the menu must have more than three.
        EXPECT_FALSE(menu.LevelsButtons.back()->interactable);
    }
}

TEST_F(MenuScene, LevelButtonThreeWritesLevelTwoAndLoadsTheLevelThreeSecondsLater) {
    // Opens levels 0 to 2, since the third button would otherwise not be interactable and the
    // press would fail.
    e.prefs().set_int("UnlockLevels", 2);
    GuiManager& menu = open_menu();
    menu.OpenLevelsPanel();
    press("UI/LevelPanel/Map/Region0/Level3");
    // The object names count from one and the stored level from zero, so Level3 writes 2. The
    // fallback of -1 shows whether anything was written at all.
    EXPECT_EQ(e.prefs().get_int("Level", -1), 2);
    EXPECT_TRUE(shown(menu.LoadingPanel));
    // Stops a tenth of a second before the delay ends, where the menu must still be active; the
    // next 0.2 s goes a tenth past it.
    world.seconds(GuiManager::kLevelLoadDelay - 0.1);
    EXPECT_EQ(e.scenes().active_index(), kMenuScene);
    world.seconds(0.2);
    EXPECT_EQ(e.scenes().active_index(), kLevelScene);
}

TEST_F(MenuScene, TheRewardedVideoOnAFreshInstallGivesElevenHundred) {
    GuiManager& menu = open_menu();
    EXPECT_EQ(menu.totalCoins.front()->text, "1000") << "the balance every read counts from";
    menu.RewardVideoAdCoins();
    // No balance was stored before, so the reward of 100 is added to the default of 1000 and the
    // sum is written. Starting from 0 would give 100.
    EXPECT_EQ(e.prefs().get_int("coins"), 1100);
    // The coin texts are checked a frame after the stored value, so the menu can refresh them;
    // every text in the list must agree.
    world.frames(1);
    for (const engine::Text* text : menu.totalCoins) EXPECT_EQ(text->text, "1100");
}

TEST_F(MenuScene, TheBackKeyTogglesTheExitPromptFromTheMainPanelOnly) {
    GuiManager& menu = open_menu();
    back_key();
    EXPECT_TRUE(shown(menu.ExitPanel));
    EXPECT_FALSE(shown(menu.mainpanel));
    back_key();
    EXPECT_FALSE(shown(menu.ExitPanel));
    EXPECT_TRUE(shown(menu.mainpanel));

    using Step = void (GuiManager::*)();
    // Each entry lists the menu calls that lead to a panel, in order. The level map is reached
    // through the gun shop and the mode panel, so it takes three steps.
    const std::vector<std::pair<const char*, std::vector<Step>>> elsewhere{
        {"settings", {&GuiManager::Settingbtn}},
        {"gun shop", {&GuiManager::OpenGunsPanel}},
        {"level map", {&GuiManager::OpenGunsPanel, &GuiManager::OpenModePanel, &GuiManager::OpenLevelsPanel}}};
    for (const auto& [name, path] : elsewhere) {
        SCOPED_TRACE(name);
        // Opens the menu again for each entry, so every path starts from the main panel and not
        // from where the last one ended.
        GuiManager& fresh = open_menu();
        for (Step step : path) (fresh.*step)();
        std::vector<bool> before;
        // Records five panels before and after the key. Comparing the whole set catches a panel
        // that closes as well as one that opens.
        for (engine::GameObject* panel : {fresh.mainpanel.get(), fresh.Settingpanel.get(), fresh.GunsSelectionPanel.get(), fresh.LevelPanel.get(), fresh.ExitPanel.get()})
            before.push_back(shown(panel));
        back_key();
        std::vector<bool> after;
        for (engine::GameObject* panel : {fresh.mainpanel.get(), fresh.Settingpanel.get(), fresh.GunsSelectionPanel.get(), fresh.LevelPanel.get(), fresh.ExitPanel.get()})
            after.push_back(shown(panel));
        EXPECT_EQ(after, before);
        EXPECT_FALSE(shown(fresh.ExitPanel));
    }
}

TEST_F(MenuScene, TheCoinPanelReturnsToWhereItWasOpenedFrom) {
    GuiManager& menu = open_menu();
    // First round: the coin panel is opened from the gun shop, so closing it must bring the gun
    // shop back.
    menu.OpenGunsPanel();
    menu.OpenCashStorePanel();
    EXPECT_TRUE(shown(menu.CashStorePanel));
    EXPECT_FALSE(shown(menu.GunsSelectionPanel));
    menu.HideCashStorePanel();
    EXPECT_FALSE(shown(menu.CashStorePanel));
    EXPECT_TRUE(shown(menu.GunsSelectionPanel));

    // Second round, from the main panel. The gun shop remembered from the first round must not be
    // used again.
    menu.HideGunsPanel();
    menu.OpenCashStorePanel();
    menu.HideCashStorePanel();
    EXPECT_TRUE(shown(menu.mainpanel));
    EXPECT_FALSE(shown(menu.GunsSelectionPanel)) << "opened from the main panel";
}

TEST_F(MenuScene, ShowsThePrivacyNoticeOnTheFirstStartOnly) {
    GuiManager& first = open_menu();
    EXPECT_TRUE(shown(first.PrivacyPolicyPanel));
    EXPECT_EQ(e.prefs().get_int("PrivacyInfo"), 1);
    EXPECT_EQ(e.prefs().get_int("1stInstall1"), 1);
    press("UI/PrivacyPolicyPanel/Box/Ok");
    EXPECT_FALSE(shown(first.PrivacyPolicyPanel));
    // Opens the menu a second time on the same store, where PrivacyInfo is now 1, so the notice
    // must stay hidden.
    EXPECT_FALSE(shown(open_menu().PrivacyPolicyPanel));
}

TEST_F(MenuScene, OpensWebLinksOnlyAndSharesTheStorePage) {
    GuiManager& menu = open_menu();
    menu.More();
    menu.OpenPrivacyPolicy();
    menu.PrivacyPolicyLink("file:///etc/passwd");
    menu.CustomAdLink("javascript:alert(1)");
    menu.CustomAdLink("https://ads.example.com/offer");
    // Five calls, three launches: the file: and javascript: links are dropped, and the others
    // arrive in the order of the calls.
    EXPECT_EQ(launched, (std::vector<std::string>{GuiManager::kDeveloperPageLink, GuiManager::kPrivacyPolicyLink,
                                                  "https://ads.example.com/offer"}));
    menu.Share();
    // The shared text is the game's title, a space and the store link.
    EXPECT_EQ(e.service<engine::SystemServices>().last_shared(),
              std::string(GuiManager::kGameTitle) + " " + GuiManager::kStorePageLink);
}

TEST_F(MenuScene, LeavingOnYesQuits) {
    GuiManager& menu = open_menu();
    menu.exit();
    EXPECT_TRUE(shown(menu.ExitPanel));
    // Declining must restore the main panel and close the prompt, not just do one of the two.
    menu.No();
    EXPECT_TRUE(shown(menu.mainpanel));
    EXPECT_FALSE(shown(menu.ExitPanel));
    menu.Yes();
    // Yes only records a request to quit, so the test keeps running and can read the flag.
    EXPECT_TRUE(e.quit_requested());
}

TEST_F(MenuScene, SoundOffPausesEverySoundWithoutTouchingTheStoredVolumes) {
    GuiManager& menu = open_menu();
    auto& audio = e.service<engine::Audio>();
    menu.soundOff();
    EXPECT_TRUE(audio.all_paused());
    menu.soundOn();
    EXPECT_FALSE(audio.all_paused());
    // The test never writes Sound or Music, so a key found here would have come from switching the
    // sound off or on.
    EXPECT_FALSE(e.prefs().has_key("Sound"));
    EXPECT_FALSE(e.prefs().has_key("Music"));
}

TEST_F(MenuScene, TheSettingsPanelChangesTheOptionsAtOnceAndBindsThePressedKey) {
    GuiManager& menu = open_menu();
    press("UI/mainpanel/Settings");
    ASSERT_TRUE(shown(menu.Settingpanel));
    auto& options = e.service<engine::PlayerOptions>();
    // Changing the slider must reach the options without a confirming step, so they are read
    // straight afterwards with no frame in between.
    object("UI/Settingpanel/Sensitivity/Slider").get_component<engine::Slider>()->set_value(2.0f);
    EXPECT_FLOAT_EQ(options.mouse_sensitivity(), 2.0f);
    press("UI/Settingpanel/InvertY/Button");
    EXPECT_TRUE(options.invert_y());
    EXPECT_EQ(object("UI/Settingpanel/InvertY/Button/Label").get_component<engine::Text>()->text, "ON");

    // Each action has its own row, named after it, so one helper reads the key label for any
    // action.
    const auto label = [&](const std::string& action) {
        return object("UI/Settingpanel/" + action + "/Key/Label").get_component<engine::Text>()->text;
    };
    const auto message = [&] { return object("UI/Settingpanel/Message").get_component<engine::Text>()->text; };
    // Clicked from the keyboard: the Enter that clicks comes down in the next frame.
    ASSERT_TRUE(object("UI/Settingpanel/Jump/Key").get_component<engine::Button>()->press());
    // The button has just been pressed directly, so the row is already waiting for a key when
    // Enter arrives. That Enter must not become the binding, and the label stays at "...".
    e.input().press_key(engine::Key::Enter);
    world.frames(1);
    EXPECT_EQ(label("Jump"), "...") << "the click that asked is no answer";
    // The first key after the click is the answer. The label and the stored binding are both
    // checked, since they could disagree.
    e.input().press_key(engine::Key::J);
    world.frames(2);
    EXPECT_EQ(label("Jump"), "J");
    EXPECT_EQ(options.binding(engine::InputAction::Jump), engine::InputBinding(engine::Key::J));

    // Reload is on R and MoveForward on W, so asking for W makes the two trade keys. No key ends
    // up on two actions, and none of the two is left without one.
    press("UI/Settingpanel/Reload/Key");
    e.input().press_key(engine::Key::W);
    world.frames(2);
    EXPECT_EQ(label("Reload"), "W");
    EXPECT_EQ(label("MoveForward"), "R") << "swapped, not doubled";
    EXPECT_EQ(message(), "Reload took W; MoveForward is now on R");

    press("UI/Settingpanel/Crouch/Key");
    // Escape also works as the back key. While a row is waiting it cancels the change, and the
    // same press must not close the panel as well.
    e.input().press_key(engine::Key::Escape);
    world.frames(2);
    EXPECT_EQ(label("Crouch"), "LeftCtrl") << "Escape leaves the key as it was";
    EXPECT_TRUE(shown(menu.Settingpanel)) << "and the back key does nothing here";

    // Undoes both kinds of change made above: the direct binding of Jump to J and the swap that
    // moved Reload to W.
    press("UI/Settingpanel/ResetKeys");
    EXPECT_EQ(label("Jump"), "Space");
    EXPECT_EQ(label("Reload"), "R");
}

}  // namespace
