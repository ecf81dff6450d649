/*
 * Enters the weapon components in the engine's shared type registry, each under a string equal to
 * its class name. A new weapon component needs both its include and its `add` line here.
 */
#include "weapons/weapon_types.h"

#include "weapons/CallAtionEvent.h"
#include "weapons/CamAndWeapAnims.h"
#include "weapons/SmoothFollow.h"
#include "weapons/WeaponBehavior.h"
#include "weapons/bulletAction.h"
#include "weapons/gunRotate.h"

void register_weapon_types() {
    auto& types = engine::type_registry();
    types.add<WeaponBehavior>("WeaponBehavior");
    types.add<bulletAction>("bulletAction");
    types.add<CamAndWeapAnims>("CamAndWeapAnims");
    types.add<gunRotate>("gunRotate");
    types.add<SmoothFollow>("SmoothFollow");
    types.add<CallAtionEvent>("CallAtionEvent");
}
