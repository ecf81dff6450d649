#pragma once

#include "platform/engine/core/internal/component.h"

namespace engine {

class MeshRenderer;

/// A mesh that dresses a body part: it sits on the part's own solid collider, so a body
/// is posed with it rather than drawn as a whole model of its own.
[[nodiscard]] bool dresses_body_part(const MeshRenderer& renderer);

/// Marks its object as the root of a body the window draws from the colliders in its tree
/// (a box, sphere or capsule per body part), posed from the tree's animator: creatures with
/// no mesh of their own. The kit adds it where it decides a creature is drawn this way;
/// scene data may name it too. Enabled bodies are listed by Graphics::bodies().
class BodyModel : public Behaviour {
public:
    void on_enable() override;
    void on_disable() override;

    static void describe(TypeBuilder<BodyModel>& type);
};

}  // namespace engine
