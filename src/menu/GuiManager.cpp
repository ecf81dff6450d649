#include "menu/GuiManager.h"

#include <array>
#include <utility>

#include "ads/ADCalling.h"
#include "ads/AdsManager.h"
#include "level/CashManager.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
#include "platform/touch_controls.h"

engine::Ref<GuiManager> GuiManager::Instance;

namespace {

constexpr float kBackKeyClickVolume = 0.7f;
constexpr engine::Color kLockedTextColor{0.5f, 0.5f, 0.5f, 1.0f};
constexpr engine::Color kOpenTextColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kCompletedColor{0.2f, 0.75f, 0.25f, 1.0f};

void show(engine::GameObject* object) {
    if (object) object->set_active(true);
}
void hide(engine::GameObject* object) {
    if (object) object->set_active(false);
}
bool showing(const engine::GameObject* object) { return object && object->active_self(); }

template <class T>
T* at(const std::vector<engine::Ref<T>>& list, std::size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}

void set_color(engine::Text* text, engine::Color color) {
    if (text) text->color = color;
}

}  // namespace

// ---- scene creation, start and every frame ----

void GuiManager::awake() { Instance = this; }

void GuiManager::start() {
    RefreshLevels();
    engine::Prefs& prefs = engine().prefs();
    if (prefs.get_int("PrivacyInfo", 0) == 0) {
        prefs.set_int("PrivacyInfo", 1);
        show(PrivacyPolicyPanel);
    }
    auto& touch = engine().service<engine::TouchControls>();
    touch.set_cursor_locked(false);
    touch.set_cursor_visible(true);
    audio = game_object().get_component<engine::AudioSource>();
    if (prefs.get_int("1stInstall1", 0) == 0) prefs.set_int("1stInstall1", 1);
    engine().time().set_scale(1.0);
    show_coins();
}

void GuiManager::update() {
    show_coins();
    if (engine().service<engine::TouchControls>().back_pressed()) back_key();
}

void GuiManager::on_destroy() {
    if (Instance == this) Instance = nullptr;
}

int GuiManager::coins() const {
    // One default for the balance everywhere: the 1000 that the first payout and the
    // rewarded video count from, so a fresh install shows and spends what it is paid on.
    return engine().prefs().get_int("coins", CashManager::kDefaultCoins);
}

void GuiManager::show_coins() {
    const std::string balance = std::to_string(coins());
    for (engine::Text* text : totalCoins)
        if (text) text->set_text(balance);
}

void GuiManager::back_key() {
    // Only the exit prompt and the main panel answer the back key; it places no ads.
    if (showing(ExitPanel)) {
        click_sound();
        hide(ExitPanel);
        show(mainpanel);
    } else if (showing(mainpanel)) {
        click_sound();
        show(ExitPanel);
        hide(mainpanel);
    }
}

void GuiManager::click_sound() {
    if (audio && impact) audio->play_one_shot(impact, kBackKeyClickVolume);
}

// ---- the level map ----

void GuiManager::RefreshLevels() {
    const int unlocked = engine().prefs().get_int("UnlockLevels");
    for (std::size_t i = 0; i < LevelsButtons.size(); ++i) refresh_level(i, unlocked);
}

void GuiManager::refresh_level(std::size_t level, int unlocked) {
    engine::Button* button = LevelsButtons[level].get();
    const bool open = static_cast<long long>(level) <= unlocked;
    set_color(at(levelTextAndMission, level), open ? kOpenTextColor : kLockedTextColor);
    set_color(at(levelText, level), open ? kOpenTextColor : kLockedTextColor);
    if (engine::GameObject* badge = at(levelNumber, level)) badge->set_active(open);
    if (!button) return;
    button->interactable = open;
    // The frontier level keeps the scene's colour; the ones before it are completed.
    if (open && static_cast<long long>(level) != unlocked)
        if (auto* image = button->game_object().get_component<engine::Image>()) image->color = kCompletedColor;
}

void GuiManager::Levels(int lvl) {
    engine().prefs().set_int("Level", lvl - 1);
    show(LoadingPanel);
    ads("LoadingPanel");
    invoke("LoadLevel", kLevelLoadDelay);
}

void GuiManager::LoadLevel() {
    auto& scenes = engine().scenes();
    if (!scenes.has_scene(kLevelScene)) {
        log().error("SCENE: " + game_object().path() + " has no level scene " + std::to_string(kLevelScene) + " to load");
        return;
    }
    (void)scenes.load_async(kLevelScene);
}

// ---- panels ----

void GuiManager::OpenGunsPanel() {
    show(GunsSelectionPanel);
    hide(mainpanel);
}

void GuiManager::HideGunsPanel() {
    hide(GunsSelectionPanel);
    show(mainpanel);
}

void GuiManager::OpenModePanel() {
    show(Modepanel);
    hide(GunsSelectionPanel);
    ads("MapPanel");
}

void GuiManager::HideModePanel() {
    hide(Modepanel);
    show(GunsSelectionPanel);
    ads("MenuBack");
}

void GuiManager::OpenLevelsPanel() {
    show(LevelPanel);
    hide(Modepanel);
    hide(GunsSelectionPanel);
    ads("LevelPanel");
}

void GuiManager::HideLevelsPanel() {
    hide(LevelPanel);
    show(Modepanel);
    ads("hideBanner");
    ads("MapPanel");
}

void GuiManager::Settingbtn() {
    show(Settingpanel);
    hide(mainpanel);
    ads("SettingPanel");
}

void GuiManager::Settingback() {
    hide(Settingpanel);
    show(mainpanel);
    ads("MenuBack");
}

void GuiManager::soundOn() { engine().service<engine::Audio>().pause_all(false); }

void GuiManager::soundOff() { engine().service<engine::Audio>().pause_all(true); }

void GuiManager::OpenModeLockPopUp() { show(LockModePopPanel); }

void GuiManager::exit() {
    show(ExitPanel);
    hide(mainpanel);
    ads("ExitPanel");
}

void GuiManager::Yes() { engine().service<engine::SystemServices>().quit(); }

void GuiManager::No() {
    ads("MenuBack");
    show(mainpanel);
    hide(ExitPanel);
}

void GuiManager::RateUs() { show(RateUsPanel); }

void GuiManager::OpenCashStorePanel() {
    show(CashStorePanel);
    if (showing(GunsSelectionPanel)) {
        hide(GunsSelectionPanel);
        GunPanelActive = true;
    }
}

void GuiManager::HideCashStorePanel() {
    if (GunPanelActive) {
        show(GunsSelectionPanel);
        GunPanelActive = false;
    }
    hide(CashStorePanel);
}

// ---- coins, ads and links ----

void GuiManager::CallVideoAd() { ads("ShowRewardedAd"); }

void GuiManager::RewardVideoAdCoins() { engine().prefs().set_int("coins", coins() + kVideoRewardCoins); }

void GuiManager::ads(std::string_view call) {
    if (call == "hideBanner" || call == "ShowRewardedAd") {
        AdsManager* manager = AdsManager::Instance(engine());
        if (!manager) return;
        if (call == "hideBanner") return manager->hideBanner();
        manager->Option = 1;  // the reward is coins
        return manager->ShowRewardedAd();
    }
    static constexpr std::array<std::pair<std::string_view, void (ADCalling::*)()>, 6> kPlacements{{
        {"MapPanel", &ADCalling::MapPanel},
        {"MenuBack", &ADCalling::MenuBack},
        {"LevelPanel", &ADCalling::LevelPanel},
        {"SettingPanel", &ADCalling::SettingPanel},
        {"ExitPanel", &ADCalling::ExitPanel},
        {"LoadingPanel", &ADCalling::LoadingPanel},
    }};
    ADCalling* placement = ADCalling::Instance(engine());
    if (!placement) return;
    for (const auto& [name, screen] : kPlacements)
        if (name == call) return (placement->*screen)();
    log().warning("ADS: the menu has no placement named " + std::string(call));
}

void GuiManager::More() { open_link(kDeveloperPageLink); }

void GuiManager::OpenPrivacyPolicy() { open_link(kPrivacyPolicyLink); }

void GuiManager::PrivacyPolicyLink(const std::string& policylink) { open_link(policylink); }

void GuiManager::CustomAdLink(const std::string& adLink) { open_link(adLink); }

void GuiManager::open_link(std::string_view link) {
    // The platform opens http and https links only and logs any other as refused.
    (void)engine().service<engine::SystemServices>().open_url(link);
}

void GuiManager::Share() { engine().service<engine::SystemServices>().share(kGameTitle, kStorePageLink); }

void GuiManager::describe(engine::TypeBuilder<GuiManager>& type) {
    type.static_field("Instance", &GuiManager::Instance);
    type.field("mainpanel", &GuiManager::mainpanel)
        .field("GunsSelectionPanel", &GuiManager::GunsSelectionPanel)
        .field("Modepanel", &GuiManager::Modepanel)
        .field("LevelPanel", &GuiManager::LevelPanel)
        .field("LockModePopPanel", &GuiManager::LockModePopPanel)
        .field("RateUsPanel", &GuiManager::RateUsPanel)
        .field("LoadingPanel", &GuiManager::LoadingPanel)
        .field("CashStorePanel", &GuiManager::CashStorePanel)
        .field("ExitPanel", &GuiManager::ExitPanel)
        .field("Settingpanel", &GuiManager::Settingpanel)
        .field("PrivacyPolicyPanel", &GuiManager::PrivacyPolicyPanel)
        .field("GunPanelActive", &GuiManager::GunPanelActive)
        .field("LevelsButtons", &GuiManager::LevelsButtons)
        .field("levelNumber", &GuiManager::levelNumber)
        .field("levelTextAndMission", &GuiManager::levelTextAndMission)
        .field("levelText", &GuiManager::levelText)
        .field("impact", &GuiManager::impact)
        .field("audio", &GuiManager::audio)
        .field("totalCoins", &GuiManager::totalCoins);
    type.op("OpenGunsPanel", &GuiManager::OpenGunsPanel)
        .op("HideGunsPanel", &GuiManager::HideGunsPanel)
        .op("OpenModePanel", &GuiManager::OpenModePanel)
        .op("HideModePanel", &GuiManager::HideModePanel)
        .op("OpenLevelsPanel", &GuiManager::OpenLevelsPanel)
        .op("HideLevelsPanel", &GuiManager::HideLevelsPanel)
        .op("Settingbtn", &GuiManager::Settingbtn)
        .op("Settingback", &GuiManager::Settingback)
        .op("soundOn", &GuiManager::soundOn)
        .op("soundOff", &GuiManager::soundOff)
        .op("OpenModeLockPopUp", &GuiManager::OpenModeLockPopUp)
        .op("exit", &GuiManager::exit)
        .op("Yes", &GuiManager::Yes)
        .op("No", &GuiManager::No)
        .op("RateUs", &GuiManager::RateUs)
        .op("OpenCashStorePanel", &GuiManager::OpenCashStorePanel)
        .op("HideCashStorePanel", &GuiManager::HideCashStorePanel)
        .op("Levels", &GuiManager::Levels)
        .op("LoadLevel", &GuiManager::LoadLevel)
        .op("CallVideoAd", &GuiManager::CallVideoAd)
        .op("More", &GuiManager::More)
        .op("OpenPrivacyPolicy", &GuiManager::OpenPrivacyPolicy)
        .op("PrivacyPolicyLink", &GuiManager::PrivacyPolicyLink)
        .op("CustomAdLink", &GuiManager::CustomAdLink)
        .op("Share", &GuiManager::Share)
        .op("RewardVideoAdCoins", &GuiManager::RewardVideoAdCoins)
        .op("RefreshLevels", &GuiManager::RefreshLevels);
    type.invariant([](const GuiManager& g) {
        // The level map dresses every button from the same index of these lists.
        std::vector<std::string> errors;
        const std::size_t buttons = g.LevelsButtons.size();
        if (g.levelNumber.size() < buttons) errors.push_back("levelNumber has fewer entries than LevelsButtons");
        if (g.levelTextAndMission.size() < buttons)
            errors.push_back("levelTextAndMission has fewer entries than LevelsButtons");
        if (g.levelText.size() < buttons) errors.push_back("levelText has fewer entries than LevelsButtons");
        return errors;
    });
}
