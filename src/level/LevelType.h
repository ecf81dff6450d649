#pragma once

#include <vector>

#include "platform/engine.h"

namespace kit {
class NpcBrain;
}

/// The settings of one level object of the level scene: how the level is played, which
/// environment it stands in, which camera frames it before the hunt and which dinosaurs
/// hunt the player from the start. All values are scene data; no state of its own.
class LevelType : public engine::Component {
public:
    /// The tutorial level: the hunt shows the tutorial panel instead of the HUD.
    bool Toturial = false;
    /// The movement joystick is shown on this level.
    bool IsMoveLevel = false;
    /// The dinosaurs of DinosForHunt hunt the player as soon as the hunt starts.
    bool IsStartHunt = false;
    /// An escape level: the weapon carrier starts with slot 1 and ignores the saved gun.
    bool IsEscape = false;
    /// Environment, skybox and ambient sound index of this level.
    int EnvironmentIndex = 0;
    /// Frames the level while the info panel is up; hidden when the hunt starts. Not owned.
    engine::Ref<engine::GameObject> StartCamera;
    /// Not owned; null entries are skipped.
    std::vector<engine::Ref<kit::NpcBrain>> DinosForHunt;

    /// Makes every dinosaur of DinosForHunt hunt the player. Any phase.
    void SetHuntForDinos();

    static void describe(engine::TypeBuilder<LevelType>& type);
};
