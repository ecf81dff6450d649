#pragma once

#include "platform/engine.h"

/// The models of one weapon as the third-person character shows them: held, a second held
/// model, and carried on the back, with the muzzle flash and the smoke and shell points.
/// A plain record (scene data as an object of these fields); every reference is not owned.
struct MultiDimensionalWeapons {
    engine::Ref<engine::GameObject> weaponObject;
    engine::Ref<engine::GameObject> weaponObject2;
    engine::Ref<engine::GameObject> weaponObjectBack;
    engine::Ref<engine::MeshRenderer> muzzleFlashRenderer;
    engine::Ref<engine::Transform> muzzleSmokePos;
    engine::Ref<engine::Transform> shellEjectPos;
};

/// Crosses JSON as {"weaponObject": "@path", ...}; absent keys stay empty.
template <>
struct engine::FieldTraits<MultiDimensionalWeapons> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = true;
    static void to_json(const MultiDimensionalWeapons& v, Json& out, const RefContext* ctx);
    static void from_json(MultiDimensionalWeapons& v, const Json& j, RefContext* ctx);
    static void remap(MultiDimensionalWeapons& v, const RefRemap& m);
};
