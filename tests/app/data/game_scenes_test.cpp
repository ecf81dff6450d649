// The game's real scenes and example scripts, end to end: the data passes the check, every
// level of the level scene sets itself up, and each script under scripts/ passes through
// the real binary.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <sys/wait.h>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "dinosaurs/dinosaur_types.h"
#include "level/GameManager.h"
#include "level/LevelType.h"
#include "level/PlayerShelter.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"
#include "platform/kit/npc_registry.h"
#include "platform/kit/player_controller.h"
#include "platform/sdk.h"
#include "platform/touch_controls.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = DINOHUNT_SOURCE_DIR;
const std::string kDataDir = kSourceDir + "/data";
constexpr int kLevelScene = 2;

struct RunResult {
    int status = -1;
    std::string output;
};

/// Runs the game binary with `arguments`; standard error joins the output.
/// `before` goes ahead of the binary on the shell's line (a folder change, environment).
RunResult run_game(const std::string& arguments, const std::string& before = "") {
    const std::string command = before + "'" + DINOHUNT_BINARY + "' " + arguments + " 2>&1";
    RunResult result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) result.output += buffer.data();
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

std::vector<std::string> example_scripts() {
    std::vector<std::string> scripts;
    const fs::path folder = fs::path(kSourceDir) / "scripts";
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".txt") scripts.push_back(entry.path().filename().string());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

TEST(GameScenes, TheRealDataPassesTheCheck) {
    const RunResult r = run_game("--check-data --data '" + kDataDir + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("0 data problems"), std::string::npos) << r.output;
}

/// The level scene built in-process, once per level.
class LevelSceneTest : public ::testing::Test {
protected:
    LevelSceneTest() {
        app::register_all_types();
        // Safe to call again once register_all_types holds it.
        register_dinosaur_types();
        problems = data.install(e);
    }

    GameManager& load_level(int level) {
        e.prefs().set_int("Level", level);
        EXPECT_TRUE(e.scenes().load(kLevelScene)) << e.scenes().last_error();
        auto* manager = e.find_object_of_type<GameManager>(true);
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
    app::GameData data{kDataDir};
    std::vector<app::DataProblem> problems;
};

// The level scene loaded again within one frame (a test, or a load that completes while the
// old scene's objects are still asked about): the dinosaurs hunt the new player, never the
// one that went with the old scene.
TEST_F(LevelSceneTest, ASceneLoadedAgainInTheSameFrameHuntsTheNewPlayer) {
    load_level(2);
    auto& registry = e.service<kit::NpcRegistry>();
    ASSERT_NE(registry.player(), nullptr);
    GameManager& again = load_level(2);
    const engine::GameObject* player = e.find_with_tag("Player");
    ASSERT_NE(player, nullptr);
    again.StartGame();
    EXPECT_EQ(registry.player(), &player->transform());
}

TEST_F(LevelSceneTest, HoldsTheLevelsTheGameAsksFor) {
    ASSERT_TRUE(problems.empty()) << problems.front().text();
    const GameManager& g = load_level(0);
    ASSERT_GE(g.levels.size(), 10u);
    EXPECT_EQ(*std::min_element(g.Enemies_Levels.begin(), g.Enemies_Levels.end()), 1);
    EXPECT_GE(*std::max_element(g.Enemies_Levels.begin(), g.Enemies_Levels.end()), 10);
    EXPECT_TRUE(std::is_sorted(g.Enemies_Levels.begin(), g.Enemies_Levels.end())) << "quotas grow level by level";
    EXPECT_GE(g.enviorments.size(), 3u);

    int move_levels = 0, hunt_levels = 0, escape_levels = 0;
    std::set<int> environments_used;
    for (std::size_t i = 0; i < g.levels.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        const auto* type = g.levels[i]->get_component<LevelType>();
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->Toturial, i == 0);
        ASSERT_NE(type->StartCamera, nullptr);
        EXPECT_NE(type->StartCamera->get_component<engine::Camera>(), nullptr);
        EXPECT_FALSE(g.StartInfo[i].empty());
        environments_used.insert(type->EnvironmentIndex);
        move_levels += type->IsMoveLevel;
        if (type->IsStartHunt) {
            ++hunt_levels;
            EXPECT_FALSE(type->DinosForHunt.empty()) << "a hunt level names the dinosaurs that hunt";
        }
        if (type->IsEscape) {
            ++escape_levels;
            const auto* shelter = g.levels[i]->get_component_in_children<PlayerShelter>(true);
            ASSERT_NE(shelter, nullptr) << "an escape level has a shelter";
            ASSERT_NE(shelter->EndCam, nullptr);
            EXPECT_EQ(shelter->EndCam->tag(), "EndCam");
            EXPECT_NE(shelter->CameraEndPosition, nullptr);
        }
    }
    EXPECT_GE(move_levels, 2);
    EXPECT_GE(hunt_levels, 2);
    EXPECT_GE(escape_levels, 1);
    EXPECT_EQ(environments_used.size(), g.enviorments.size()) << "every environment is played somewhere";
}

TEST_F(LevelSceneTest, EveryLevelSetsUpOnlyItselfAndItsEnvironment) {
    ASSERT_TRUE(problems.empty()) << problems.front().text();
    const std::size_t count = load_level(0).levels.size();
    for (int level = 0; level < static_cast<int>(count); ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const GameManager& g = load_level(level);
        world.frames(2);
        const auto* type = g.levels[level]->get_component<LevelType>();
        for (std::size_t i = 0; i < g.levels.size(); ++i)
            EXPECT_EQ(g.levels[i]->active_self(), static_cast<int>(i) == level) << g.levels[i]->path();
        for (std::size_t j = 0; j < g.enviorments.size(); ++j)
            EXPECT_EQ(g.enviorments[j]->active_self(), static_cast<int>(j) == type->EnvironmentIndex);
        EXPECT_EQ(e.service<engine::Graphics>().skybox(), g.Skyboxes[type->EnvironmentIndex]);
        EXPECT_EQ(e.service<engine::TouchControls>().joystick_visible(), type->IsMoveLevel);
        EXPECT_EQ(g.Enemies, g.Enemies_Levels[level]);
        // The player starts where the level says, standing on the ground rather than falling.
        const engine::vec3 start = g.PlayerPositions[level]->transform().position();
        const engine::vec3 at = g.MainPlayer->transform().position();
        EXPECT_LT(glm::distance(engine::vec2(at.x, at.z), engine::vec2(start.x, start.z)), 0.5f);
        EXPECT_LT(std::abs(at.y - start.y), 1.5f);
        EXPECT_TRUE(g.InfoPanel->active_in_hierarchy());
        EXPECT_TRUE(type->StartCamera->active_in_hierarchy());
    }
}

// The start-up splash ad greets a player opening the game; a scene started by name by a
// developer comes up as it is.
TEST(GameScenes, TheSplashAdShowsAtStartUpButNotBeforeASceneStartedByName) {
    const struct {
        const char* arguments;
        bool splash;
    } cases[] = {{"", true}, {"--scene showroom", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const RunResult r =
            run_game("--headless --frames 120 --trace - --data '" + kDataDir + "' " + std::string(c.arguments));
        ASSERT_EQ(r.status, 0) << r.output;
        const bool shown = r.output.find("\"call\":\"show\",\"id\":\"dinohunt-interstitial/") != std::string::npos;
        EXPECT_EQ(shown, c.splash) << r.output.substr(0, 2000);
    }
}

// A loaded scene is drawn once before its objects start; a slow first frame, after a
// loading screen or an ad, then showed the death view at full opacity over the mission.
TEST_F(LevelSceneTest, TheDeathViewIsHiddenFromTheFirstFrameOfALevel) {
    ASSERT_TRUE(problems.empty()) << problems.front().text();
    load_level(3);
    const engine::GameObject* view = e.find("UI/DeathView");
    ASSERT_NE(view, nullptr);
    int widgets = 0;
    for (const engine::Image* image : view->get_components_in_children<engine::Image>(true)) {
        ++widgets;
        EXPECT_EQ(image->color.a, 0.0f) << image->game_object().path();
    }
    for (const engine::Text* text : view->get_components_in_children<engine::Text>(true)) {
        ++widgets;
        EXPECT_EQ(text->color.a, 0.0f) << text->game_object().path();
    }
    EXPECT_GE(widgets, 3);
    // Dead, the view comes up to the data's own opacity.
    e.find("Player")->get_component<kit::PlayerController>()->apply_damage(1000.0f);
    world.seconds(1.5);
    EXPECT_FLOAT_EQ(e.find("UI/DeathView/Line")->get_component<engine::Text>()->color.a, 1.0f);
}

bool overlap(const engine::UiRect& a, const engine::UiRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The snow valley's fog caption is drawn over the hunt: it must leave every HUD readout and
// button in sight, at the reference size and at larger and narrower windows.
TEST_F(LevelSceneTest, TheFogCaptionCoversNoHudElement) {
    ASSERT_TRUE(problems.empty()) << problems.front().text();
    ASSERT_TRUE(e.scenes().load(0)) << "the ad manager comes with the first scene";
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        e.service<engine::Graphics>().set_screen_size(width, height);
        load_level(6).StartGame();
        world.seconds(1.0);  // the banner's load
        std::optional<engine::UiRect> caption;
        for (const auto& d : e.service<engine::Gui>().draws())
            if (d.text == "Dynamic Volumetric Fog Demo") caption = d.rect;
        ASSERT_TRUE(caption) << "the snow valley shows the fog caption";
        int checked = 0;
        for (const engine::UiElement& el : e.service<engine::UiLayout>().elements()) {
            if (!el.rect || !el.object->path().starts_with("UI/HUD/")) continue;
            const engine::GameObject& o = *el.object;
            if (o.path().starts_with("UI/HUD/bloodSplatter")) continue;  // the blood overlay fills the screen
            ++checked;
            EXPECT_FALSE(overlap(*caption, *el.rect)) << o.path();
        }
        EXPECT_GT(checked, 5);
        // Nor the banner-type ads, which stretch with the window.
        const engine::vec2 stretch{width / 1280.0f, height / 720.0f};
        int ads = 0;
        for (const sdk::ViewOnScreen& view : e.service<sdk::AdNetworks>().views_on_screen()) {
            ++ads;
            const engine::UiRect on_screen{view.rect.x * stretch.x, view.rect.y * stretch.y, view.rect.width * stretch.x,
                                           view.rect.height * stretch.y};
            EXPECT_FALSE(overlap(*caption, on_screen)) << view.id;
        }
        EXPECT_GE(ads, 1) << "the level shows its banner";
    }
}

class ExampleScript : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleScript, PassesThroughTheRealBinary) {
    test::TempDir dir;
    const std::string script = kSourceDir + "/scripts/" + GetParam();
    // A script that takes pictures saves them in a folder of its own, drawn through the
    // software GL driver, whose allocations the leak checker cannot trace back.
    std::ifstream text(script);
    const bool pictures =
        std::string(std::istreambuf_iterator<char>(text), {}).find("\nscreenshot ") != std::string::npos;
    const std::string before = pictures ? "cd '" + dir.path().string() + "' && ASAN_OPTIONS=detect_leaks=0 " : "";
    const RunResult r = run_game("--headless --script '" + script + "' --prefs '" + dir.file("prefs.db") +
                                 "' --data '" + kDataDir + "'", before);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("script passed"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ExampleScript, ::testing::ValuesIn(example_scripts()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
