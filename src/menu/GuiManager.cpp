/*
 * Drives the menu by switching panel objects on and off and by reading and writing the saved
 * prefs, which carry the balance, the owned guns, the selected gun and the chosen level on to the
 * level scene. The usual path runs from the main panel through the gun shop and the mode panel to
 * the level map, where Levels stores the choice and schedules LoadLevel. Balance changes go
 * straight to the prefs, and update copies the balance into the coin texts each frame. start must
 * fill the price list and fetch the audio source before the gun shop is set up.
 */
#include "menu/GuiManager.h"

#include <algorithm>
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

// Back key clicks play at this volume, while weaponsButton plays the same clip at 1.0.
constexpr float kBackKeyClickVolume = 0.7f;
// The grey and white below tint a level's two texts; the green goes only on the button image of a
// completed level.
constexpr engine::Color kLockedTextColor{0.5f, 0.5f, 0.5f, 1.0f};
constexpr engine::Color kOpenTextColor{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kCompletedColor{0.2f, 0.75f, 0.25f, 1.0f};

// The small helpers here accept null, so a panel, text or button left unset in the scene data is
// skipped without a check at each call.
void show(engine::GameObject* object) {
    if (object) object->set_active(true);
}
void hide(engine::GameObject* object) {
    if (object) object->set_active(false);
}
bool showing(const engine::GameObject* object) { return object && object->active_self(); }

// Gives null both for an index past the end and for an empty reference, so lists of different
// lengths can be walked with one index and the result passed straight to the null-tolerant
// helpers.
template <class T>
T* at(const std::vector<engine::Ref<T>>& list, std::size_t i) {
    return i < list.size() ? list[i].get() : nullptr;
}

void set_color(engine::Text* text, engine::Color color) {
    if (text) text->color = color;
}

// A bar with no value at this index keeps the fill of the gun shown before.
void set_fill(engine::Image* bar, const std::vector<float>& values, std::size_t i) {
    if (bar && i < values.size()) bar->set_fill_amount(values[i]);
}

// The count is tested before the child is fetched, so a card with too few children gives null.
engine::GameObject* child_of(const engine::GameObject* card, std::size_t index) {
    if (!card || card->transform().child_count() <= index) return nullptr;
    return &card->transform().child(index)->game_object();
}

void set_interactable(engine::Button* button, bool interactable) {
    if (button) button->interactable = interactable;
}

}  // namespace

// ---- scene creation, start and every frame ----

void GuiManager::awake() { Instance = this; }

void GuiManager::start() {
    RefreshLevels();
    engine::Prefs& prefs = engine().prefs();
    // The flag is written before the panel is shown, so the notice opens on one start only,
    // whether or not the player closes it.
    if (prefs.get_int("PrivacyInfo", 0) == 0) {
        prefs.set_int("PrivacyInfo", 1);
        show(PrivacyPolicyPanel);
    }
    auto& touch = engine().service<engine::TouchControls>();
    touch.set_cursor_locked(false);
    touch.set_cursor_visible(true);
    // Has to come before start_gun_shop, whose affordable-gun click stays silent while audio is
    // null.
    audio = game_object().get_component<engine::AudioSource>();
    // Also needed before start_gun_shop: its loop is bounded by gunPrices.size(), so an empty list
    // would give no hint, and gunPurChase would refuse each index.
    gunPrices.assign(kGunPrices.begin(), kGunPrices.end());
    if (prefs.get_int("1stInstall1", 0) == 0) prefs.set_int("1stInstall1", 1);
    // The delay before a level loads counts game time, so a time scale left at 0 would keep
    // LoadLevel from ever running.
    engine().time().set_scale(1.0);
    start_gun_shop();
    show_coins();
}

void GuiManager::update() {
    // Reading the balance every frame means that code paying or spending coins only has to write
    // the pref; no one needs to notify the menu.
    show_coins();
    if (engine().service<engine::TouchControls>().back_pressed()) back_key();
}

void GuiManager::on_destroy() {
    // Only the recorded controller clears the reference. If another one has already run awake and
    // taken Instance over, the old one's destruction leaves it alone.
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

// The two cases must stay exclusive. The first makes the main panel active, so a separate second
// test would pass at once and reopen the exit prompt on the same press.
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
    // Read once and passed down, so all buttons in one pass are judged against the same value.
    const int unlocked = engine().prefs().get_int("UnlockLevels");
    for (std::size_t i = 0; i < LevelsButtons.size(); ++i) refresh_level(i, unlocked);
}

// Levels below `unlocked` are completed, the one equal to it is open, and those above it are
// locked. With unlocked = 3, indexes 0 to 2 turn green, 3 keeps its scene colour and 4 onwards are
// greyed and take no clicks.
void GuiManager::refresh_level(std::size_t level, int unlocked) {
    engine::Button* button = LevelsButtons[level].get();
    // The index is widened to a signed type for the comparison. Compared as unsigned, a negative
    // `unlocked` would become a huge number and open each level.
    const bool open = static_cast<long long>(level) <= unlocked;
    set_color(at(levelTextAndMission, level), open ? kOpenTextColor : kLockedTextColor);
    set_color(at(levelText, level), open ? kOpenTextColor : kLockedTextColor);
    if (engine::GameObject* badge = at(levelNumber, level)) badge->set_active(open);
    // The texts and the badge are already set by now, so a missing button does not leave them in a
    // stale look.
    if (!button) return;
    button->interactable = open;
    // The frontier level keeps the scene's colour; the ones before it are completed.
    if (open && static_cast<long long>(level) != unlocked)
        if (auto* image = button->game_object().get_component<engine::Image>()) image->color = kCompletedColor;
}

// The pref is 0-based like the level map's lists: button 1 stores 0 and button 5 stores 4. It is
// written before the delay starts, so the level scene finds the choice when it loads.
void GuiManager::Levels(int lvl) {
    engine().prefs().set_int("Level", lvl - 1);
    show(LoadingPanel);
    ads("LoadingPanel");
    // The call is found by its name, so renaming LoadLevel means changing this string and its
    // entry in describe as well.
    invoke("LoadLevel", kLevelLoadDelay);
}

void GuiManager::LoadLevel() {
    auto& scenes = engine().scenes();
    // Checked first so that a build without this scene index logs an error naming this object
    // instead of starting a load.
    if (!scenes.has_scene(kLevelScene)) {
        log().error("SCENE: " + game_object().path() + " has no level scene " + std::to_string(kLevelScene) + " to load");
        return;
    }
    (void)scenes.load_async(kLevelScene);
}

// ---- panels ----

void GuiManager::OpenGunsPanel() {
    show(GunsSelectionPanel);
    // Each opening starts browsing at display index 1 again. This changes only what is shown:
    // showGunSpecs writes no pref, so the gun selected earlier stays selected.
    SetFirstGun();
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
    // Already hidden when the player comes through the mode panel; hiding it here as well covers a
    // level map opened straight from the gun shop.
    hide(GunsSelectionPanel);
    ads("LevelPanel");
}

void GuiManager::HideLevelsPanel() {
    hide(LevelPanel);
    show(Modepanel);
    // The current banner is taken down before the mode panel's own placement is requested; in the
    // other order the hide would follow the new request.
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

// The argument is the paused state, so turning sound on passes false.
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
    // GunPanelActive is set only when the gun shop was really open. A second call finds the shop
    // hidden and leaves the flag as it is, so the way back is kept. Opened from elsewhere, the
    // coin panel simply lies over what was showing.
    if (showing(GunsSelectionPanel)) {
        hide(GunsSelectionPanel);
        GunPanelActive = true;
    }
}

void GuiManager::HideCashStorePanel() {
    if (GunPanelActive) {
        show(GunsSelectionPanel);
        // Cleared once used, so a later visit from another panel does not bring the gun shop up on
        // closing.
        GunPanelActive = false;
    }
    hide(CashStorePanel);
}

// ---- the gun shop ----

void GuiManager::start_gun_shop() {
    // The hint reads the balance with its one default, like every other read of "coins".
    for (std::size_t i = 0; i < 7 && i < gunPrices.size(); ++i) {
        // Looks for a gun that is affordable and not yet owned. With 1000 coins and "gun0" owned,
        // index 1 at a price of 1000 qualifies, since equality is enough. Stopping at the first
        // match keeps the hint to one click however many guns qualify.
        if (coins() >= gunPrices[i] && !owns_gun(static_cast<int>(i))) {
            weaponsButton();
            break;
        }
    }
    UnlockGuns();
    // Shop index 0 is the start gun: never for sale, so it shows no price either.
    set_interactable(at(GunsBuyButtons, 0), false);
    hide(at(GunsPricePanels, 0));
}

// The key is a shop index, not a display index: the gun at display index 4 is recorded under
// "gun3". A key that was never written counts as not owned.
bool GuiManager::owns_gun(int key) const { return engine().prefs().get_int("gun" + std::to_string(key), 0) == 1; }

// Works in one direction only: buttons of guns not owned are left as the scene has them, so this
// can be called again at any time without undoing anything.
void GuiManager::UnlockGuns() {
    for (std::size_t i = 0; i < GunsBuyButtons.size(); ++i) {
        if (!owns_gun(static_cast<int>(i))) continue;
        set_interactable(GunsBuyButtons[i].get(), false);
        // A bought gun shows no price (browsing hides it too, but only once it is browsed).
        hide(at(GunsPricePanels, i));
    }
}

void GuiManager::weaponsButton() {
    if (audio && impact) audio->play_one_shot(impact, 1.0f);
}

void GuiManager::SetFirstGun() { showGunSpecs(1); }

// Dresses the shop for one display index and changes no pref. An index past the end of a list
// leaves that text or bar as it was, though currentIndex still moves.
void GuiManager::showGunSpecs(int gunIndexNo) {
    // A negative value would turn into a huge index in the cast below.
    if (gunIndexNo < 0) return;
    const auto g = static_cast<std::size_t>(gunIndexNo);
    currentIndex = gunIndexNo;
    if (gunNameTxt && g < gunNames.size()) gunNameTxt->set_text(gunNames[g]);
    set_fill(stabilityImage, stabilityVal, g);
    set_fill(fireRateImage, fireRateVal, g);
    set_fill(rangeImage, rangeVal, g);
    // The loop must run upwards. The card of display index g is Guns[g - 1], which pass g - 1
    // hides and pass g shows again. For g = 3, pass 2 hides card 2, pass 3 shows it, and later
    // passes touch only higher cards.
    for (std::size_t i = 0; i < gunModels.size(); ++i) {
        hide(at(Guns, i));
        const bool shown = i == g;
        show_gun_card(static_cast<int>(i), shown);
        if (engine::GameObject* model = gunModels[i].get()) model->set_active(shown);
    }
}

void GuiManager::show_gun_card(int display, bool shown) {
    // Display index 3 maps to card 2. Index 0 has no card before it, so it borrows
    // kFirstDisplayCard, the card that display index 8 also maps to.
    engine::GameObject* card = at(Guns, display >= 1 ? static_cast<std::size_t>(display - 1) : kFirstDisplayCard);
    if (!card) return;
    card->set_active(shown);
    if (engine::GameObject* marker = child_of(card, 1)) marker->set_active(shown);
}

void GuiManager::nextGun(int ch) {
    // Clamping makes the ends stop rather than wrap: forward from 8 stays at 8, and back from 0
    // stays at 0.
    currentIndex = std::clamp(currentIndex + (ch == 1 ? 1 : -1), 0, kLastGunDisplay);
    // Display index d shows slot d, bought as shop index d - 1; shop index 0 is the start
    // gun, owned from the first start, so browsing back to it takes it up again.
    if (currentIndex >= 1 && (currentIndex == 1 || owns_gun(currentIndex - 1)))
        engine().prefs().set_int("SelectedGun", currentIndex);
    // Moving from 3 to 4 tests "gun3"; if it is owned, "SelectedGun" becomes 4 and price panel 3
    // is hidden. Landing on a gun that is not owned leaves the earlier selection in force, so
    // browsing never equips an unpaid gun.
    if (currentIndex >= 1 && owns_gun(currentIndex - 1)) {
        log().info(std::to_string(currentIndex));
        hide(at(GunsPricePanels, static_cast<std::size_t>(currentIndex - 1)));
    }
    showGunSpecs(currentIndex);
    // showGunSpecs reaches only display indexes that have a model. This shows the card even when
    // the model list is shorter: with 8 models, display index 8 would otherwise leave card 7
    // hidden.
    if (currentIndex >= 1) show(at(Guns, static_cast<std::size_t>(currentIndex - 1)));
}

void GuiManager::gunPurChase(int gunindex) {
    // The click comes before the checks, so a refused press is heard too.
    weaponsButton();
    if (gunindex < 0 || static_cast<std::size_t>(gunindex) >= gunPrices.size()) {
        log().warning("SHOP: " + game_object().path() + " sells no gun of shop index " + std::to_string(gunindex));
        return;
    }
    if (owns_gun(gunindex)) {
        // Its buy button no longer takes clicks; a call by name must not charge twice either.
        log().info("SHOP: shop index " + std::to_string(gunindex) + " is bought already");
        return;
    }
    // Buying index 2 at 1500 with a balance of 2000 leaves 500, sets "gun2" to 1 and "SelectedGun"
    // to 3, because slots count one higher than shop indexes.
    const int price = gunPrices[static_cast<std::size_t>(gunindex)];
    engine::Prefs& prefs = engine().prefs();
    // Tested before anything is written, so a refusal changes no pref and the balance cannot go
    // below zero here.
    if (coins() < price) {
        log().info("Sorry Earn Some coins first");
        show(insufficientCoins);
        return;
    }
    log().info("Purchased");
    prefs.set_int("coins", coins() - price);
    prefs.set_int("gun" + std::to_string(gunindex), 1);
    prefs.set_int("SelectedGun", gunindex + 1);
    // Coins, ownership and choice go to disk together, so a purchase outlives a crash
    // right after it and never leaves coins spent on a gun the store does not hold.
    if (!prefs.save()) log().error("SHOP: the purchase of shop index " + std::to_string(gunindex) + " could not be saved yet");
    // A failed save is only logged. The purchase is not rolled back, so the texts and buttons
    // below are updated either way.
    show_coins();
    // The first card belongs to the start gun, which is never for sale, so its button is shut
    // whichever gun was bought.
    if (engine::GameObject* first_card_button = child_of(at(Guns, 0), 0))
        set_interactable(first_card_button->get_component<engine::Button>(), false);
    set_interactable(at(GunsBuyButtons, 0), false);
    set_interactable(at(GunsBuyButtons, static_cast<std::size_t>(gunindex)), false);
    hide(at(GunsPricePanels, static_cast<std::size_t>(gunindex)));
}

void GuiManager::hideInCoins() { hide(insufficientCoins); }

void GuiManager::CallVideoAdForPurchaseGun(int gunIndex) { GunIndexforVideoCall = gunIndex; }

// ---- coins, ads and links ----

void GuiManager::CallVideoAd() { ads("ShowRewardedAd"); }

// Counts from the same default as coins(), so a store without a balance goes from 1000 to 1100.
// The texts follow at the next update.
void GuiManager::RewardVideoAdCoins() { engine().prefs().set_int("coins", coins() + kVideoRewardCoins); }

// Sends a placement name to one of two ad components: the two names tested first go to AdsManager,
// the rest are looked up in a table of ADCalling methods. Without the component the request is
// dropped silently and the panel change goes on.
void GuiManager::ads(std::string_view call) {
    if (call == "hideBanner" || call == "ShowRewardedAd") {
        AdsManager* manager = AdsManager::Instance(engine());
        if (!manager) return;
        if (call == "hideBanner") return manager->hideBanner();
        // Set before the video is requested, so the choice of reward is in place by the time the
        // request is made.
        manager->Option = 1;  // the reward is coins
        return manager->ShowRewardedAd();
    }
    // The entry count is written out, so adding a placement without raising it does not compile.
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
    // Reached only when ADCalling exists and no entry matches, so a misspelt name in a panel
    // method shows up in the log instead of vanishing.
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

// Publishes fields and operations under string names. Scene data and calls by name depend on these
// strings, so a renamed member should keep its old string unless those users change too.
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
        .field("totalCoins", &GuiManager::totalCoins)
        .field("GunsBuyButtons", &GuiManager::GunsBuyButtons)
        .field("GunsPricePanels", &GuiManager::GunsPricePanels)
        .field("gunNameTxt", &GuiManager::gunNameTxt)
        .field("stabilityImage", &GuiManager::stabilityImage)
        .field("fireRateImage", &GuiManager::fireRateImage)
        .field("rangeImage", &GuiManager::rangeImage)
        .field("Guns", &GuiManager::Guns)
        .field("gunNames", &GuiManager::gunNames)
        .field("gunPrices", &GuiManager::gunPrices)
        .field("gunModels", &GuiManager::gunModels)
        .field("stabilityVal", &GuiManager::stabilityVal)
        .field("fireRateVal", &GuiManager::fireRateVal)
        .field("rangeVal", &GuiManager::rangeVal)
        .field("insufficientCoins", &GuiManager::insufficientCoins)
        .field("currentIndex", &GuiManager::currentIndex)
        .field("GunIndexforVideoCall", &GuiManager::GunIndexforVideoCall);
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
        .op("RefreshLevels", &GuiManager::RefreshLevels)
        .op("SetFirstGun", &GuiManager::SetFirstGun)
        .op("showGunSpecs", &GuiManager::showGunSpecs)
        .op("nextGun", &GuiManager::nextGun)
        .op("gunPurChase", &GuiManager::gunPurChase)
        .op("hideInCoins", &GuiManager::hideInCoins)
        .op("CallVideoAdForPurchaseGun", &GuiManager::CallVideoAdForPurchaseGun)
        .op("weaponsButton", &GuiManager::weaponsButton)
        .op("UnlockGuns", &GuiManager::UnlockGuns);
    // Reports list length mismatches as text instead of stopping. The menu still runs with short
    // lists, because at() and the size tests skip missing entries, but some buttons or cards would
    // be dressed only in part.
    type.invariant([](const GuiManager& g) {
        // The level map dresses every button from the same index of these lists.
        std::vector<std::string> errors;
        const std::size_t buttons = g.LevelsButtons.size();
        if (g.levelNumber.size() < buttons) errors.push_back("levelNumber has fewer entries than LevelsButtons");
        if (g.levelTextAndMission.size() < buttons)
            errors.push_back("levelTextAndMission has fewer entries than LevelsButtons");
        if (g.levelText.size() < buttons) errors.push_back("levelText has fewer entries than LevelsButtons");
        // Browsing dresses display index d from these lists and card d - 1 (card 7 for 0).
        const std::size_t models = g.gunModels.size();
        // Longer lists pass; only a list too short to cover each model index is reported.
        for (const auto& [name, size] : {std::pair{"gunNames", g.gunNames.size()}, std::pair{"stabilityVal", g.stabilityVal.size()},
                                         std::pair{"fireRateVal", g.fireRateVal.size()}, std::pair{"rangeVal", g.rangeVal.size()}})
            if (size < models) errors.push_back(std::string(name) + " has fewer entries than gunModels");
        // The test for models > 0 keeps models - 1 from wrapping round to a huge unsigned value.
        // With 9 models the need is max(8, 8) = 8 cards; with 3 models it is still 8, because
        // display index 0 uses card 7.
        if (models > 0 && g.Guns.size() < std::max(models - 1, kFirstDisplayCard + 1))
            errors.push_back("Guns needs a card for every display index of gunModels and card 7");
        return errors;
    });
}
