/*
 * Builds a small level scene in code and wraps it in a test world. LevelWorld registers two
 * scenes, and its level scene's builder calls build_level_scene with the stored config, so every
 * load makes new objects from the same settings. load_level loads that scene and runs one frame,
 * and the accessors then look objects up in the running engine on each call instead of keeping
 * pointers across loads.
 */
#pragma once

// A small level scene built in code: N levels over two environments, the player, the panels
// and HUD texts, registered as build index 2 (the menu, empty, is 1).

#include <memory>
#include "app/data/game_types.h"
#include <string>
#include <vector>

#include "level/GameManager.h"
#include "level/LevelType.h"
#include "level/level_types.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/audio/audio.h"
#include "platform/engine/render/render.h"
#include "platform/engine/ui/ui.h"
#include "platform/kit/input_facility.h"
#include "platform/kit/player_controller.h"
#include "platform/touch_controls.h"
#include "support/test_world.h"

namespace leveltest {

// Settings that build_level_scene turns into scene data. With the default quotas 3, 5 and 10 it
// makes three levels, Level0 to Level2.
struct LevelConfig {
    /// Kill quota per level; the level count follows.
    std::vector<int> quotas{3, 5, 10};
    // Copied with test_level into the GameManager's IsTestLevel and testLevelNo when the scene is
    // built, so a change after that has no effect on the loaded scene.
    bool test_mode = false;
    int test_level = 0;
};

inline constexpr int kMenuScene = 1;
inline constexpr int kLevelScene = 2;
// The order is part of the contract: build_level_scene assigns the created panels to GameManager
// fields by index, 0 to 9, and gives the last one an Animator. Inserting or moving a name means
// changing those indices too, and NextButton has to stay last.
inline constexpr const char* kPanels[] = {"InfoPanel", "TutorialPanel", "HUD",     "PausePanel", "CompletePanel",
                                          "FailPanel", "LoadingPanel",  "Minimap", "HelpText",   "NextButton"};

// A silent clip: 4410 zero samples at a rate of 44100 make a tenth of a second for one channel.
// The name is what tells one clip from another, as their samples are all alike.
inline std::shared_ptr<engine::AudioClip> test_clip(const char* name) {
    auto clip = std::make_shared<engine::AudioClip>(std::vector<float>(4410, 0.0f), 44100);
    clip->set_name(name);
    return clip;
}

inline engine::Text& add_text(engine::ObjectBuild& build, const char* name) {
    return build.create(name).add_component<engine::Text>();
}

/// Builds the scene's objects; the GameManager last, as scene data usually lists it.
inline void build_level_scene(engine::Engine& e, const LevelConfig& config) {
    // All objects go through this one build. The commit stands at the very end, after the
    // GameManager's references have been filled in, so keep new wiring above it.
    engine::ObjectBuild build(e);
    engine::GameObject& player = build.create("Player");
    player.set_tag("Player");
    auto& controller = player.add_component<kit::PlayerController>();
    player.add_component<kit::InputFacility>();

    std::vector<engine::GameObject*> environments, levels, positions;
    for (int i = 0; i < 2; ++i) environments.push_back(&build.create("Env" + std::to_string(i)));
    const int count = static_cast<int>(config.quotas.size());
    std::vector<std::string> infos;
    for (int i = 0; i < count; ++i) {
        engine::GameObject& level = build.create("Level" + std::to_string(i));
        auto& type = level.add_component<LevelType>();
        // Levels alternate between the two environments: levels 0, 1 and 2 get environments 0, 1
        // and 0. The index must stay below the number of environments made above.
        type.EnvironmentIndex = i % 2;
        // Only level 0 is marked as the tutorial and only level 1 as a move level, so with the
        // default three levels, level 2 is the plain one.
        type.Toturial = i == 0;
        type.IsMoveLevel = i == 1;
        // Made as a child of its own level, so the same name is used under each level without the
        // cameras being mixed up.
        type.StartCamera = &build.create("StartCam", &level.transform());
        levels.push_back(&level);
        engine::GameObject& start = build.create("Start" + std::to_string(i));
        // Each start has its own x: 10 for level 0, 20 for level 1, 30 for level 2. The player's
        // position after a start therefore shows which level's start was used.
        start.transform().set_position({10.0f * static_cast<float>(i + 1), 0.0f, 5.0f});
        start.transform().set_euler_angles({0.0f, 90.0f, 0.0f});
        positions.push_back(&start);
        // Grows in step with levels and positions, so index i means the same level in all three
        // and in the quotas.
        infos.push_back("mission " + std::to_string(i));
    }
    std::vector<engine::GameObject*> panels;
    for (const char* name : kPanels) {
        engine::GameObject& panel = build.create(name);
        // Four panels start active: InfoPanel, Minimap, HelpText and NextButton. The other six
        // start hidden, so a test that finds one of them shown knows that something opened it.
        panel.set_active(std::string(name) == "InfoPanel" || std::string(name) == "Minimap" ||
                         std::string(name) == "NextButton" || std::string(name) == "HelpText");
        panels.push_back(&panel);
    }
    panels.back()->add_component<engine::Animator>();
    auto& blood = build.create("Blood").add_component<engine::Image>();
    // Red with alpha 0, so the splatter starts out invisible while its object stays active.
    blood.color = {1.0f, 0.0f, 0.0f, 0.0f};
    build.create("BloodChild", &blood.transform()).add_component<engine::Image>();
    auto& ambient = build.create("Ambient").add_component<engine::AudioSource>();
    ambient.play_on_awake = false;
    std::vector<engine::GameObject*> zoom_buttons{&build.create("Zoom0"), &build.create("Zoom1")};

    engine::Text& score = add_text(build, "ScoreText");
    engine::Text& kills = add_text(build, "KillText");
    engine::Text& level_number = add_text(build, "LevelNumber");
    engine::Text& coins_failed = add_text(build, "CoinsFailed");
    engine::Text& info = add_text(build, "InfoText");
    engine::Text& head_award = add_text(build, "HeadAward");
    engine::Text& killed_award = add_text(build, "KilledAward");
    engine::Text& total_award = add_text(build, "TotalAward");

    // Created after everything it refers to, since the lines below store the addresses of those
    // objects and components.
    auto& gm = build.create("GameManager").add_component<GameManager>();
    gm.fpsplayer = &controller;
    gm.MainPlayer = &player;
    // Assigning from iterators converts element by element, so the field's element type need not
    // be the plain pointer held in the local vector.
    gm.levels.assign(levels.begin(), levels.end());
    gm.Enemies_Levels = config.quotas;
    gm.StartInfo = infos;
    gm.PlayerPositions.assign(positions.begin(), positions.end());
    gm.enviorments.assign(environments.begin(), environments.end());
    // Two skyboxes, and below them two ambient clips, match the two environments; adding an
    // environment means extending both lists.
    for (const char* name : {"sky0", "sky1"}) {
        gm.Skyboxes.push_back(std::make_shared<engine::Material>());
        gm.Skyboxes.back()->set_name(name);
    }
    gm.environmentSound = {test_clip("wind"), test_clip("jungle")};
    gm.CompleteSound = test_clip("complete");
    gm.FailedSound = test_clip("failed");
    gm.BgAudioSource = &ambient;
    gm.bloodSplatter = &blood;
    gm.zoomButons.assign(zoom_buttons.begin(), zoom_buttons.end());
    gm.InfoPanel = panels[0];
    gm.TutorialPanel = panels[1];
    gm.hud = panels[2];
    gm.pausepanel = panels[3];
    gm.completepanel = panels[4];
    gm.failpanel = panels[5];
    gm.loadingpanel = panels[6];
    gm.minimap = panels[7];
    gm.helptext = panels[8];
    gm.nextbtn = panels[9];
    gm.scoreTxt = &score;
    gm.Enemy_ = &kills;
    gm.currentLevelText = &level_number;
    gm.coinsFailed = &coins_failed;
    gm.levelInfoTxt = &info;
    gm.HeadShotAwardText = &head_award;
    gm.KilledAwardText = &killed_award;
    gm.TotalAwardText = &total_award;
    gm.IsTestLevel = config.test_mode;
    gm.testLevelNo = config.test_level;
    build.commit();
}

/// A test world with the menu and the level scene registered and a persistent store.
class LevelWorld {
public:
    // The level builder captures this and reads config_ at load time, so the scene can be loaded
    // only while this LevelWorld exists at the same address.
    explicit LevelWorld(LevelConfig config = {}) : world_(true), config_(std::move(config)) {
        app::register_all_types();
        engine().scenes().register_scene(kMenuScene, "menu", [](engine::Engine&) {});
        engine().scenes().register_scene(kLevelScene, "level",
                                         [this](engine::Engine& e) { build_level_scene(e, config_); });
    }

    [[nodiscard]] engine::Engine& engine() { return world_.engine(); }
    [[nodiscard]] test::TestWorld& world() { return world_; }
    [[nodiscard]] engine::Prefs& prefs() { return engine().prefs(); }

    /// Loads the level scene now (outside a frame) and runs its first frame.
    GameManager& load_level() {
        engine().scenes().load(kLevelScene);
        world_.frames(1);
        return gm();
    }
    // Needs the level scene to be loaded, because the found GameManager is dereferenced directly.
    // Call load_level first.
    [[nodiscard]] GameManager& gm() { return *engine().find_object_of_type<GameManager>(); }
    // Throws with the path in the message instead of returning null, so a mistyped name ends the
    // test with a readable reason. The helpers below rely on this and use the result unchecked.
    [[nodiscard]] engine::GameObject& object(const std::string& path) {
        engine::GameObject* o = engine().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Reads the object's own flag, which says nothing about whether its parent is active.
    [[nodiscard]] bool active(const std::string& path) { return object(path).active_self(); }
    [[nodiscard]] std::string text(const std::string& path) { return object(path).get_component<engine::Text>()->text; }
    [[nodiscard]] kit::PlayerController& player() { return *object("Player").get_component<kit::PlayerController>(); }
    [[nodiscard]] double scale() { return engine().time().scale(); }
    void seconds(double s) { world_.seconds(s); }
    void frames(int n) { world_.frames(n); }

private:
    test::TestWorld world_;
    LevelConfig config_;
};

}  // namespace leveltest
