/*
 * Adds the scene-effect component classes to the engine's shared type registry, each under its own
 * class name as a string; a new effect component needs both its include and a line here.
 */
#include "effects/effects_types.h"

#include "effects/ChangeColors.h"
#include "effects/CubemapController.h"
#include "effects/CubemapFace.h"
#include "effects/Demo.h"
#include "effects/FPSScript.h"
#include "effects/OrbitCamera.h"
#include "effects/SceneDoor.h"

void register_effects_types() {
    auto& registry = engine::type_registry();
    registry.add<CubemapFace>("CubemapFace");
    registry.add<CubemapController>("CubemapController");
    registry.add<Demo>("Demo");
    registry.add<FPSScript>("FPSScript");
    registry.add<OrbitCamera>("OrbitCamera");
    registry.add<ChangeColors>("ChangeColors");
    registry.add<SceneDoor>("SceneDoor");
}
