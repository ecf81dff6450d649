/*
 * Gives tests a running menu built from the game's own data directory. Construction registers the
 * types, installs the data and sets a launcher that records the last argument of each launch;
 * open_menu then loads the scene. The helpers look objects up by path at each call instead of
 * keeping pointers, so they also work after another scene load.
 */
#pragma once

// The menu scene as the game ships it, on a store kept in a file, for the menu's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/game_data.h"
#include "app/data/game_types.h"
#include "menu/GuiManager.h"
#include "platform/engine.h"
#include "platform/engine/system/system.h"
#include "platform/engine/ui/ui.h"
#include "support/test_world.h"

namespace test {

class ShippedMenu : public ::testing::Test {
protected:
    static constexpr int kMenuScene = 1;
    static constexpr int kLevelScene = 2;

    ShippedMenu() {
        app::register_all_types();
        const auto problems = data.install(e);
        // The message is evaluated on failure alone, so front() is not reached when the list is
        // empty.
        EXPECT_TRUE(problems.empty()) << problems.front().text();
        e.service<engine::SystemServices>().set_launcher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv.back());
            return engine::LaunchResult::Started;
        });
    }

    GuiManager& open_menu() {
        EXPECT_TRUE(e.scenes().load(kMenuScene)) << e.scenes().last_error();
        world.frames(1);
        EXPECT_NE(GuiManager::Instance, nullptr);
        return *GuiManager::Instance;
    }
    engine::GameObject& object(const std::string& path) {
        engine::GameObject* o = e.find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    template <class T>
    T& component(const std::string& path) {
        T* c = object(path).get_component<T>();
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
    /// A player's click: false when the button does not take it.
    bool press(const std::string& path) {
        // The result is taken before the frame runs, because the click itself may switch the
        // button off, as buying does.
        const bool pressed = component<engine::Button>(path).press();
        world.frames(1);
        return pressed;
    }
    std::string text(const std::string& path) { return component<engine::Text>(path).text; }
    bool shown(const std::string& path) { return object(path).active_in_hierarchy(); }
    int pref(const std::string& key, int fallback = -1) { return e.prefs().get_int(key, fallback); }

    // Declaration order matters: e is bound to the engine inside world, so world has to be
    // constructed first.
    TestWorld world{true};
    engine::Engine& e = world.engine();
    app::GameData data{std::string(DINOHUNT_SOURCE_DIR) + "/data"};
    std::vector<std::string> launched;
};

}  // namespace test
