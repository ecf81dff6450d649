#pragma once

#include <string>

#include "platform/engine.h"

/// Leads to another scene by name: a button calls `Open`, and with `backKeyOpens` the
/// platform back key (Escape) does too. The way into the showroom from the menu and back.
class SceneDoor : public engine::Behaviour {
public:
    /// The scene's name in the data ("showroom", "menu").
    std::string scene;
    bool backKeyOpens = false;

    void Open();
    void update() override;

    static void describe(engine::TypeBuilder<SceneDoor>& type);
};
