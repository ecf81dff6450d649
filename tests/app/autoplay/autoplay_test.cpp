/*
 * Runs the built game binary through the shell and judges it by exit status, printed lines and the
 * files it leaves; the last two tests call the replay file and shop choice code in-process
 * instead. The fixture records one autoplay for its whole suite, and its tests compare later runs
 * with that result, trace and replay. Tests that need other data copy the data folder, edit the
 * level scene as JSON and point the binary at the copy. Runs that share a folder overwrite each
 * other's output files, so they must go one after another.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/autoplay/replay_file.h"
#include "app/autoplay/shop_choice.h"
#include "support/test_world.h"

namespace {

using Json = nlohmann::json;

const std::string kData = std::string(DINOHUNT_SOURCE_DIR) + "/data";

// The status is the shell's exit code, or -1 when the shell itself did not exit normally. A game
// killed by a signal usually shows as 128 plus the signal number, so neither is mistaken for the
// 0, 1 or 2 the tests expect.
struct Exit {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error. Binary mode matters for
// replays, which are cut and extended byte by byte below.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The real binary, headless, on the game's own data unless `args` names other (a later
/// --data wins), from whatever folder the tests run in.
Exit dinohunt(const test::TempDir& dir, const std::string& args) {
    // Single quotes let paths with spaces through the shell, so no path may hold a single quote
    // itself.
    const std::string cmd = std::string(DINOHUNT_BINARY) + " --headless --data '" + kData + "' " + args + " >'" +
                            dir.file("out") + "' 2>'" + dir.file("err") + "'";
    // The call blocks until the run is over, so both output files are complete when they are read.
    const int raw = std::system(cmd.c_str());
    Exit e;
    // What comes back is a wait status, not the exit code: an exit with 2 typically arrives as 512
    // and has to be unpacked.
    e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    e.out = read(dir.file("out"));
    e.err = read(dir.file("err"));
    return e;
}

/// The run's own lines without the wall-clock seconds, which differ from run to run.
std::string without_wall_time(const std::string& out) {
    // For "2 kills, 3.1 s wall" the scan stops at the unit, walks back over "3.1", finds ", "
    // before it and keeps "2 kills".
    constexpr std::string_view kUnit = " s wall";
    std::string kept;
    std::size_t from = 0;
    for (std::size_t wall; (wall = out.find(kUnit, from)) != std::string::npos; from = wall + kUnit.size()) {
        std::size_t start = wall;
        while (start > from && (std::isdigit(static_cast<unsigned char>(out[start - 1])) || out[start - 1] == '.')) --start;
        // The check against from + 2 comes before the subtraction: without it start - 2 could fall
        // behind the text already handled, and the length below would wrap round.
        const bool seconds = start < wall && start >= from + 2 && out.compare(start - 2, 2, ", ") == 0;
        // Where no number follows a comma and a space, the text is kept through the unit, so
        // anything that merely resembles a time still counts in the comparison.
        kept.append(out, from, (seconds ? start - 2 : wall + kUnit.size()) - from);
    }
    kept.append(out, from);
    return kept;
}

/// Whether `text` holds `prefix` followed by at least one digit.
bool has_number_after(const std::string& text, const std::string& prefix) {
    // Only the first occurrence counts, and the size check keeps the index in range when the text
    // ends with the prefix.
    const std::size_t at = text.find(prefix);
    return at != std::string::npos && at + prefix.size() < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[at + prefix.size()]));
}

/// A copy of the game's data with the level scene changed by `change`.
std::string changed_data(const test::TempDir& dir, const std::string& name, void (*change)(Json& level)) {
    // The name must be new within the folder, because the copy throws when a file is already
    // there.
    const std::filesystem::path root = dir.path() / name;
    std::filesystem::copy(kData, root, std::filesystem::copy_options::recursive);
    Json level = Json::parse(read((root / "scenes/level.json").string()));
    change(level);
    // The temporary stream closes at the end of this statement, so the scene is fully written
    // before a run reads it.
    std::ofstream(root / "scenes/level.json") << level.dump(1);
    return root.string();
}

// Returns a reference into the caller's document, so edits through it change the scene itself. The
// first child of that name wins; a missing one throws, which fails the test rather than letting it
// run on unchanged data.
Json& child(Json& object, const std::string& name) {
    for (Json& c : object["children"])
        if (c.value("name", "") == name) return c;
    throw std::runtime_error("no child " + name);
}

// Levels count from 0, as in --levels, so 1 means the second level.
Json& level_dinos(Json& scene, int level) {
    for (Json& root : scene["objects"])
        if (root["name"] == "Level") return child(child(child(root, "Levels"), "Level" + std::to_string(level)), "Dinos");
    throw std::runtime_error("no Level root");
}

}  // namespace

// One recorded autoplay of the second level serves the determinism and replay checks: the
// bot pauses in the hunt, and the last kill plays the kill camera.
class RecordedAutoplay : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. Nothing is asserted here; the first test
    // checks the status and prints the output if the recording failed.
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        first_ = new Exit(dinohunt(*dir_, "--autoplay --levels 1-1 --seed 7 --autoplay-pause 2 --record '" +
                                              dir_->file("run.replay") + "' --trace '" + dir_->file("trace") + "'"));
    }
    static void TearDownTestSuite() {
        delete first_;
        delete dir_;
    }
    // Tests may add files to this folder but must leave run.replay and trace as recorded. Later
    // runs overwrite the out and err files, which does no harm because first_ holds their text.
    static test::TempDir* dir_;
    static Exit* first_;
};
test::TempDir* RecordedAutoplay::dir_ = nullptr;
Exit* RecordedAutoplay::first_ = nullptr;

TEST_F(RecordedAutoplay, WinsTheLevelThroughTheMenuPausingAndWithTheKillCamera) {
    ASSERT_EQ(first_->status, 0) << first_->out << first_->err;
    EXPECT_NE(first_->out.find("dinohunt: level 1: won, 2 kills"), std::string::npos) << first_->out;
    EXPECT_NE(first_->out.find("dinohunt: autoplay won 1 of 1 levels (1-1)"), std::string::npos) << first_->out;
    std::set<int> scenes;
    bool paused = false, kill_camera = false;
    std::istringstream trace(read(dir_->file("trace")));
    for (std::string line; std::getline(trace, line);) {
        const Json j = Json::parse(line);
        if (j["kind"] == "scene") scenes.insert(j["build_index"].get<int>());
        // Only log lines are asked for their text, since reading an absent key from a const Json
        // is not allowed.
        if (j["kind"] != "log") continue;
        const std::string text = j["text"];
        if (text.find("Logging an Event: GamePausePanel") != std::string::npos) paused = true;
        // The kill camera's follow camera slows time down.
        if (text.find("TimeScale Called") != std::string::npos) kill_camera = true;
    }
    // Scene 2 holds the levels; 0 and 1 show that the run came through the scenes before it. The
    // order of the loads is not checked.
    EXPECT_EQ(scenes, (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(kill_camera);
}

// This run neither records nor traces, so the comparison also requires that those two options
// change nothing on standard output.
TEST_F(RecordedAutoplay, OneSeedPlaysTheSameRunTwice) {
    const Exit again = dinohunt(*dir_, "--autoplay --levels 1-1 --seed 7 --autoplay-pause 2");
    EXPECT_EQ(again.status, first_->status);
    EXPECT_EQ(without_wall_time(again.out), without_wall_time(first_->out));
}

// No seed or level is passed: the replay has to bring along what the run needs.
TEST_F(RecordedAutoplay, TheReplayEndsInTheRecordedState) {
    const Exit replay = dinohunt(*dir_, "--replay '" + dir_->file("run.replay") + "'");
    EXPECT_EQ(replay.status, 0) << replay.out << replay.err;
    EXPECT_NE(replay.out.find("ends as recorded: same store, same kills and scene loads"), std::string::npos) << replay.out;
    // The same level line as the run printed.
    const std::string line = first_->out.substr(0, first_->out.find('\n'));
    EXPECT_NE(replay.out.find(line), std::string::npos) << line << "\n" << replay.out;
}

TEST_F(RecordedAutoplay, AReplayOnOtherDataSaysWhereItDiverges) {
    // A raptor of the level stands a metre aside: the run plays differently from there on.
    const std::string data = changed_data(*dir_, "moved", [](Json& scene) {
        Json& dino = level_dinos(scene, 1)["children"][0];
        dino["position"][0] = dino["position"][0].get<double>() + 1.0;
    });
    const Exit replay = dinohunt(*dir_, "--data '" + data + "' --replay '" + dir_->file("run.replay") + "'");
    // Status 1 means the replay ran but ended differently; a file that cannot be replayed at all
    // gives 2, as the next test shows.
    EXPECT_EQ(replay.status, 1) << replay.out << replay.err;
    EXPECT_NE(replay.err.find("recorded with other data"), std::string::npos) << replay.err;
    EXPECT_TRUE(has_number_after(replay.out, "the replay diverges at frame ")) << replay.out;
}

// Three bad files are made here and the fourth name is never written. Each must give its own
// message, so that a damaged replay can be told from a wrong file or a wrong path.
TEST_F(RecordedAutoplay, ACutOrForeignReplayIsRefused) {
    const std::string whole = read(dir_->file("run.replay"));
    std::ofstream(dir_->file("cut.replay"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(dir_->file("foreign.replay"), std::ios::binary) << read(kData + "/scenes/loading.json");
    std::ofstream(dir_->file("tail.replay"), std::ios::binary) << whole << "x";
    struct Case {
        const char* file;
        const char* says;
    };
    for (const Case& c : {Case{"cut.replay", "is damaged: cut short"}, Case{"foreign.replay", "is not a dinohunt replay"},
                          Case{"tail.replay", "bytes after the end mark"}, Case{"missing.replay", "cannot read the replay"}}) {
        SCOPED_TRACE(c.file);
        const Exit e = dinohunt(*dir_, std::string("--replay '") + dir_->file(c.file) + "'");
        EXPECT_EQ(e.status, 2);
        EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
    }
}

TEST(Autoplay, FailsHonestlyOnALevelThatCannotBeWon) {
    const test::TempDir dir;
    // The pack of the third level cannot be killed, and its first bite kills the player.
    const std::string data = changed_data(dir, "unkillable", [](Json& scene) {
        // The whole component list is replaced, so nothing else the raptor's entry listed there
        // remains.
        for (Json& raptor : level_dinos(scene, 2)["children"])
            raptor["components"] = Json::array({{{"type", "DinoDamage"}, {"fields", {{"hit_points", 1e9}}}}});
        for (Json& root : scene["objects"])
            if (root["name"] == "Player")
                for (Json& component : root["components"])
                    if (component["type"] == "PlayerController") component["fields"]["hit_points"] = 1;
    });
    const Exit e = dinohunt(dir, "--data '" + data + "' --autoplay --levels 2-2");
    EXPECT_EQ(e.status, 1) << e.out << e.err;
    EXPECT_NE(e.out.find("dinohunt: level 2: failed, 0 kills"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find(": won"), std::string::npos) << e.out;
    // One level took three hunts: the autoplay tries a lost level again before it gives up.
    EXPECT_NE(e.out.find("dinohunt: autoplay won 0 of 1 levels (2-2) in 3 hunts"), std::string::npos) << e.out;
}

TEST(ReplayFile, KeepsEveryFieldOfEveryFrame) {
    const test::TempDir dir;
    app::Replay r;
    // Sixteen different hex digits, so a value cut to 32 bits or stored in the wrong byte order
    // would not compare equal.
    r.data_fingerprint = 0x1234567890abcdefull;
    r.seed = 99;
    r.first_level = 3;
    r.last_level = 5;
    r.ads_fill = 0.25;
    // One integer, one float and one string, so each must come back with its type as well as its
    // value.
    r.store = {{"coins", 1500}, {"Volume", 0.5f}, {"name", std::string("hunter")}};
    app::FrameInput moving;
    moving.dt = 0.021;
    moving.hold(kit::InputFlag::Zoom);
    moving.press(kit::InputFlag::Fire);
    moving.move = {0.0f, 1.0f};
    moving.look = {-3.5f, 0.25f};
    moving.weapon_slot = 4;
    moving.back = true;
    moving.pointer = {{0.5f, 0.25f}, true};
    app::FrameInput still = moving;  // held flags, move and pointer carry over; the rest does not
    still.dt = app::FrameInput::kDefaultFrameTime;
    still.pressed = 0;
    still.look = {};
    still.weapon_slot = 0;
    still.back = false;
    // From default to moving, still and default again, the fields change in both directions, so a
    // value wrongly carried over from the frame before would show.
    r.frames = {app::FrameInput{}, moving, still, app::FrameInput{}};
    r.checks = {{60, 42}, {120, 43}};
    r.end_store_digest = 7;
    r.end_events_digest = 8;
    std::string error;
    ASSERT_TRUE(app::write_replay(dir.file("r"), r, error)) << error;
    const auto back = app::read_replay(dir.file("r"), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->data_fingerprint, r.data_fingerprint);
    EXPECT_EQ(back->seed, 99u);
    EXPECT_EQ(back->first_level, 3);
    EXPECT_EQ(back->last_level, 5);
    EXPECT_EQ(back->ads_fill, 0.25);
    EXPECT_EQ(back->store, r.store);
    EXPECT_EQ(back->frames, r.frames);
    // The size is asserted first because the next line indexes the second check.
    ASSERT_EQ(back->checks.size(), 2u);
    EXPECT_EQ(back->checks[1].checksum, 43u);
    EXPECT_EQ(back->end_events_digest, 8u);
}

TEST(ShopChoice, BuysTheFirstGunTheCoinsCoverAndBrowsesToIt) {
    using app::ShopCard;
    const std::vector<ShopCard> cards = {
        {.index = 0, .shown = true, .owned = false, .for_sale = false, .price = 800},
        {.index = 1, .shown = false, .owned = true, .for_sale = false, .price = 0},
        {.index = 2, .shown = false, .owned = false, .for_sale = true, .price = 1500},
        {.index = 3, .shown = false, .owned = false, .for_sale = true, .price = 1800},
    };
    EXPECT_EQ(app::gun_to_buy(cards, 1000), std::nullopt);  // the start gun is never for sale
    // Coins equal to the price are enough.
    EXPECT_EQ(app::gun_to_buy(cards, 1500), 2);
    // Both guns for sale are affordable here; the first in card order wins, not the dearest.
    EXPECT_EQ(app::gun_to_buy(cards, 99999), 2);
    // The way to a card depends on the one shown: 0 lies before 2, so Next. Below, 3 lies after
    // it, so Previous, and once 2 itself is shown the step is its Buy button.
    EXPECT_EQ(app::shop_step_towards(cards, 2), "UI/GunsSelectionPanel/Next");
    std::vector<ShopCard> at_three = cards;
    at_three[0].shown = false;
    at_three[3].shown = true;
    EXPECT_EQ(app::shop_step_towards(at_three, 2), "UI/GunsSelectionPanel/Previous");
    at_three[3].shown = false;
    at_three[2].shown = true;
    EXPECT_EQ(app::shop_step_towards(at_three, 2), "UI/GunsSelectionPanel/Cards/Card2/Buy");
}
