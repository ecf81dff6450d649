#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
class Image;
class Text;
}  // namespace engine

/// The menu scene's controller: a stack of panels (main, gun shop, mode, level map,
/// settings, exit prompt and the pop-ups) shown and hidden by the menu's buttons, the level
/// map's locked, open and completed looks, every coin text kept equal to the saved balance,
/// the back key, the links out and the ad placement of each panel change; and the gun shop,
/// where the guns are browsed, bought with coins and chosen for the next level (the weapon
/// carrier reads "SelectedGun" and "gun" + i at level start). One per menu scene.
class GuiManager : public engine::Component {
public:
    /// Build index of the level scene that a level button leads to.
    static constexpr int kLevelScene = 2;
    /// Seconds of game time from a level button to the level scene's load.
    static constexpr double kLevelLoadDelay = 3.0;
    /// Coins that one rewarded video pays.
    static constexpr int kVideoRewardCoins = 100;
    static constexpr const char* kGameTitle = "Dino Hunt";
    static constexpr const char* kStorePageLink = "https://dinohunt.example.com/store";
    static constexpr const char* kDeveloperPageLink = "https://dinohunt.example.com/games";
    static constexpr const char* kPrivacyPolicyLink = "https://dinohunt.example.com/privacy";
    /// Price in coins per shop index; shop index k sells the weapon of slot k + 1.
    static constexpr std::array<int, 8> kGunPrices{800, 1000, 1500, 1800, 5000, 10000, 20000, 25000};
    /// Highest display index of the gun shop (slot 8, the heavy machine gun).
    static constexpr int kLastGunDisplay = 8;
    /// The gun shop's card shown for display index 0.
    static constexpr std::size_t kFirstDisplayCard = 7;

    /// The menu controller of the live menu scene; cleared when it goes.
    static engine::Ref<GuiManager> Instance;

    // Scene data. References are not owned.
    engine::Ref<engine::GameObject> mainpanel;
    engine::Ref<engine::GameObject> GunsSelectionPanel;
    engine::Ref<engine::GameObject> Modepanel;
    engine::Ref<engine::GameObject> LevelPanel;
    engine::Ref<engine::GameObject> LockModePopPanel;
    engine::Ref<engine::GameObject> RateUsPanel;
    engine::Ref<engine::GameObject> LoadingPanel;
    engine::Ref<engine::GameObject> CashStorePanel;
    engine::Ref<engine::GameObject> ExitPanel;
    engine::Ref<engine::GameObject> Settingpanel;
    engine::Ref<engine::GameObject> PrivacyPolicyPanel;
    /// The level map's buttons, by level index.
    std::vector<engine::Ref<engine::Button>> LevelsButtons;
    /// Per level index: the button's number badge, mission text and title text.
    std::vector<engine::Ref<engine::GameObject>> levelNumber;
    std::vector<engine::Ref<engine::Text>> levelTextAndMission;
    std::vector<engine::Ref<engine::Text>> levelText;
    /// The click sound.
    std::shared_ptr<engine::AudioClip> impact;
    /// Every coin text of the menu.
    std::vector<engine::Ref<engine::Text>> totalCoins;

    // Gun shop scene data: buy button and price badge per shop index i (button i buys
    // "gun" + i); name, bars, model and bar values per display index d (the weapon of slot d).
    std::vector<engine::Ref<engine::Button>> GunsBuyButtons;
    std::vector<engine::Ref<engine::GameObject>> GunsPricePanels;
    engine::Ref<engine::Text> gunNameTxt;
    engine::Ref<engine::Image> stabilityImage;
    engine::Ref<engine::Image> fireRateImage;
    engine::Ref<engine::Image> rangeImage;
    /// Cards: card d - 1 for display index d, card kFirstDisplayCard for 0. A card's first
    /// child carries its buy button; its second child shows only while its gun is shown.
    std::vector<engine::Ref<engine::GameObject>> Guns;
    std::vector<std::string> gunNames;
    /// Filled from kGunPrices at start-up.
    std::vector<int> gunPrices;
    std::vector<engine::Ref<engine::GameObject>> gunModels;
    std::vector<float> stabilityVal;
    std::vector<float> fireRateVal;
    std::vector<float> rangeVal;
    /// The pop-up telling that the balance is too low.
    engine::Ref<engine::GameObject> insufficientCoins;

    // State.
    /// The gun shop was open when the coin balance panel opened.
    bool GunPanelActive = false;
    /// The menu's own audio source, taken at start-up.
    engine::Ref<engine::AudioSource> audio;
    /// Display index shown by the gun shop.
    int currentIndex = 0;
    /// Recorded by CallVideoAdForPurchaseGun; nothing reads it.
    int GunIndexforVideoCall = 0;

    void OpenGunsPanel();
    void HideGunsPanel();
    void OpenModePanel();
    void HideModePanel();
    void OpenLevelsPanel();
    void HideLevelsPanel();
    void Settingbtn();
    void Settingback();
    /// Un-pause / pause every sound (the audio listener); not saved.
    void soundOn();
    void soundOff();
    void OpenModeLockPopUp();
    /// Shows the exit prompt.
    void exit();
    /// Quits the application.
    void Yes();
    /// Closes the exit prompt.
    void No();
    void RateUs();
    void OpenCashStorePanel();
    /// Back to wherever the coin balance panel was opened from.
    void HideCashStorePanel();
    /// Level button `lvl` (1-based): writes "Level" = lvl - 1, shows the loading panel and
    /// loads the level scene kLevelLoadDelay seconds later.
    void Levels(int lvl);
    /// Loads the level scene asynchronously. Delayed call by name.
    void LoadLevel();
    /// Asks for a rewarded video that pays coins.
    void CallVideoAd();
    /// The links out, through the platform's safe URL opening (http and https only).
    void More();
    void OpenPrivacyPolicy();
    void PrivacyPolicyLink(const std::string& policylink);
    void CustomAdLink(const std::string& adLink);
    /// Hands the game's title and its store page link to the platform's share facility.
    void Share();

    /// Gun shop: the first card (display index 1, the start gun).
    void SetFirstGun();
    /// Shows name, bars, card and model of display index `gunIndexNo`.
    void showGunSpecs(int gunIndexNo);
    /// Browses one gun forward (`ch` 1) or back (any other value), within 0..kLastGunDisplay;
    /// landing on a gun whose "gun" key is 1 selects it for the next level.
    void nextGun(int ch);
    /// Buys shop index `gunindex`: refused with the insufficientCoins pop-up when the balance
    /// is below its price; otherwise debits it, saves the store at once, marks "gun" + k and
    /// selects slot k + 1 for the next level; its buy button and price give way.
    void gunPurChase(int gunindex);
    void hideInCoins();
    void CallVideoAdForPurchaseGun(int gunIndex);
    /// The click at full volume: the affordable-gun hint.
    void weaponsButton();
    /// Buy buttons of the guns already bought stop taking clicks; their prices hide.
    void UnlockGuns();

    /// A rewarded video paid out: kVideoRewardCoins more coins.
    void RewardVideoAdCoins();
    /// The level map's looks from "UnlockLevels": locked, open, completed.
    void RefreshLevels();

    /// Scene creation: records Instance.
    void awake() override;
    /// Phase 4, once: the level map, the first-start notice, the cursor, the coin texts.
    void start() override;
    /// Phase 4: the coin texts and the back key.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<GuiManager>& type);

private:
    /// The ad components' operation of this name: ADCalling's panel placements, the ad
    /// manager's "hideBanner" and "ShowRewardedAd" (with the coin reward option).
    void ads(std::string_view call);
    [[nodiscard]] int coins() const;
    void show_coins();
    void back_key();
    void click_sound();
    void open_link(std::string_view link);
    void refresh_level(std::size_t level, int unlocked);
    void start_gun_shop();
    [[nodiscard]] bool owns_gun(int key) const;
    void show_gun_card(int display, bool shown);
};
