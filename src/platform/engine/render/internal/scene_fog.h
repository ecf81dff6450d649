#pragma once

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/graphics.h"

namespace engine {

/// Distance fog of a place: while enabled, the scene's fog (Graphics::ambient) is this
/// one's, set when it is enabled and again each frame (so changed fields show), so that
/// activating an environment brings its own haze. When it is disabled while its settings
/// still hold, the fog goes off; another fog enabled since then keeps its own.
class SceneFog : public Behaviour {
public:
    Color color{0.7f, 0.75f, 0.8f, 1.0f};
    FogMode mode = FogMode::Linear;
    /// For the exponential modes.
    float density = 0.01f;
    /// World distances from the camera where linear fog begins and is complete.
    float start = 40.0f;
    float end = 300.0f;

    static void describe(TypeBuilder<SceneFog>& type);

    void on_enable() override;
    void update() override;
    void on_disable() override;

private:
    void apply();
    [[nodiscard]] bool holds(const AmbientSettings& ambient) const;
};

}  // namespace engine
