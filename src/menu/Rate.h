#pragma once

#include <memory>
#include <vector>

#include "platform/engine.h"

namespace engine {
class Sprite;
}

/// The rating prompt: star buttons light up to the one tapped, and a rating above three
/// stars opens the game's store page; a lower one does nothing more. Nothing is saved.
class Rate : public engine::Component {
public:
    // Scene data. References are not owned.
    engine::Ref<engine::GameObject> RatePanel;
    /// Star buttons left to right; star i rates i + 1. Each carries the Image that lights.
    std::vector<engine::Ref<engine::GameObject>> stars;
    std::shared_ptr<engine::Sprite> starimg;
    std::shared_ptr<engine::Sprite> Starimggray;

    // State: stars chosen, 0 until one is tapped.
    int StarsCount = 0;

    void Ratebtn();
    /// Star `n` (0-based) tapped.
    void Starsclick(int n);
    /// Opens the store page through the platform's safe URL opening when above three stars.
    void RateNow();
    void RateNO();

    static void describe(engine::TypeBuilder<Rate>& type);
};
