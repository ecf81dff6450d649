#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class Camera;
class Image;
class Material;
class Text;
}  // namespace engine

namespace kit {
class PlayerController;
}

class LevelType;

/// The level scene's controller: turns the scene, which holds every level at once, into the
/// level that the store's "Level" names; counts kills on the HUD, recognises death and
/// failure, completes the level when the quota is met, pays the score out as coins and
/// serves the buttons of the pause, failure and completion panels. One per level scene.
///
/// Scene creation (awake) sets the level up; scene start (start) records Instance. The
/// level ends exactly once, by LevelComplete or LevelFailed, each run by a delayed call.
class GameManager : public engine::Component {
public:
    // Class-wide state of the running level, reset when the level scene is created.
    /// The level scene's controller; cleared when it goes.
    static engine::Ref<GameManager> Instance;
    /// Request to drop the player's zoom input once; the player controller resets it.
    static bool zoomblock;
    /// The level is lost although the player still has hit points.
    static bool levelFailed;
    /// Dinosaurs killed in this level.
    static int Killed;
    /// Exactly one dinosaur of the quota remains.
    static bool lastDino;
    /// Points earned in this level, paid out as coins at the end.
    static int score;

    // Scene data. References are not owned.
    engine::Ref<engine::AudioSource> BgAudioSource;
    /// Ambient loop per environment index.
    std::vector<std::shared_ptr<engine::AudioClip>> environmentSound;
    engine::Ref<engine::AudioSource> trexAudioSource;
    std::shared_ptr<engine::AudioClip> T_RexWalkSound;
    std::shared_ptr<engine::AudioClip> DinoAlertSound;
    std::shared_ptr<engine::AudioClip> CompleteSound;
    std::shared_ptr<engine::AudioClip> FailedSound;
    engine::Ref<engine::GameObject> dust_particleEffect;
    engine::Ref<engine::Camera> mainCamera;
    engine::Ref<engine::Camera> weaponCamera;
    /// Camera shake: seconds, and strength per axis in metres.
    float duration = 0.0f;
    float strength_x = 0.0f;
    float strength_y = 0.0f;
    float strength_z = 0.0f;
    int vibrato = 0;
    /// The blood overlay; its first child carries an image too.
    engine::Ref<engine::Image> bloodSplatter;
    /// HUD level number.
    engine::Ref<engine::Text> currentLevelText;
    engine::Ref<engine::GameObject> newHeadShot;
    engine::Ref<engine::GameObject> newBodyShot;
    /// Test mode: set up testLevelNo instead of "Level".
    bool IsTestLevel = false;
    int testLevelNo = 0;
    /// Mission text per level index.
    std::vector<std::string> StartInfo;
    /// The level objects by level index, each with a LevelType.
    std::vector<engine::Ref<engine::GameObject>> levels;
    /// Kill quota per level index.
    std::vector<int> Enemies_Levels;
    /// Player start pose per level index.
    std::vector<engine::Ref<engine::GameObject>> PlayerPositions;
    /// The environments by environment index.
    std::vector<engine::Ref<engine::GameObject>> enviorments;
    /// Skybox per environment index.
    std::vector<std::shared_ptr<engine::Material>> Skyboxes;
    std::vector<engine::Ref<engine::GameObject>> zoomButons;
    engine::Ref<engine::GameObject> TutorialPanel;
    engine::Ref<engine::GameObject> InfoPanel;
    engine::Ref<engine::GameObject> hud;
    engine::Ref<engine::GameObject> pausepanel;
    engine::Ref<engine::GameObject> completepanel;
    engine::Ref<engine::GameObject> failpanel;
    engine::Ref<engine::GameObject> loadingpanel;
    engine::Ref<engine::GameObject> minimap;
    engine::Ref<engine::GameObject> helptext;
    engine::Ref<engine::GameObject> nextbtn;
    /// HUD kill counter "03/10".
    engine::Ref<engine::Text> Enemy_;
    /// Failure panel coin text.
    engine::Ref<engine::Text> coinsFailed;
    /// Mission text.
    engine::Ref<engine::Text> levelInfoTxt;
    /// HUD score.
    engine::Ref<engine::Text> scoreTxt;
    engine::Ref<engine::Text> HeadShotAwardText;
    engine::Ref<engine::Text> KilledAwardText;
    engine::Ref<engine::Text> TotalAwardText;
    /// Hit points 0..100 and the pause toggle.
    engine::Ref<kit::PlayerController> fpsplayer;
    /// The player's root object, moved to the start pose.
    engine::Ref<engine::GameObject> MainPlayer;

    // State.
    /// Set at scene creation; cleared by the first end, which makes the level end once.
    bool once = false;
    /// The kill quota of the level being played.
    int Enemies = 0;
    /// The animator of nextbtn, taken at scene creation.
    engine::Ref<engine::Animator> anim;
    int NoOfHeadShots = 0;
    /// The blood overlay has been shown in this level.
    bool isShowBloodEfects = false;

    /// Starts the hunt (the info panel's start button).
    void StartGame();
    /// The level screen's buttons: "pause", "resume", "home", "replay", "restart", "next",
    /// "close"; anything else does nothing.
    void canvasbtn(const std::string& btn);
    /// Ends the level as lost (once); delayed call by name.
    void LevelFailed();
    /// Ends the level as won (once); delayed call by name and the shelter goal.
    void LevelComplete();
    /// Refreshes the blood overlay's opacity from the player's hit points.
    void ApplyDamage();
    /// Hides (zoom true) or shows (false) every zoom button.
    void SetZoomtrue(bool zoom);
    void HeaShotCount();
    /// Loads the active scene again, asynchronously.
    void restartCalled();
    /// Loads the scene one build index below the active one (the menu), asynchronously.
    void call();
    /// Opens a link in the system browser (house ads).
    void CustomAdLink(const std::string& adLink);

    /// Scene creation: resets the statics and sets up the level.
    void awake() override;
    /// Scene start: records Instance and hooks up the player controller.
    void start() override;
    /// Phase 4: HUD texts, the last dinosaur, failure and completion requests, the overlay.
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<GameManager>& type);

private:
    void reset_level_state();
    /// The level to set up: testLevelNo in test mode, else "Level" (a stored value outside
    /// the levels gives the last level, with a warning).
    [[nodiscard]] int choose_level();
    void set_up_level(int level);
    void set_up_environment(int environment);
    /// "Level" as a level that exists (the last one when it is outside); -1 without levels.
    [[nodiscard]] int stored_level() const;
    [[nodiscard]] int level_count() const { return static_cast<int>(levels.size()); }
    [[nodiscard]] LevelType* level_type(int level) const;
    [[nodiscard]] int quota_of(int level) const;
    [[nodiscard]] std::optional<float> player_hit_points() const;
    void toggle_player_pause();
    void play_clip(const std::shared_ptr<engine::AudioClip>& clip);
    void pay_out();
    /// The level-end analytics event: `prefix` and the stored "Level".
    void log_level_event(const char* prefix);
    void unlock_next_level();
    void show_award_texts();
    void hide_tutorial_hints();
    void leave_after_delay(const char* op);

    // One delayed end is asked for per condition: the first to run ends the level, so later
    // requests would only queue calls that do nothing.
    bool fail_requested_ = false;
    bool complete_requested_ = false;
};
