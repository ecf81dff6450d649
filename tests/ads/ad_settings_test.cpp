// The ad settings in the store: first start, later starts, test mode and the store refresh.
#include <gtest/gtest.h>

#include <map>

#include "ads_fixture.h"

namespace {

using adstest::AdsConfig;
using adstest::AdsWorld;

// Starts the ad objects on a temporary store and compares what start-up and later frames write
// there with what the networks and ad objects then use. Constructing the world already runs
// start-up, so checks can follow it directly. Identifiers are recognised by the "<field>-id"
// values the fixture fills in, and the two tables here give the keys to look for. A later start
// goes through restart(), which keeps the store file, while a finished fetch is imitated through
// report_fetch(), so no server takes part.
constexpr const char* kSwitches[] = {
    "MainMenu",        "SettingPanel",   "Store",           "MapSelection",     "levelPanel",
    "Loading",         "GameWin",        "GameFail",        "Admobbanner",      "Native_Exit",
    "Native_GameWin",  "Native_GameFail", "Native_Pause",   "Native_MainPanel", "Native_splash",
    "Native_MapPanel", "Native_Setting", "Native_LevelPanel", "GamePause",      "ExitPanel"};

/// Store key -> the field whose value the first run writes there.
const std::map<std::string, std::string> kFirstRunKeys{
    {"APPID", "AppID"},
    {"Admobebanner", "BannerId"},
    {"Interstitial", "InterstitialId"},
    {"SplashInterstitial", "SplashInterstitial"},
    {"LoadingInterstitial", "LoadinInterstitial"},
    {"CompleteInterstitial", "CompleteInterstitial"},
    {"PauseInterstitial", "PauseInterstitial"},
    {"AdmobRewarded", "admobRewardedVideo"},
    {"AdmobRect", "AdmobRect"},
    {"AdmobRect1", "AdmobRect1"},
    {"zarvo", "zarvoid"},
    {"BannerclickURL", "BannerClickURL"},
    {"RectclickURL", "RectClickURL"},
    {"BannerURL", "BannerURL"},
    {"RectURL", "RectURL"},
    {"native", "NativeID"},
    {"native1", "NativeID1"},
    {"native2", "NativeID2"},
};

TEST(AdSettingsTest, FirstStartWritesSwitchesMarkerAndIdentifiersAndSavesThem) {
    AdsWorld world;
    engine::Prefs& prefs = world.prefs();
    for (const char* key : kSwitches) EXPECT_EQ(prefs.get_string(key), "true") << key;
    // Key lookup must respect case: the switch "Admobbanner" was just found, yet "AdmobBanner"
    // must be absent. The other two keys are also left out by a first start, although a store
    // refresh does write them.
    EXPECT_FALSE(prefs.has_key("AdmobBanner"));
    EXPECT_FALSE(prefs.has_key("FacebookBanner"));
    EXPECT_FALSE(prefs.has_key("FbBanner"));
    EXPECT_EQ(prefs.get_int("firsttime"), 1);
    // Key and field names often differ, so the pair decides the expected text:
    // "LoadingInterstitial" must hold "LoadinInterstitial-id", taken from the field's spelling and
    // not the key's.
    for (const auto& [key, field] : kFirstRunKeys) EXPECT_EQ(prefs.get_string(key), field + "-id") << key;
    EXPECT_FALSE(prefs.has_unsaved());
    // The ads are then made from what the store holds.
    EXPECT_EQ(world.networks().main().app_id(), "AppID-id");
    // The value travels from the field zarvoid through the store key "zarvo" to the video network.
    EXPECT_EQ(world.networks().video().game_id(), "zarvoid-id");
    EXPECT_EQ(world.ads().bannerView->id(), "BannerId-id");
    EXPECT_TRUE(world.log().contains("Interstitial IDInterstitialId-id"));
}

TEST(AdSettingsTest, LaterStartWritesNothingAndUsesWhatTheStoreHolds) {
    AdsWorld world;
    // As a store refresh of the first run would have left them.
    world.prefs().set_string("zarvo", "refreshed-game");
    world.prefs().set_string("AdmobRect1", "refreshed-rect");
    world.prefs().set_string("native2", "refreshed-native");
    // The fixture fills the fields with their "-id" values again on this start, so the refreshed
    // values below can only win if start-up reads them back from the store.
    world.restart();
    int writes = 0;
    // The listener has to be set after restart(), which replaces the engine and its store object.
    // It counts the writes of the two frames that follow. It also refers to a local that is
    // destroyed before the world, which is why the test removes it at the end.
    world.prefs().set_write_listener([&](std::string_view, const auto*) { ++writes; });
    world.frames(2);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(world.networks().video().game_id(), "refreshed-game");
    EXPECT_EQ(world.ads().bannerView1->id(), "refreshed-rect");
    EXPECT_EQ(adInitialize::Instance->NativeID2, "refreshed-native");
    world.prefs().set_write_listener({});
}

TEST(AdSettingsTest, TestModeWritesSwitchesAndPlaceholdersButNoIdentifiers) {
    AdsWorld world(AdsConfig{.test_mode = true});
    engine::Prefs& prefs = world.prefs();
    for (const char* key : kSwitches) EXPECT_EQ(prefs.get_string(key), "true") << key;
    EXPECT_FALSE(prefs.has_key("firsttime"));
    for (const auto& [key, field] : kFirstRunKeys) {
        // Test mode does write these two keys, with a placeholder instead of an identifier; they
        // are compared with "ClickURL" below.
        if (key == "BannerURL" || key == "RectURL") continue;
        EXPECT_FALSE(prefs.has_key(key)) << key;
    }
    const std::string placeholder = prefs.get_string("ClickURL");
    EXPECT_FALSE(placeholder.empty());
    EXPECT_EQ(prefs.get_string("BannerURL"), placeholder);
    EXPECT_EQ(prefs.get_string("RectURL"), placeholder);
    // Set up twice: first from the test identifiers, then from the (empty) store.
    EXPECT_EQ(world.count("main", "initialize"), 2);
    // The second set-up reads the banner id from a store without "Admobebanner" and so ends up
    // with an empty id, while the two values checked next still come from the test identifiers.
    EXPECT_EQ(world.ads().bannerView->id(), "");
    EXPECT_EQ(world.ads().FbBannerID, sdk::kTestSocialPlacement);
    EXPECT_EQ(adInitialize::Instance->AppID, sdk::kTestAppId);
}

/// A fetch reported done, with every remote key answering "remote:<key>".
void report_fetch(adInitialize& init) {
    // The value source is installed before Status is raised, because Status is what makes the next
    // frame start copying.
    init.remote_value = [](std::string_view key) { return "remote:" + std::string(key); };
    init.Status = true;
}

TEST(AdSettingsTest, StoreRefreshCopiesEveryRemoteKeyOnceOutsideTestMode) {
    AdsWorld world;
    report_fetch(*adInitialize::Instance);
    world.frames(1);
    EXPECT_FALSE(adInitialize::Instance->Status);
    // The sample includes "FacebookBanner" and "FbBanner", which the first start leaves out, so
    // the refresh is seen to add keys as well as replace them; "zarvo" changes from "zarvoid-id"
    // to "remote:zarvo".
    for (const char* key : {"MainMenu", "FacebookBanner", "zarvo", "FbBanner", "native2", "BannerclickURL"})
        EXPECT_EQ(world.prefs().get_string(key), "remote:" + std::string(key)) << key;
    EXPECT_EQ(world.prefs().get_int("firsttime"), 1);
    EXPECT_FALSE(world.prefs().has_unsaved());
    EXPECT_TRUE(world.log().contains("remote:APPID"));
    // This run's ads keep the identifiers they were made with.
    EXPECT_EQ(world.networks().video().game_id(), "zarvoid-id");
}

TEST(AdSettingsTest, TestModeNeverRefreshesTheStore) {
    AdsWorld world(AdsConfig{.test_mode = true});
    report_fetch(*adInitialize::Instance);
    world.frames(3);
    // Outside test mode one frame clears Status. Here it stays raised over three frames, which
    // shows that the refresh was not carried out late either.
    EXPECT_TRUE(adInitialize::Instance->Status);
    EXPECT_FALSE(world.prefs().has_key("zarvo"));
    EXPECT_EQ(world.prefs().get_string("MainMenu"), "true");
}

}  // namespace
