/*
 * Runs one hunting level from set-up to its end panel. Scene creation resets the shared counters,
 * picks a level and arranges its environment; update then compares the kills and the player's hit
 * points with the goals and schedules an ending by name. The flag once lets a single ending
 * through, which pays the score into the stored coins and opens its panel. Button names arriving
 * in canvasbtn pause, resume or lead to a delayed scene load. Killed and levelFailed are statics
 * that this code reads and resets but does not raise.
 */
#include "level/GameManager.h"

#include <cstdio>

#include "ads/ADCalling.h"
#include "ads/AdsManager.h"
#include "level/CashManager.h"
#include "level/LevelType.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/render/render.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/player_controller.h"
#include "platform/touch_controls.h"

engine::Ref<GameManager> GameManager::Instance;
bool GameManager::zoomblock = false;
bool GameManager::levelFailed = false;
int GameManager::Killed = 0;
bool GameManager::lastDino = false;
int GameManager::score = 0;

namespace {

constexpr double kFailDelay = 4.0;
constexpr double kCompleteDelay = 3.0;
constexpr double kSceneChangeDelay = 3.0;
// Nearly stopped, but not zero: at this scale one game second lasts 10,000 real seconds.
constexpr double kStoppedTimeScale = 0.0001;
constexpr int kBonusPerQuotaDino = 30;
constexpr int kAwardPerItem = 100;

// These helpers accept references that are not set, so a scene may leave out a panel or text
// without each caller testing for it.
void show(const engine::Ref<engine::GameObject>& object) {
    if (object) object->set_active(true);
}
void hide(const engine::Ref<engine::GameObject>& object) {
    if (object) object->set_active(false);
}
void set_text(const engine::Ref<engine::Text>& text, const std::string& value) {
    if (text) text->set_text(value);
}
/// At least two digits, zero-padded: 3 -> "03".
std::string two_digits(int value) {
    // Sixteen characters hold any 32-bit int with its sign and terminator, so nothing is cut off.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

}  // namespace

// ---- scene creation and start ----

void GameManager::awake() {
    reset_level_state();
    // Every level is hidden first, so that only the chosen one ends up active, whatever the scene
    // data had switched on.
    for (const auto& level : levels) hide(level);
    const int level = choose_level();
    if (level >= 0) set_up_level(level);
    if (LevelType* move = level_type(stored_level()))
        engine().service<engine::TouchControls>().set_joystick_visible(move->IsMoveLevel);
    // Levels are stored from 0 but shown from 1: a stored 4 reads 5.
    set_text(currentLevelText, std::to_string(engine().prefs().get_int("Level", 1) + 1));
}

// Statics outlive a scene, so without this reset a replay would begin with the kills, score and
// failure of the run before.
void GameManager::reset_level_state() {
    levelFailed = false;
    score = 0;
    set_text(scoreTxt, "0");
    lastDino = false;
    anim = nextbtn ? nextbtn->get_component<engine::Animator>() : nullptr;
    // once stays true until an ending has run, while the two request flags mark an ending that is
    // scheduled but has not run yet.
    once = true;
    fail_requested_ = false;
    complete_requested_ = false;
    Killed = 0;
    zoomblock = false;
}

// Returns an index into levels, or -1 when nothing can be set up. A bad test number gives -1,
// while a bad stored number falls back to the last level.
int GameManager::choose_level() {
    if (IsTestLevel) {
        if (testLevelNo >= 0 && testLevelNo < level_count()) return testLevelNo;
        log().warning("LEVEL: testLevelNo " + std::to_string(testLevelNo) + " is not a level (0.." +
                      std::to_string(level_count() - 1) + "); no level set up");
        return -1;
    }
    const int stored = engine().prefs().get_int("Level");
    for (int i = 0; i < level_count(); ++i) {
        if (stored == i) {
            log().info("level number" + std::to_string(i));
            return i;
        }
    }
    // A store from another build or an edited file: play the last level rather than
    // leaving a scene with no level in it.
    if (level_count() == 0) {
        log().error("LEVEL: the level scene has no levels");
        return -1;
    }
    log().warning("LEVEL: stored \"Level\" " + std::to_string(stored) + " is not a level (0.." +
                  std::to_string(level_count() - 1) + "); setting up level " + std::to_string(level_count() - 1));
    return level_count() - 1;
}

// The level must be a valid index, as levels is read without a check; choose_level guarantees
// that. The other per-level lists may be shorter and are tested one by one.
void GameManager::set_up_level(int level) {
    const auto at = static_cast<std::size_t>(level);
    if (LevelType* type = level_type(level)) set_up_environment(type->EnvironmentIndex);
    show(levels[at]);
    if (at < StartInfo.size()) set_text(levelInfoTxt, StartInfo[at]);
    Enemies = quota_of(level);
    if (MainPlayer && at < PlayerPositions.size() && PlayerPositions[at]) {
        engine::Transform& start = PlayerPositions[at]->transform();
        MainPlayer->transform().set_position(start.position());
        // In a test run the player moves to the start position but keeps the rotation it has in
        // the scene.
        if (!IsTestLevel) MainPlayer->transform().set_rotation(start.rotation());
    }
    // There is no level after the last one for "next" to lead to.
    if (level == level_count() - 1) hide(nextbtn);
}

// Shows one environment and hides the others; an index outside the list hides them all. A missing
// skybox or sound entry leaves the current one in place.
void GameManager::set_up_environment(int environment) {
    for (int j = 0; j < static_cast<int>(enviorments.size()); ++j) {
        const auto at = static_cast<std::size_t>(j);
        if (j != environment) {
            hide(enviorments[at]);
            continue;
        }
        show(enviorments[at]);
        if (at < Skyboxes.size()) engine().service<engine::Graphics>().set_skybox(Skyboxes[at]);
        if (BgAudioSource && at < environmentSound.size()) {
            BgAudioSource->clip = environmentSound[at];
            // A source built after this object is not awake yet: it starts when it is.
            if (BgAudioSource->is_active_and_enabled())
                BgAudioSource->play();
            else
                BgAudioSource->play_on_awake = true;
        }
    }
}

void GameManager::start() {
    Instance = this;
    if (AdsManager* ads = AdsManager::Instance(engine())) ads->showBanner();
    if (fpsplayer) {
        // The player receives the address of the static flag, so later writes to zoomblock reach
        // it without another call, and the address stays valid after this object is gone.
        fpsplayer->watch_zoom_block(&zoomblock);
        // Through Instance, not this: the player may outlive this controller.
        fpsplayer->on_zoom_changed = [](bool zoomed) {
            if (Instance) Instance->SetZoomtrue(zoomed);
        };
    }
}

void GameManager::on_destroy() {
    // Another controller may have registered itself by now, and its entry must not be wiped.
    if (Instance == this) Instance = nullptr;
}

// ---- the hunt ----

void GameManager::StartGame() {
    engine().time().set_target_frame_rate(60);
    hide(InfoPanel);
    // The search relies on awake having left just the chosen level active.
    LevelType* level = engine().find_object_of_type<LevelType>();
    if (!level) {
        log().warning("LEVEL: StartGame found no active LevelType");
        show(hud);
        return;
    }
    // The hunt is set going before the level's start camera is switched off and the player's
    // display appears.
    if (level->IsStartHunt) level->SetHuntForDinos();
    hide(level->StartCamera);
    show(level->Toturial ? TutorialPanel : hud);
}

void GameManager::update() {
    set_text(scoreTxt, std::to_string(score));
    // True once a single kill is missing: with a quota of 5 it is set at 4 kills and then stays
    // set until the next reset.
    if (Enemies == Killed + 1 && !lastDino) lastDino = true;
    set_text(Enemy_, two_digits(Killed) + "/" + two_digits(Enemies));

    const std::optional<float> hit_points = player_hit_points();
    // Without a player there are no hit points to judge, so a missing player does not count as
    // dead; levelFailed can still end the level.
    if ((hit_points && *hit_points <= 0.0f) || levelFailed) {
        hide(hud);
        // The condition holds on every later frame as well, so the request flag keeps the ending
        // from being scheduled again and again.
        if (once && !fail_requested_) {
            invoke("LevelFailed", kFailDelay);
            fail_requested_ = true;
        }
    }
    // Both endings can be pending together, and the earlier one wins. If the player dies and the
    // quota is met half a second later, completion is due after 3.5 seconds and failure after 4,
    // so the level counts as completed.
    if (Killed >= Enemies) {
        hide(hud);
        if (once && !complete_requested_) {
            invoke("LevelComplete", kCompleteDelay);
            complete_requested_ = true;
        }
    }
    // ApplyDamage sets this flag itself, so one call from elsewhere is enough to keep the overlay
    // up to date from then on.
    if (isShowBloodEfects) ApplyDamage();
}

// ---- the end ----

void GameManager::LevelFailed() {
    // A completion that ran first has already paid out, so a late failure must not pay a second
    // time.
    if (!once) return;
    once = false;
    play_clip(FailedSound);
    set_text(coinsFailed, std::to_string(score));
    pay_out();
    // The scene behind the panel all but freezes; the buttons that leave the level put the scale
    // back to 1.
    engine().time().set_scale(kStoppedTimeScale);
    zoomblock = true;
    hide(minimap);
    hide_tutorial_hints();
    show(failpanel);
    if (ADCalling* placement = ADCalling::Instance(engine())) placement->GameFailPanel();
    log_level_event("USER_HAS_Fail_LEVEL_");
}

void GameManager::LevelComplete() {
    // Logged by the completion itself: a second completion (a shelter reached after the
    // quota was met) changes nothing and says nothing.
    if (!once) return;
    log().info("LEVEL COMPLETED");
    // The bonus has to be added before pay_out, which credits whatever score holds. A score of 120
    // with a quota of 5 becomes 270.
    score += kBonusPerQuotaDino * Enemies;
    play_clip(CompleteSound);
    unlock_next_level();
    pay_out();
    zoomblock = true;
    hide(minimap);
    once = false;
    hide(hud);
    hide_tutorial_hints();
    show(completepanel);
    show_award_texts();
    if (ADCalling* placement = ADCalling::Instance(engine())) placement->GameWinPanel();
    log_level_event("USER_HAS_COMPLETED_LEVEL_");
}

void GameManager::hide_tutorial_hints() {
    // On the tutorial level the hints stand in for the HUD; left up, they lie over the end
    // panel's buttons and catch the clicks meant for them.
    hide(TutorialPanel);
}

void GameManager::unlock_next_level() {
    engine::Prefs& prefs = engine().prefs();
    const int level = stored_level();
    // UnlockLevels grows only when the newest open level is finished: completing level 2 while it
    // is 2 makes it 3, and replaying level 1 changes nothing.
    if (level >= prefs.get_int("UnlockLevels")) {
        prefs.set_int("UnlockLevels", level + 1);
        prefs.save();
    }
}

void GameManager::log_level_event(const char* prefix) {
    if (AdsManager* ads = AdsManager::Instance(engine()))
        ads->LogEvent(prefix + std::to_string(engine().prefs().get_int("Level")));
}

void GameManager::pay_out() {
    engine::Prefs& prefs = engine().prefs();
    // An absent balance counts as the default of 1000, so a score of 270 on a fresh install leaves
    // 1270.
    prefs.set_int("coins", prefs.get_int("coins", CashManager::kDefaultCoins) + score);
}

void GameManager::show_award_texts() {
    // These figures are for display, as the coins come from score. Two head shots and a quota of 5
    // show 200, 500 and 700.
    const int killed_award = quota_of(stored_level());
    set_text(HeadShotAwardText, std::to_string(kAwardPerItem * NoOfHeadShots));
    set_text(KilledAwardText, std::to_string(kAwardPerItem * killed_award));
    set_text(TotalAwardText, std::to_string(kAwardPerItem * (NoOfHeadShots + killed_award)));
}

// ---- buttons ----

void GameManager::canvasbtn(const std::string& btn) {
    // The button names are plain strings from the caller; an unknown name does nothing.
    engine::Time& time = engine().time();
    if (btn == "pause") {
        zoomblock = true;
        time.set_scale(kStoppedTimeScale);
        hide(hud);
        show(pausepanel);
        hide(minimap);
        // This flips the player's pause state instead of setting it, so pause and resume have to
        // alternate.
        toggle_player_pause();
        if (ADCalling* placement = ADCalling::Instance(engine())) placement->GamePausePanel();
    } else if (btn == "resume") {
        if (ADCalling* placement = ADCalling::Instance(engine())) placement->Resume();
        toggle_player_pause();
        time.set_scale(1.0);
        hide(pausepanel);
        show(hud);
        show(minimap);
    } else if (btn == "home") {
        // A pause or a failure leaves the clock almost stopped, so full speed is restored before
        // the delayed scene change is scheduled.
        time.set_scale(1.0);
        hide(pausepanel);
        leave_after_delay("call");
    } else if (btn == "replay" || btn == "restart") {
        time.set_scale(1.0);
        hide(pausepanel);
        hide(completepanel);
        hide(failpanel);
        leave_after_delay("restartCalled");
    } else if (btn == "next") {
        engine::Prefs& prefs = engine().prefs();
        // Finishing level 3 raises UnlockLevels to at least 4, and 3 < 4 then allows the step to
        // level 4. While level 3 is unfinished and UnlockLevels is 3, the same level is played
        // again.
        const int level = stored_level();
        // On the last level there is no next one: "next" replays it.
        if (level < prefs.get_int("UnlockLevels") && level + 1 < level_count()) prefs.set_int("Level", level + 1);
        time.set_scale(1.0);
        hide(pausepanel);
        // The next level lives in the same scene: reloading it runs awake, which reads the new
        // "Level".
        leave_after_delay("restartCalled");
    } else if (btn == "close") {
        if (anim) anim->set_enabled(false);
        hide(helptext);
    }
}

void GameManager::leave_after_delay(const char* op) {
    show(loadingpanel);
    if (ADCalling* placement = ADCalling::Instance(engine())) placement->Home();
    // The follow-up is started by name, so the strings passed in must stay in step with the names
    // registered in describe.
    invoke(op, kSceneChangeDelay);
}

void GameManager::restartCalled() {
    engine::SceneManager& scenes = engine().scenes();
    (void)scenes.load_async(scenes.active_index());
}

void GameManager::call() {
    // Goes to the scene one place before this one, so the scene order has to keep the home scene
    // directly ahead of the level scene.
    engine::SceneManager& scenes = engine().scenes();
    (void)scenes.load_async(scenes.active_index() - 1);
}

void GameManager::CustomAdLink(const std::string& adLink) {
    engine().service<engine::SystemServices>().open_url(adLink);
}

// ---- HUD ----

void GameManager::ApplyDamage() {
    isShowBloodEfects = true;
    const std::optional<float> hit_points = player_hit_points();
    if (!bloodSplatter || !hit_points) return;
    // Only the opacity follows the hit points; the time scale is left alone, so pause and
    // failure keep theirs.
    engine::Color colour = bloodSplatter->color;
    // Opacity is the share of health lost: 100 hit points give 0, 75 give 0.25, and 0 gives a
    // fully opaque overlay.
    colour.a = 1.0f - *hit_points / 100.0f;
    bloodSplatter->color = colour;
    engine::Transform& overlay = bloodSplatter->game_object().transform();
    // The first child takes the whole colour, tint included, so both layers fade together.
    if (overlay.child_count() > 0)
        if (auto* child = overlay.child(0)->game_object().get_component<engine::Image>()) child->color = colour;
}

void GameManager::SetZoomtrue(bool zoom) {
    log().info(std::string("zoomstae= ") + (zoom ? "True" : "False"));
    // The buttons are the reverse of the zoom state: hidden while zoomed, back when it ends.
    for (const auto& button : zoomButons)
        if (button) button->set_active(!zoom);
}

void GameManager::HeaShotCount() { ++NoOfHeadShots; }

// ---- helpers ----

int GameManager::stored_level() const {
    // Falls back to the last level as choose_level does, but without logging. With no levels the
    // result is -1, which level_type and quota_of both accept.
    const int stored = engine().prefs().get_int("Level");
    if (stored >= 0 && stored < level_count()) return stored;
    return level_count() - 1;
}

LevelType* GameManager::level_type(int level) const {
    if (level < 0 || level >= level_count()) return nullptr;
    engine::GameObject* object = levels[static_cast<std::size_t>(level)].get();
    return object ? object->get_component<LevelType>() : nullptr;
}

int GameManager::quota_of(int level) const {
    // A level without an entry has a quota of 0, which update treats as already met.
    if (level < 0 || level >= static_cast<int>(Enemies_Levels.size())) return 0;
    return Enemies_Levels[static_cast<std::size_t>(level)];
}

std::optional<float> GameManager::player_hit_points() const {
    // An empty result keeps "no player" apart from "no health left", which update and ApplyDamage
    // treat differently.
    if (!fpsplayer) return std::nullopt;
    return fpsplayer->hit_points;
}

void GameManager::toggle_player_pause() {
    if (fpsplayer) fpsplayer->toggle_pause();
}

// The end sounds use the background source, so they replace the environment's clip instead of
// playing over it.
void GameManager::play_clip(const std::shared_ptr<engine::AudioClip>& clip) {
    if (!BgAudioSource) return;
    BgAudioSource->clip = clip;
    BgAudioSource->play();
}

// ---- registration ----

namespace {

std::string size_problem(const char* field, std::size_t has, std::size_t wants, const char* per) {
    return std::string(field) + " must hold one entry per " + per + " (" + std::to_string(wants) + "), has " +
           std::to_string(has);
}

// Collects every mismatch instead of stopping at the first, so one pass reports them together; an
// empty list means the data fits.
std::vector<std::string> per_level_problems(const GameManager& g) {
    std::vector<std::string> errors;
    const std::size_t count = g.levels.size();
    if (g.Enemies_Levels.size() != count)
        errors.push_back(size_problem("Enemies_Levels", g.Enemies_Levels.size(), count, "level"));
    if (g.StartInfo.size() != count) errors.push_back(size_problem("StartInfo", g.StartInfo.size(), count, "level"));
    if (g.PlayerPositions.size() != count)
        errors.push_back(size_problem("PlayerPositions", g.PlayerPositions.size(), count, "level"));
    // The test number matters only in a test run, so a stale value is accepted while IsTestLevel
    // is off.
    if (g.IsTestLevel && (g.testLevelNo < 0 || g.testLevelNo >= static_cast<int>(count)))
        errors.push_back("testLevelNo " + std::to_string(g.testLevelNo) + " is not a level index");
    return errors;
}

std::vector<std::string> environment_problems(const GameManager& g) {
    std::vector<std::string> errors;
    const std::size_t count = g.enviorments.size();
    if (g.Skyboxes.size() != count)
        errors.push_back(size_problem("Skyboxes", g.Skyboxes.size(), count, "environment"));
    if (g.environmentSound.size() != count)
        errors.push_back(size_problem("environmentSound", g.environmentSound.size(), count, "environment"));
    for (std::size_t i = 0; i < g.levels.size(); ++i) {
        const engine::GameObject* level = g.levels[i].get();
        const LevelType* type = level ? level->get_component<LevelType>() : nullptr;
        // Without a LevelType there is no index to check, so the loop reports the level and moves
        // on before type is used.
        if (!type) {
            errors.push_back("levels[" + std::to_string(i) + "] must be an object with a LevelType");
            continue;
        }
        // With 3 environments the valid indices are 0 to 2; set_up_environment would hide every
        // environment for any other value.
        if (type->EnvironmentIndex < 0 || type->EnvironmentIndex >= static_cast<int>(count))
            errors.push_back("levels[" + std::to_string(i) + "] (" + level->path() + "): EnvironmentIndex " +
                             std::to_string(type->EnvironmentIndex) + " is not an environment index (0.." +
                             std::to_string(static_cast<int>(count) - 1) + ")");
    }
    return errors;
}

}  // namespace

void GameManager::describe(engine::TypeBuilder<GameManager>& type) {
    // Statics are registered apart from the fields because they belong to the class and not to one
    // object.
    type.static_field("Instance", &GameManager::Instance)
        .static_field("zoomblock", &GameManager::zoomblock)
        .static_field("levelFailed", &GameManager::levelFailed)
        .static_field("Killed", &GameManager::Killed)
        .static_field("lastDino", &GameManager::lastDino)
        .static_field("score", &GameManager::score);
    type.field("BgAudioSource", &GameManager::BgAudioSource)
        .field("environmentSound", &GameManager::environmentSound)
        .field("trexAudioSource", &GameManager::trexAudioSource)
        .field("T_RexWalkSound", &GameManager::T_RexWalkSound)
        .field("DinoAlertSound", &GameManager::DinoAlertSound)
        .field("CompleteSound", &GameManager::CompleteSound)
        .field("FailedSound", &GameManager::FailedSound)
        .field("dust_particleEffect", &GameManager::dust_particleEffect)
        .field("mainCamera", &GameManager::mainCamera)
        .field("weaponCamera", &GameManager::weaponCamera)
        .field("duration", &GameManager::duration)
        .field("strength_x", &GameManager::strength_x)
        .field("strength_y", &GameManager::strength_y)
        .field("strength_z", &GameManager::strength_z)
        .field("vibrato", &GameManager::vibrato)
        .field("bloodSplatter", &GameManager::bloodSplatter)
        .field("currentLevelText", &GameManager::currentLevelText)
        .field("newHeadShot", &GameManager::newHeadShot)
        .field("newBodyShot", &GameManager::newBodyShot)
        .field("IsTestLevel", &GameManager::IsTestLevel)
        .field("testLevelNo", &GameManager::testLevelNo)
        .field("StartInfo", &GameManager::StartInfo)
        .field("levels", &GameManager::levels)
        .field("Enemies_Levels", &GameManager::Enemies_Levels)
        .field("PlayerPositions", &GameManager::PlayerPositions)
        .field("enviorments", &GameManager::enviorments)
        .field("Skyboxes", &GameManager::Skyboxes)
        .field("zoomButons", &GameManager::zoomButons)
        .field("TutorialPanel", &GameManager::TutorialPanel)
        .field("InfoPanel", &GameManager::InfoPanel)
        .field("hud", &GameManager::hud)
        .field("pausepanel", &GameManager::pausepanel)
        .field("completepanel", &GameManager::completepanel)
        .field("failpanel", &GameManager::failpanel)
        .field("loadingpanel", &GameManager::loadingpanel)
        .field("minimap", &GameManager::minimap)
        .field("helptext", &GameManager::helptext)
        .field("nextbtn", &GameManager::nextbtn)
        .field("Enemy_", &GameManager::Enemy_)
        .field("coinsFailed", &GameManager::coinsFailed)
        .field("levelInfoTxt", &GameManager::levelInfoTxt)
        .field("scoreTxt", &GameManager::scoreTxt)
        .field("HeadShotAwardText", &GameManager::HeadShotAwardText)
        .field("KilledAwardText", &GameManager::KilledAwardText)
        .field("TotalAwardText", &GameManager::TotalAwardText)
        .field("fpsplayer", &GameManager::fpsplayer)
        .field("MainPlayer", &GameManager::MainPlayer)
        .field("once", &GameManager::once)
        .field("Enemies", &GameManager::Enemies)
        .field("anim", &GameManager::anim)
        .field("NoOfHeadShots", &GameManager::NoOfHeadShots)
        .field("isShowBloodEfects", &GameManager::isShowBloodEfects);
    // These names include the targets that update and leave_after_delay schedule as strings, so
    // renaming one here means changing it there too.
    type.op("StartGame", &GameManager::StartGame)
        .op("canvasbtn", &GameManager::canvasbtn)
        .op("LevelFailed", &GameManager::LevelFailed)
        .op("LevelComplete", &GameManager::LevelComplete)
        .op("ApplyDamage", &GameManager::ApplyDamage)
        .op("SetZoomtrue", &GameManager::SetZoomtrue)
        .op("HeaShotCount", &GameManager::HeaShotCount)
        .op("restartCalled", &GameManager::restartCalled)
        .op("call", &GameManager::call)
        .op("CustomAdLink", &GameManager::CustomAdLink);
    // Both checks are free functions that see just the public members, and they leave the object
    // unchanged.
    type.invariant(per_level_problems).invariant(environment_problems);
}
