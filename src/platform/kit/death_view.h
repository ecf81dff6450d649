#pragma once

#include <vector>

#include "platform/engine/core/core.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace kit {

class PlayerController;

/// What the player sees once dead, until the failure panel comes: the images and texts of
/// this object and its descendants (a dark vignette and the death line, all transparent in
/// the data's starting state) fade in from nothing to their own opacity over `fade_seconds`
/// of game time, and fade back out while the player lives; they go as soon as `gives_way_to`
/// is shown (the failure panel, which says the rest). Frame phase 4.
class DeathView : public engine::Behaviour {
public:
    /// Scene data. Not owned.
    engine::Ref<PlayerController> player;
    float fade_seconds = 1.2f;
    /// Scene data, may be empty. Not owned.
    engine::Ref<engine::GameObject> gives_way_to;

    /// Takes the widgets' opacities and makes them transparent as the object is created: a
    /// scene's first frame is drawn before anything in it starts, and that frame, long when
    /// a level loads on a slow machine, would show the death view at its full opacity.
    void awake() override;
    void update() override;

    static void describe(engine::TypeBuilder<DeathView>& type);

private:
    /// A widget and the opacity it has in the data.
    template <class Widget>
    struct Fader {
        engine::Ref<Widget> widget;
        float alpha;
    };
    void apply(float share);

    std::vector<Fader<engine::Image>> images_;
    std::vector<Fader<engine::Text>> texts_;
    float shown_ = 0.0f;
};

}  // namespace kit
