/*
 * Plays levels in a test world, from scene load through the hunt to the payout and the scene
 * change that follows. Tests write preferences such as the stored level before load_level, because
 * setup reads them, and write the static kill, score and failure fields after it, because loading
 * resets them. Stepping frames lets the manager notice a met quota or a dead player; completion
 * then follows after about three seconds and failure after four. Tests may also call
 * LevelComplete, LevelFailed or canvasbtn directly to skip the waiting. A GameManager reference
 * belongs to one scene, so it is fetched again after a reload.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "level/GameManager.h"
#include "level/LevelType.h"
#include "level_fixture.h"
#include "platform/engine/render/render.h"

namespace {

using leveltest::LevelConfig;
using leveltest::LevelWorld;

// ---- scene creation ----

struct SetupCase {
    const char* name;
    // When empty, the key is left out of the preferences altogether, which is a different case
    // from a stored 0.
    std::optional<int> stored_level;
    LevelConfig config;
    int expected_level;
    // Follows the stored number plus one, not the level set up: 7 shows "8" and -1 shows "0"
    // though both play level 2. With nothing stored it shows "2".
    const char* hud_number;
    // Null means that no "level number" line may appear in the log.
    const char* log_line;
};

class LevelSetup : public testing::TestWithParam<SetupCase> {};

TEST_P(LevelSetup, SetsUpTheChosenLevelAlone) {
    const SetupCase& c = GetParam();
    LevelWorld w(c.config);
    if (c.stored_level) w.prefs().set_int("Level", *c.stored_level);
    GameManager& gm = w.load_level();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.active("Level" + std::to_string(i)), i == c.expected_level) << "level " << i;
    // The three levels share two environments by parity, so level 2 goes back to environment 0
    // with its sky and ambient sound.
    const int env = c.expected_level % 2;
    EXPECT_EQ(w.active("Env0"), env == 0);
    EXPECT_EQ(w.active("Env1"), env == 1);
    const auto& sky = w.engine().service<engine::Graphics>().skybox();
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->name(), "sky" + std::to_string(env));
    auto* ambient = w.object("Ambient").get_component<engine::AudioSource>();
    EXPECT_TRUE(ambient->is_playing());
    EXPECT_EQ(ambient->clip, gm.environmentSound[static_cast<std::size_t>(env)]);
    EXPECT_EQ(gm.Enemies, c.config.quotas[static_cast<std::size_t>(c.expected_level)]);
    EXPECT_EQ(w.text("InfoText"), "mission " + std::to_string(c.expected_level));
    EXPECT_EQ(w.text("LevelNumber"), c.hud_number);
    EXPECT_EQ(w.text("ScoreText"), "0");
    const engine::vec3 start = w.object("Start" + std::to_string(c.expected_level)).transform().position();
    EXPECT_EQ(w.object("Player").transform().position(), start);
    // Test mode keeps the player's own orientation.
    const float yaw = w.object("Player").transform().euler_angles().y;
    EXPECT_NEAR(yaw, c.config.test_mode ? 0.0f : 90.0f, 1e-3f);
    if (c.log_line)
        EXPECT_TRUE(w.world().log().contains(c.log_line)) << c.log_line;
    else
        EXPECT_FALSE(w.world().log().contains("level number"));
    EXPECT_EQ(GameManager::Instance, &gm);
}

// Stored values outside the levels, above or below, fall back to the last one, index 2, and leave
// a log line. In test mode the stored 0 is passed over and level 2 is played.
INSTANTIATE_TEST_SUITE_P(
    StoredLevel, LevelSetup,
    testing::Values(SetupCase{"Missing", std::nullopt, {}, 0, "2", "level number0"},
                    SetupCase{"One", 1, {}, 1, "2", "level number1"},
                    SetupCase{"BeyondTheLevels", 7, {}, 2, "8", "stored \"Level\" 7 is not a level"},
                    SetupCase{"Negative", -1, {}, 2, "0", "stored \"Level\" -1 is not a level"},
                    SetupCase{"TestMode", 0, {{3, 5, 10}, true, 2}, 2, "1", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// This configuration plays level 2 whatever is stored, as the TestMode case above shows, yet the
// joystick appears only when the stored level is 1.
TEST(LevelSetupTest, JoystickFollowsStoredLevelEvenInTestMode) {
    for (const int stored : {0, 1}) {
        LevelWorld w({{3, 5, 10}, true, 2});
        w.prefs().set_int("Level", stored);
        w.load_level();
        EXPECT_EQ(w.engine().service<engine::TouchControls>().joystick_visible(), stored == 1) << stored;
    }
}

// These fields are static and outlive the scene, so values left by one level would count in the
// next. The checks come straight after the load, with no frame between, so the reset has to be
// part of loading.
TEST(LevelSetupTest, ResetsClassWideStateOfThePreviousLevel) {
    LevelWorld w;
    w.load_level();
    GameManager::Killed = 2;
    GameManager::score = 500;
    GameManager::levelFailed = true;
    GameManager::lastDino = true;
    w.engine().scenes().load(leveltest::kLevelScene);
    EXPECT_EQ(GameManager::Killed, 0);
    EXPECT_EQ(GameManager::score, 0);
    EXPECT_FALSE(GameManager::levelFailed);
    EXPECT_FALSE(GameManager::lastDino);
    EXPECT_TRUE(w.gm().once);
}

// ---- the hunt ----

TEST(StartGameTest, TutorialShowsTutorialPanelOtherLevelsTheHud) {
    // Level 0 is the tutorial. It gets its own panel in place of the HUD, while the info panel and
    // the level's start camera go away in both cases.
    for (const int level : {0, 1}) {
        LevelWorld w;
        w.prefs().set_int("Level", level);
        GameManager& gm = w.load_level();
        gm.StartGame();
        EXPECT_EQ(w.engine().time().target_frame_rate(), 60);
        EXPECT_FALSE(w.active("InfoPanel"));
        EXPECT_FALSE(w.active("Level" + std::to_string(level) + "/StartCam"));
        EXPECT_EQ(w.active("TutorialPanel"), level == 0);
        EXPECT_EQ(w.active("HUD"), level != 0);
    }
}

// Checked after 2 s, when neither end is due, and after 4.5 s, which is past both the three-second
// completion and the four-second failure.
TEST(LevelEndTest, TheTutorialsHintsGoWhenItsLevelEnds) {
    for (const bool won : {true, false}) {
        LevelWorld w;
        w.prefs().set_int("Level", 0);
        w.load_level().StartGame();
        if (won) GameManager::Killed = 3;
        else w.player().hit_points = 0.0f;
        w.seconds(2.0);
        EXPECT_TRUE(w.active("TutorialPanel"));
        w.seconds(2.5);
        EXPECT_TRUE(w.active(won ? "CompletePanel" : "FailPanel"));
        EXPECT_FALSE(w.active("TutorialPanel")) << (won ? "won" : "lost");
    }
}

TEST(PerFrameTest, HudTextsShowScoreAndPaddedKills) {
    LevelWorld w({{12, 5, 10}});
    w.load_level();
    // Set after loading, which would have put both back to zero. The kills are padded to two
    // digits, so 3 of 12 reads "03/12".
    GameManager::Killed = 3;
    GameManager::score = 300;
    w.frames(1);
    EXPECT_EQ(w.text("KillText"), "03/12");
    EXPECT_EQ(w.text("ScoreText"), "300");
}

struct LastDinoCase {
    int quota;
    int killed;
    bool last_dino;
};

class LastDino : public testing::TestWithParam<LastDinoCase> {};

TEST_P(LastDino, SetWhenOneOfTheQuotaRemains) {
    const LastDinoCase c = GetParam();
    LevelWorld w({{c.quota, 5, 10}});
    w.load_level();  // runs the first frame
    // With no kills there is nothing to set, so the flag must already be right from the frame that
    // load_level ran. A quota of 1 starts with the last one.
    if (c.killed == 0) {
        EXPECT_EQ(GameManager::lastDino, c.last_dino);
        return;
    }
    GameManager::Killed = c.killed;
    w.frames(1);
    EXPECT_EQ(GameManager::lastDino, c.last_dino);
}

// The flag is set when quota minus kills is exactly 1: 3 - 2 sets it, 3 - 1 and 3 - 0 do not.
INSTANTIATE_TEST_SUITE_P(Quotas, LastDino,
                         testing::Values(LastDinoCase{1, 0, true}, LastDinoCase{3, 0, false},
                                         LastDinoCase{3, 1, false}, LastDinoCase{3, 2, true}));

// ---- the end ----

TEST(LevelEndTest, FailureFourSecondsAfterDeathPaysOutAndStopsTime) {
    LevelWorld w;
    w.prefs().set_int("coins", 500);
    w.load_level();
    GameManager::score = 300;
    w.player().hit_points = 0.0f;
    // One frame is enough to notice the death and hide the HUD; the panel, the payout and the
    // slowed time come only with the delayed end.
    w.frames(1);
    EXPECT_FALSE(w.active("HUD"));
    // The two steps bracket the four seconds: 3.9 s is too early, and 0.2 s more is past it.
    w.seconds(3.9);
    EXPECT_FALSE(w.active("FailPanel"));
    w.seconds(0.2);
    EXPECT_TRUE(w.active("FailPanel"));
    EXPECT_FALSE(w.active("Minimap"));
    // The 500 coins held plus the score of 300. Kills add nothing to this sum.
    EXPECT_EQ(w.prefs().get_int("coins"), 800);
    EXPECT_EQ(w.text("CoinsFailed"), "300");
    EXPECT_DOUBLE_EQ(w.scale(), 0.0001);
    w.frames(120);  // the failure's scale holds: nothing eases it back
    EXPECT_DOUBLE_EQ(w.scale(), 0.0001);
    EXPECT_FALSE(w.gm().once);
    auto* ambient = w.object("Ambient").get_component<engine::AudioSource>();
    EXPECT_EQ(ambient->clip, w.gm().FailedSound);
    // Requests made before the end find it over: nothing is paid twice.
    w.engine().time().set_scale(1.0);
    // With the scale back at 1, this is longer than either end delay, so a request still waiting
    // would fire here and change the coins.
    w.seconds(5.0);
    EXPECT_EQ(w.prefs().get_int("coins"), 800);
}

// The flag alone must bring the failure, with the same four-second wait, while the player is still
// alive.
TEST(LevelEndTest, LevelFailedFlagFailsWithHitPointsLeft) {
    LevelWorld w;
    w.load_level();
    GameManager::levelFailed = true;
    w.seconds(4.1);
    EXPECT_TRUE(w.active("FailPanel"));
}

// Nothing is stored under "coins" here, so the balance starts from a default of 1000, and the
// score of 200 makes it 1200. The direct call pays at once, without the wait.
TEST(LevelEndTest, FreshInstallFailureWithScore200Leaves1200) {
    LevelWorld w;
    w.load_level();
    GameManager::score = 200;
    w.gm().LevelFailed();
    EXPECT_EQ(w.prefs().get_int("coins"), 1200);
}

// Completion wins when both conditions hold. The total of 4.4 s is past the failure delay too, so
// a failure that was also requested would have shown its panel by then.
TEST(LevelEndTest, QuotaMetAndDeathInTheSameFrameCompletes) {
    LevelWorld w;
    w.prefs().set_int("coins", 0);
    w.load_level();
    GameManager::Killed = 3;
    GameManager::score = 300;
    w.player().hit_points = 0.0f;
    w.seconds(2.9);
    EXPECT_FALSE(w.active("CompletePanel"));
    w.seconds(1.5);
    EXPECT_TRUE(w.active("CompletePanel"));
    EXPECT_FALSE(w.active("FailPanel"));
    // Completion pays the score plus 30 coins for each kill, here 390.
    EXPECT_EQ(w.prefs().get_int("coins"), 300 + 3 * 30);
    EXPECT_DOUBLE_EQ(w.scale(), 1.0);
}

// Ten kills at 100 points give a score of 1000, plus 10 * 30 for the kills, so 1300 coins. The
// panel adds up differently: 1000 for kills and 100 for the one headshot make 1100.
TEST(LevelEndTest, TenRagdollKillsPay1300) {
    LevelWorld w({{10, 5, 10}});
    w.prefs().set_int("coins", 0);
    GameManager& gm = w.load_level();
    for (int i = 0; i < 10; ++i) {
        GameManager::Killed += 1;
        GameManager::score += 100;
        w.frames(1);
    }
    gm.HeaShotCount();
    w.seconds(3.1);
    EXPECT_EQ(w.prefs().get_int("coins"), 1300);
    EXPECT_EQ(w.text("HeadAward"), "100");
    EXPECT_EQ(w.text("KilledAward"), "1000");
    EXPECT_EQ(w.text("TotalAward"), "1100");
}

// Counts matching lines where the log's contains() gives only yes or no, so a message written
// twice can be told from one written once.
std::size_t lines_containing(const engine::CaptureSink& log, std::string_view text) {
    return static_cast<std::size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const auto& line) {
        return line.text.find(text) != std::string::npos;
    }));
}

TEST(LevelEndTest, CompletionEndsOnceAndStopsAsking) {
    LevelWorld w;
    w.prefs().set_int("coins", 0);
    GameManager& gm = w.load_level();
    GameManager::Killed = 3;
    w.seconds(3.1);
    EXPECT_EQ(w.prefs().get_int("coins"), 90);
    // Taken after the end has run. The kills still meet the quota in every later frame, so a
    // manager that kept asking would push this number up; a lower count is fine, as other work may
    // finish.
    const std::size_t pending = w.engine().scheduler().pending_count();
    w.seconds(5.0);
    gm.LevelComplete();  // a shelter reached after the quota
    EXPECT_EQ(w.prefs().get_int("coins"), 90);
    EXPECT_LE(w.engine().scheduler().pending_count(), pending);
    EXPECT_EQ(lines_containing(w.world().log(), "LEVEL COMPLETED"), 1u);
}

// The hit points stay at zero for the whole wait, so each frame sees a dead player again. A
// constant count between 2 s and 3 s shows that the first request is not repeated.
TEST(LevelEndTest, FailureIsAskedForOnce) {
    LevelWorld w;
    w.load_level();
    w.player().hit_points = 0.0f;
    w.seconds(2.0);
    const std::size_t pending = w.engine().scheduler().pending_count();
    w.seconds(1.0);
    EXPECT_EQ(w.engine().scheduler().pending_count(), pending);
    w.seconds(1.1);
    EXPECT_TRUE(w.active("FailPanel"));
}

/// The integer under `key` as the database file holds it now, read through its own connection.
std::optional<int> stored_on_disk(const std::string& path, const char* key) {
    sqlite3* db = nullptr;
    std::optional<int> value;
    // Read-only, so this check cannot create or alter the file. If opening, preparing or stepping
    // fails, the result stays empty and does not match the expected number.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?", -1, &select, nullptr) == SQLITE_OK) {
            // SQLITE_STATIC means that SQLite keeps the pointer without copying the text, so key
            // has to stay valid until the statement is finalized, as it does here.
            sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
            if (sqlite3_step(select) == SQLITE_ROW) value = sqlite3_column_int(select, 0);
        }
        // Comes before the close, because sqlite3_close refuses to close a connection that still
        // has open statements. If preparing failed the pointer is null, which finalize accepts.
        sqlite3_finalize(select);
    }
    // Needed after a failed open as well, since SQLite usually hands back a handle even then.
    sqlite3_close(db);
    return value;
}

struct UnlockCase {
    int level;
    std::optional<int> unlocked;
    int expected;
};

class Unlock : public testing::TestWithParam<UnlockCase> {};

TEST_P(Unlock, RaisedOnlyAtTheFrontierAndFlushed) {
    const UnlockCase c = GetParam();
    // A fourth quota makes level index 3 valid for the last case.
    LevelWorld w({{3, 5, 10, 4}});
    w.prefs().set_int("Level", c.level);
    if (c.unlocked) w.prefs().set_int("UnlockLevels", *c.unlocked);
    // Puts the starting values on disk first, so the later read of the file can tell whether
    // LevelComplete itself flushed the new one.
    w.prefs().save();
    w.load_level();
    w.gm().LevelComplete();
    EXPECT_EQ(w.prefs().get_int("UnlockLevels"), c.expected);
    // Flushed: the file already holds it while the store is still open.
    EXPECT_EQ(stored_on_disk(w.prefs().path(), "UnlockLevels"), c.expected);
}

// Finishing level 0 with 2 unlocked changes nothing, while finishing level 2 with 2 unlocked gives
// 3. A missing value counts as 0, so finishing level 0 then gives 1.
INSTANTIATE_TEST_SUITE_P(Frontier, Unlock,
                         testing::Values(UnlockCase{0, 2, 2}, UnlockCase{2, 2, 3}, UnlockCase{0, std::nullopt, 1},
                                         UnlockCase{3, 3, 4}));

// ---- buttons ----

TEST(ButtonsTest, PauseAndResumeTimeScaleAndPlayerPause) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    gm.StartGame();
    // The scale drops to 0.0001 rather than zero, and the player gets a pause state of its own, so
    // resume has to undo both.
    gm.canvasbtn("pause");
    EXPECT_DOUBLE_EQ(w.scale(), 0.0001);
    EXPECT_TRUE(w.player().paused());
    EXPECT_TRUE(w.active("PausePanel"));
    EXPECT_FALSE(w.active("HUD"));
    EXPECT_FALSE(w.active("Minimap"));
    EXPECT_TRUE(GameManager::zoomblock);
    w.frames(3);  // the pause holds: nothing else touches the scale
    EXPECT_DOUBLE_EQ(w.scale(), 0.0001);
    gm.canvasbtn("resume");
    EXPECT_DOUBLE_EQ(w.scale(), 1.0);
    EXPECT_FALSE(w.player().paused());
    EXPECT_FALSE(w.active("PausePanel"));
    EXPECT_TRUE(w.active("HUD"));
    EXPECT_TRUE(w.active("Minimap"));
}

// The overlay's alpha is the share of hit points lost, out of 100: 40 left gives 0.6 and 90 left
// gives 0.1. ApplyDamage updates it at once, and later frames keep updating it even while paused.
TEST(ButtonsTest, BloodOverlayFollowsHitPointsAndLeavesThePauseAlone) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    w.player().hit_points = 40.0f;
    gm.ApplyDamage();
    auto* blood = w.object("Blood").get_component<engine::Image>();
    auto* child = w.object("Blood/BloodChild").get_component<engine::Image>();
    EXPECT_FLOAT_EQ(blood->color.a, 0.6f);
    EXPECT_EQ(child->color, blood->color);
    gm.canvasbtn("pause");
    w.player().hit_points = 90.0f;
    w.frames(2);
    EXPECT_NEAR(blood->color.a, 0.1f, 1e-6f);
    EXPECT_NEAR(child->color.a, 0.1f, 1e-6f);
    EXPECT_DOUBLE_EQ(w.scale(), 0.0001);
}

struct LeaveCase {
    const char* btn;
    int scene;
};

class Leave : public testing::TestWithParam<LeaveCase> {};

// Pausing first makes the return to a scale of 1 visible. The change is still pending after 2.9 s,
// with the same manager in place, and has happened by 3.1 s.
TEST_P(Leave, TimeScaleOneThenSceneChangeAfterThreeSeconds) {
    const LeaveCase c = GetParam();
    LevelWorld w;
    GameManager& gm = w.load_level();
    gm.canvasbtn("pause");
    gm.canvasbtn(c.btn);
    EXPECT_DOUBLE_EQ(w.scale(), 1.0);
    EXPECT_TRUE(w.active("LoadingPanel"));
    EXPECT_FALSE(w.active("PausePanel"));
    w.seconds(2.9);
    EXPECT_EQ(w.engine().find_object_of_type<GameManager>(), &gm);
    w.seconds(0.2);
    EXPECT_EQ(w.engine().scenes().active_index(), c.scene);
    // Looked up again, because the scene that owned gm is gone. The menu has no manager, while a
    // reloaded level must have one.
    GameManager* now = w.engine().find_object_of_type<GameManager>();
    EXPECT_TRUE(c.scene == leveltest::kMenuScene ? now == nullptr : now != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Buttons, Leave,
                         testing::Values(LeaveCase{"home", 1}, LeaveCase{"replay", 2}, LeaveCase{"restart", 2},
                                         LeaveCase{"next", 2}),
                         [](const auto& info) { return std::string(info.param.btn); });

// At the frontier, "next" before completion keeps level 1 and just reloads it. Completing it
// raises the unlocked level to 2, and only then does the same button move on.
TEST(ButtonsTest, NextOnTheFrontierReplaysAndAdvancesAfterCompletion) {
    LevelWorld w;
    w.prefs().set_int("Level", 1);
    w.prefs().set_int("UnlockLevels", 1);
    GameManager& gm = w.load_level();
    gm.canvasbtn("next");
    EXPECT_EQ(w.prefs().get_int("Level"), 1);
    w.seconds(3.1);
    GameManager& replay = w.gm();
    EXPECT_FALSE(w.active("LoadingPanel"));  // a fresh scene
    EXPECT_TRUE(w.active("Level1"));
    replay.LevelComplete();
    replay.canvasbtn("next");
    EXPECT_EQ(w.prefs().get_int("Level"), 2);
    w.seconds(3.1);
    EXPECT_TRUE(w.active("Level2"));
}

// Completing the last level still raises UnlockLevels to 3, but there is no level 3 to go to, so
// "next" keeps the stored level at 2.
TEST(ButtonsTest, NextOnTheLastLevelIsHiddenAndReplays) {
    LevelWorld w;
    w.prefs().set_int("Level", 2);
    w.prefs().set_int("UnlockLevels", 2);
    GameManager& gm = w.load_level();
    EXPECT_FALSE(w.active("NextButton"));
    gm.LevelComplete();
    EXPECT_EQ(w.prefs().get_int("UnlockLevels"), 3);
    gm.canvasbtn("next");
    EXPECT_EQ(w.prefs().get_int("Level"), 2);
}

TEST(ButtonsTest, UnknownCommandChangesNothing) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    gm.StartGame();
    // Packs the scale, pause state, pending calls, unsaved flag, zoom block and each panel's
    // visibility into one string, so a single comparison catches a change in any of them.
    auto snapshot = [&] {
        std::string s = std::to_string(w.scale()) + std::to_string(w.player().paused()) +
                        std::to_string(w.engine().scheduler().pending_count()) +
                        std::to_string(w.prefs().has_unsaved()) + std::to_string(GameManager::zoomblock);
        for (const char* panel : leveltest::kPanels) s += w.active(panel) ? '1' : '0';
        return s;
    };
    const std::string before = snapshot();
    // "Pause" and "next " differ from real commands only by case or a trailing space, so names
    // have to match exactly.
    for (const char* btn : {"jump", "", "Pause", "next "}) {
        gm.canvasbtn(btn);
        EXPECT_EQ(snapshot(), before) << '"' << btn << '"';
    }
}

TEST(ButtonsTest, CloseStopsTheNextButtonAnimatorAndHidesHelp) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    ASSERT_NE(gm.anim, nullptr);
    gm.canvasbtn("close");
    EXPECT_FALSE(gm.anim->enabled());
    EXPECT_FALSE(w.active("HelpText"));
}

TEST(ZoomTest, ZoomButtonsHiddenWhileZoomedWithLogLine) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    gm.SetZoomtrue(true);
    EXPECT_FALSE(w.active("Zoom0"));
    EXPECT_FALSE(w.active("Zoom1"));
    EXPECT_TRUE(w.world().log().contains("zoomstae= True"));
    // The player controller's zoom changes reach it.
    ASSERT_TRUE(w.player().on_zoom_changed);
    // Called the way the player would call it, which shows that the manager has hooked itself up
    // to the controller.
    w.player().on_zoom_changed(false);
    EXPECT_TRUE(w.active("Zoom0"));
    EXPECT_TRUE(w.world().log().contains("zoomstae= False"));
}

// ---- scene data ----

TEST(InvariantsTest, PerLevelArraysAndEnvironmentIndexes) {
    LevelWorld w;
    GameManager& gm = w.load_level();
    const engine::TypeInfo* type = engine::type_registry().find("GameManager");
    ASSERT_NE(type, nullptr);
    // Runs each check registered for the type on the live manager and gathers the messages in
    // registration order.
    auto problems = [&] {
        std::vector<std::string> all;
        for (const auto& check : type->invariants)
            for (auto& p : check(gm)) all.push_back(p);
        return all;
    };
    EXPECT_TRUE(problems().empty());
    // Breaks two rules at once: StartInfo becomes one entry shorter than the levels, and the index
    // 5 points past the two environments.
    gm.StartInfo.pop_back();
    gm.levels[1]->get_component<LevelType>()->EnvironmentIndex = 5;
    const auto found = problems();
    // Exactly two, so neither fault may raise extra messages. The lines below rely on the
    // StartInfo check being registered before the environment one.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find("StartInfo"), std::string::npos);
    EXPECT_NE(found[1].find("EnvironmentIndex 5"), std::string::npos);
}

}  // namespace
