/*
 * Turns screen changes into calls on the ad manager. Each screen method fetches the manager
 * through ads() and, when there is one, asks it for full-screen ads, shows or hides the banner and
 * the two rectangles, and in many cases logs an event. The Native methods wrap a single view and
 * are reused by the screen methods. Nothing here remembers what is on display, so a view stays up
 * until a method such as MenuBack, Resume or Home hides it. The static _instance holds the one
 * component kept across scene loads.
 */
#include "ads/ADCalling.h"

#include "ads/AdsManager.h"

engine::Ref<ADCalling> ADCalling::_instance;

// A caller can get here before the component's own awake has run. awake then finds _instance equal
// to itself and takes neither branch, which is why the object is marked as kept here too.
ADCalling* ADCalling::Instance(engine::Engine& engine) {
    if (_instance) return _instance;
    _instance = engine.find_object_of_type<ADCalling>(true);
    if (_instance) engine.dont_destroy_on_load(_instance->game_object());
    return _instance;
}

void ADCalling::awake() {
    if (!_instance) {
        _instance = this;
        engine().dont_destroy_on_load(game_object());
    } else if (_instance != this) {
        // The whole game object goes, so the other components on a second copy go with it.
        engine().destroy(game_object());
    }
}

void ADCalling::on_destroy() {
    // A duplicate destroyed by awake must leave the recorded instance alone, hence the comparison.
    if (_instance == this) _instance = nullptr;
}

AdsManager* ADCalling::ads() {
    AdsManager* manager = AdsManager::Instance(engine());
    if (!manager) log().error("ADS: no AdsManager; the screen's ads are skipped");
    return manager;
}

// ---- screens ----

void ADCalling::MainPanel() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        a->LogEvent("MainMenuPanel");
    }
}

void ADCalling::SettingPanel() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        NativeSettingPanel();
        a->LogEvent("Settingpanel");
    }
}

void ADCalling::Store() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        a->LogEvent("Store");
    }
}

void ADCalling::MapPanel() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        NativeMapPanel();
        a->LogEvent("ModeSelection");
    }
}

// MapPanel, for one, leaves the first rectangle showing, so both are hidden here and the banner
// takes their place.
void ADCalling::LevelPanel() {
    if (AdsManager* a = ads()) {
        AdmobBanner();
        a->HideAdmobRect();
        a->HideAdmobRect1();
        a->LogEvent("LevelSelectionPanel");
    }
}

void ADCalling::LoadingPanel() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        AdmobBanner();
        a->LogEvent("LoadingScreen");
    }
}

// Win and fail log no event of their own, unlike the pause screen.
void ADCalling::GameWinPanel() {
    if (AdsManager* a = ads()) {
        a->ShowInterstitail();
        AdmobBanner();
        NativeGameWinPanel();
    }
}

// PauseMediation falls through to another network when its first choice is not ready.
// ShowInterstitail, used by the other screens, stays with the general slot and may show its ad
// late, once a load finishes.
void ADCalling::GameFailPanel() {
    if (AdsManager* a = ads()) {
        a->PauseMediation();
        AdmobBanner();
        NativeGameFailPanel();
    }
}

void ADCalling::GamePausePanel() {
    if (AdsManager* a = ads()) {
        a->PauseMediation();
        AdmobBanner();
        NativeGamePausePanel();
        a->LogEvent("GamePausePanel");
    }
}

void ADCalling::ExitPanel() {
    if (AdsManager* a = ads()) {
        a->PauseMediation();
        NativeExitPanel();
        a->LogEvent("ExitPanel");
    }
}

// Undoes the first rectangle, which the setting, map and exit screens show; Resume and Home undo
// the second, used by pause, win and fail. Moving a screen to the other rectangle means changing
// its closing method too.
void ADCalling::MenuBack() {
    if (AdsManager* a = ads()) {
        a->hideBanner();
        a->HideAdmobRect();
    }
}

void ADCalling::Resume() {
    if (AdsManager* a = ads()) {
        a->HideAdmobRect1();
        a->hideBanner();
    }
}

void ADCalling::Home() {
    if (AdsManager* a = ads()) {
        a->hideBanner();
        a->HideAdmobRect1();
    }
}

void ADCalling::AdmobBanner() {
    if (AdsManager* a = ads()) a->showBanner();
}

void ADCalling::FbBanner() {
    if (AdsManager* a = ads()) a->ShowFbBanner();
}

// ---- single ads ----

void ADCalling::NativeExitPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeMainPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeSplash() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeMapPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeSettingPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeStorePanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
void ADCalling::NativeLoadingPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect();
}
// Unlike its neighbours this shows the banner, not a rectangle.
void ADCalling::NativeLevelPanel() { AdmobBanner(); }
void ADCalling::NativeGameWinPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect1();
}
void ADCalling::NativeGameFailPanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect1();
}
void ADCalling::NativeGamePausePanel() {
    if (AdsManager* a = ads()) a->ShowAdmobRect1();
}

void ADCalling::describe(engine::TypeBuilder<ADCalling>& type) {
    type.static_field("_instance", &ADCalling::_instance);
    // Scene data can bind operations by these strings, so renaming one breaks its bindings
    // although the code still compiles.
    type.op("MainPanel", &ADCalling::MainPanel)
        .op("SettingPanel", &ADCalling::SettingPanel)
        .op("Store", &ADCalling::Store)
        .op("MapPanel", &ADCalling::MapPanel)
        .op("LevelPanel", &ADCalling::LevelPanel)
        .op("LoadingPanel", &ADCalling::LoadingPanel)
        .op("GameWinPanel", &ADCalling::GameWinPanel)
        .op("GameFailPanel", &ADCalling::GameFailPanel)
        .op("GamePausePanel", &ADCalling::GamePausePanel)
        .op("ExitPanel", &ADCalling::ExitPanel)
        .op("MenuBack", &ADCalling::MenuBack)
        .op("Resume", &ADCalling::Resume)
        .op("Home", &ADCalling::Home)
        .op("AdmobBanner", &ADCalling::AdmobBanner)
        .op("FbBanner", &ADCalling::FbBanner)
        .op("NativeExitPanel", &ADCalling::NativeExitPanel)
        .op("NativeMainPanel", &ADCalling::NativeMainPanel)
        .op("NativeSplash", &ADCalling::NativeSplash)
        .op("NativeMapPanel", &ADCalling::NativeMapPanel)
        .op("NativeSettingPanel", &ADCalling::NativeSettingPanel)
        .op("NativeStorePanel", &ADCalling::NativeStorePanel)
        .op("NativeLoadingPanel", &ADCalling::NativeLoadingPanel)
        .op("NativeLevelPanel", &ADCalling::NativeLevelPanel)
        .op("NativeGameWinPanel", &ADCalling::NativeGameWinPanel)
        .op("NativeGameFailPanel", &ADCalling::NativeGameFailPanel)
        .op("NativeGamePausePanel", &ADCalling::NativeGamePausePanel);
}
