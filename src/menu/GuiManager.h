#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"

namespace engine {
class AudioClip;
class AudioSource;
class Button;
class Text;
}  // namespace engine

/// The menu scene's controller: a stack of panels (main, gun shop, mode, level map,
/// settings, exit prompt and the pop-ups) shown and hidden by the menu's buttons, the level
/// map's locked, open and completed looks, every coin text kept equal to the saved balance,
/// the back key, the links out and the ad placement of each panel change. One per menu scene.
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

    // State.
    /// The gun shop was open when the coin balance panel opened.
    bool GunPanelActive = false;
    /// The menu's own audio source, taken at start-up.
    engine::Ref<engine::AudioSource> audio;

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
};
