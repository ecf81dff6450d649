#pragma once

#include "platform/engine.h"

/// Shows the watch-video button only while it can be pressed: the button on this
/// component's own object is interactable and a rewarded view can start.
class watchVideoAdButtom : public engine::Component {
public:
    /// The watch-video button's object, shown or hidden. Not owned.
    engine::Ref<engine::GameObject> VidoAdButton;

    /// Phase 4.
    void update() override;

    static void describe(engine::TypeBuilder<watchVideoAdButtom>& type);
};
