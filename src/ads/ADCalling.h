#pragma once

#include "platform/engine.h"

class AdsManager;

/// Ad placement by screen: each screen of the game calls the operation named after it when
/// it opens or closes, and the operation shows and hides the ads fixed for that screen and
/// logs the screen's analytics event. Kept across scene loads; no state but the instance.
class ADCalling : public engine::Component {
public:
    /// The live placement component; cleared when it goes.
    static engine::Ref<ADCalling> _instance;

    /// The recorded component, else the first in the loaded scenes (then recorded and kept
    /// across scene loads); null when there is none.
    static ADCalling* Instance(engine::Engine& engine);

    void MainPanel();
    void SettingPanel();
    void Store();
    void MapPanel();
    void LevelPanel();
    void LoadingPanel();
    void GameWinPanel();
    void GameFailPanel();
    void GamePausePanel();
    void ExitPanel();
    void MenuBack();
    void Resume();
    void Home();
    void AdmobBanner();
    void FbBanner();

    void NativeExitPanel();
    void NativeMainPanel();
    void NativeSplash();
    void NativeMapPanel();
    void NativeSettingPanel();
    void NativeStorePanel();
    void NativeLoadingPanel();
    void NativeLevelPanel();
    void NativeGameWinPanel();
    void NativeGameFailPanel();
    void NativeGamePausePanel();

    void awake() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<ADCalling>& type);

private:
    /// The ad manager; null (with an error logged) when the scene has none.
    [[nodiscard]] AdsManager* ads();
};
