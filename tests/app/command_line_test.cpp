// The command line: every option the game takes is explained in --help on a line of its
// own, and --help lists nothing the game refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/boot.h"
#include "app/command_line.h"
#include "support/test_world.h"

namespace {

// Takes words such as N, FILE or A-B. One lower-case letter makes a word part of the explanation,
// so an explanation must not open with a word all in capitals. The empty check is needed because
// all_of holds for an empty word.
bool is_value_name(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
}

/// The options --help names at the start of its lines ("  --frames N   what it does"), with
/// the value each one takes; only lines that go on to explain the option count.
std::vector<std::pair<std::string, std::string>> options_in_help() {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(app::usage_text());
    for (std::string line; std::getline(lines, line);) {
        // With position 0, rfind matches only at the start of the line, so indented continuation
        // lines and headings are passed over.
        if (line.rfind("  --", 0) != 0) continue;
        std::istringstream words(line);
        std::string name, word, value;
        words >> name;
        // A name read as "--name," has a short form after it: the comma is dropped and the next
        // word skipped, or the short form would be taken for the explanation.
        const bool has_alias = !name.empty() && name.back() == ',';
        if (has_alias) {
            name.pop_back();
            words >> word;  // the short form
        }
        // The next word is either the value or already the explanation. It is kept in rest in the
        // second case, so that a one-word explanation still counts.
        std::string rest;
        if (words >> word && is_value_name(word)) value = word;
        else rest = word;
        std::string more;
        std::getline(words, more);
        if (rest.empty() && more.find_first_not_of(' ') == std::string::npos) continue;  // no explanation
        out.emplace_back(name, value);
    }
    return out;
}

TEST(CommandLine, HelpExplainsEveryOptionItTakesAndNoOther) {
    const auto listed = options_in_help();
    // The set folds an option listed on several lines into one name, while the loop below still
    // tries every listed form.
    std::set<std::string> names;
    for (const auto& [name, value] : listed) names.insert(name);
    // A new option must be added here as well as to the help text. The comparison is exact, so an
    // option missing on either side fails.
    const std::set<std::string> taken{"--headless", "--autoplay", "--frames", "--script", "--prefs", "--data", "--seed",
                                      "--trace", "--screenshot", "--check-data", "--touch", "--ads-fill",
                                      "--ads-latency", "--remote-config", "--analytics", "--scene", "--help", "--levels",
                                      "--autoplay-pause", "--record", "--replay"};
    EXPECT_EQ(names, taken);
    // Each listed option parses with a value of the kind its line names.
    const std::map<std::string, std::string> samples{{"N", "3"}, {"FILE", "x"}, {"PATH", "x"}, {"DIR", "x"},
                                                     {"P", "0.5"}, {"S", "1"}, {"A-B", "2-4"},
                                                     {"URL", "http://127.0.0.1:1/x"}, {"NAME", "showroom"}};
    for (const auto& [name, value] : listed) {
        SCOPED_TRACE(name);
        std::vector<std::string> args{name};
        // A value name without a sample makes at() throw, so a new kind of value in the help needs
        // a sample above.
        if (!value.empty()) args.push_back(samples.at(value));
        // These shape the autoplay and go with it.
        if (name == "--levels" || name == "--autoplay-pause") args.insert(args.begin(), "--autoplay");
        std::string error;
        EXPECT_TRUE(app::parse_command_line(args, error)) << error;
    }
    std::string error;
    // The refusal must name the option, so that the player can see which word was wrong.
    EXPECT_FALSE(app::parse_command_line({"--fullscreen"}, error));
    EXPECT_NE(error.find("--fullscreen"), std::string::npos);
}

TEST(CommandLine, AutoplayAndReplayOptionsAreCheckedTogether) {
    struct Case {
        std::vector<std::string> args;
        const char* error;  // empty: accepted
    };
    // The level cases cover a range the wrong way round, an end past 9 and a single number. The
    // others pair options that exclude or need each other.
    const Case cases[] = {
        {{"--autoplay", "--levels", "3-7", "--record", "r"}, ""},
        {{"--autoplay", "--levels", "7-3"}, "--levels takes two levels from 0 to 9"},
        {{"--autoplay", "--levels", "0-10"}, "--levels takes two levels from 0 to 9"},
        {{"--autoplay", "--levels", "4"}, "--levels takes two levels from 0 to 9"},
        {{"--levels", "0-9"}, "go with --autoplay"},
        {{"--replay", "r", "--autoplay"}, "--replay plays a recorded run"},
        {{"--replay", "r", "--record", "s"}, "--replay plays a recorded run"},
        {{"--script", "s", "--record", "r"}, "--record records the autoplay or the demo"},
        {{"--autoplay", "--autoplay-pause", "-1"}, "--autoplay-pause takes 0 or more seconds"},
    };
    for (const Case& c : cases) {
        // Each case needs at least two arguments, because the trace reads the first two.
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::string error;
        const auto o = app::parse_command_line(c.args, error);
        // Options come back exactly when no error is expected. The search below finds an empty
        // text in any string, so for accepted cases this line is the one that decides.
        EXPECT_EQ(o.has_value(), std::string(c.error).empty()) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    const auto o = app::parse_command_line({"--autoplay", "--levels", "3-7"}, error);
    ASSERT_TRUE(o) << error;
    // Both ends are kept as given, with the last level included: 3-7 stays 3 and 7.
    EXPECT_EQ(o->levels, (std::pair{3, 7}));
}

TEST(CommandLine, TouchAndAutoplayAreTaken) {
    std::string error;
    const auto o = app::parse_command_line({"--touch", "--autoplay"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->touch);
    EXPECT_TRUE(o->autoplay);
}

// Without --prefs a headless run must not touch the player's own store: it gets a temporary one,
// which goes when the run does.
TEST(Boot, AHeadlessRunWithoutPrefsPlaysOnAStoreOfItsOwn) {
    test::TempDir data;
    std::filesystem::create_directories(data.path() / "scenes");
    std::ofstream(data.path() / "scenes" / "first.json") << R"({"name": "first", "build_index": 0, "objects": []})";
    app::Options options;
    options.headless = true;
    options.data_dir = data.path().string();
    std::string store;
    {
        // The inner block ends the game's life before the check that its store is gone. The path
        // is copied out first, since the store object goes with the game.
        std::optional<app::Boot> game = app::boot(options, app::FrontEnd::Headless);
        ASSERT_TRUE(game);
        ASSERT_TRUE(game->temporary_store);
        store = game->temporary_store->path();
        EXPECT_NE(store, engine::Prefs::default_path());
        game->engine->prefs().set_int("coins", 5);
        // Saving puts the file on disk. Without the check that it exists, its absence afterwards
        // would prove nothing.
        game->engine->prefs().save();
        EXPECT_TRUE(std::filesystem::exists(store));
    }
    // The parent folder is checked, not just the file, so no empty folder may stay behind either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(store).parent_path())) << "removed with the run";

    // The same options with a named store: no temporary one is made, so nothing of the player's is
    // removed at the end.
    options.prefs_path = (data.path() / "mine.db").string();
    std::optional<app::Boot> game = app::boot(options, app::FrontEnd::Headless);
    ASSERT_TRUE(game);
    EXPECT_FALSE(game->temporary_store) << "--prefs names the store";
}

// The named scene has build index 3 while another holds 0, so a boot that ignored the name and
// took the first scene would be noticed.
TEST(Boot, ASceneByNameStartsThereAndAnUnknownNameIsRefused) {
    test::TempDir data;
    std::filesystem::create_directories(data.path() / "scenes");
    std::ofstream(data.path() / "scenes" / "first.json") << R"({"name": "first", "build_index": 0, "objects": []})";
    std::ofstream(data.path() / "scenes" / "show.json") << R"({"name": "show", "build_index": 3, "objects": []})";
    app::Options options;
    options.headless = true;
    options.data_dir = data.path().string();
    options.scene = "show";
    {
        std::optional<app::Boot> game = app::boot(options, app::FrontEnd::Headless);
        ASSERT_TRUE(game);
        EXPECT_EQ(game->engine->scenes().active_name(), "show");
    }
    options.scene = "garage";
    std::string why;
    // An unknown name yields no game at all rather than falling back to the first scene, and the
    // reason comes back through the last argument.
    EXPECT_FALSE(app::boot(options, app::FrontEnd::Headless, &why));
    EXPECT_NE(why.find("no scene is named \"garage\""), std::string::npos) << why;
}

}  // namespace
