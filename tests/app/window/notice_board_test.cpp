// What the window tells the player: errors for a while, the damaged-save notice until seen.
#include <gtest/gtest.h>

#include <fstream>

#include "app/window/notice_board.h"
#include "platform/engine.h"
#include "support/test_world.h"

namespace {

using engine::LogLevel;

// The board has no clock of its own here; time comes in through tick. Errors written before
// tick(10.0) count from 10.0, so they still show 0.1 s short of kShowSeconds and are gone exactly
// at it.
TEST(NoticeBoard, ErrorsShowForAWhileOnceEachAndWarningsNot) {
    app::NoticeBoard board;
    board.write({LogLevel::Warning, "KIT: something minor"});
    board.write({LogLevel::Info, "level number1"});
    board.write({LogLevel::Error, "UI: UI/HUD/X Button.on_click[0]: the target object is missing; skipped"});
    board.write({LogLevel::Error, "UI: UI/HUD/X Button.on_click[0]: the target object is missing; skipped"});
    board.tick(10.0);
    ASSERT_EQ(board.shown().size(), 1u);
    EXPECT_EQ(board.shown()[0], "UI: UI/HUD/X Button.on_click[0]: the target object is missing; skipped  (x2)");
    board.tick(10.0 + app::NoticeBoard::kShowSeconds - 0.1);
    EXPECT_EQ(board.shown().size(), 1u);
    board.tick(10.0 + app::NoticeBoard::kShowSeconds);
    EXPECT_TRUE(board.shown().empty());

    // Five different texts, so none merge into a count as the repeated line above did. The list is
    // cut to kMaxShown from its old end, which leaves fault 4 last.
    for (int i = 0; i < 5; ++i) board.write({LogLevel::Error, "SCENE: fault " + std::to_string(i)});
    board.tick(20.0);
    ASSERT_EQ(board.shown().size(), app::NoticeBoard::kMaxShown);
    EXPECT_EQ(board.shown().back(), "SCENE: fault 4") << "the newest stay";
}

TEST(NoticeBoard, ADamagedSaveSaysWhereItWentUntilThePlayerHasSeenIt) {
    // The store's own line, as it logs it when it finds a damaged file at start.
    test::TempDir dir;
    const std::string path = dir.file("prefs.db");
    { std::ofstream(path) << "this is no database, only some text that fills the header...................."; }
    // The damaged file must be on disk before this, since building the engine already opens the
    // prefs and settles the result checked next.
    engine::Engine world(engine::EngineConfig{.prefs_path = path});
    ASSERT_EQ(world.prefs_open_result(), engine::OpenResult::Recovered);
    auto board = std::make_shared<app::NoticeBoard>();
    world.log().add_sink(board);  // the early lines are replayed to it

    // No tick has run yet: the replayed line alone raises the notice.
    ASSERT_TRUE(board->has_save_notice());
    const std::string notice = board->shown().at(0);
    EXPECT_NE(notice.find("Your saved game was damaged"), std::string::npos) << notice;
    EXPECT_NE(notice.find(dir.path().string()), std::string::npos) << "where it went: " << notice;
    board->tick(100.0);
    EXPECT_TRUE(board->has_save_notice()) << "no time limit on it";
    board->dismiss();
    EXPECT_FALSE(board->has_save_notice());
    // An ordinary line with the PREFS prefix yields no notice, so the prefix alone does not decide
    // it.
    EXPECT_EQ(app::NoticeBoard::save_notice_for("PREFS: saved 3 keys"), std::nullopt);
    world.log().remove_sink(board.get());
}

}  // namespace
