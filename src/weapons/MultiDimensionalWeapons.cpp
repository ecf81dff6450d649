/*
 * Converts a weapon's model record to and from JSON and remaps its references. All three functions
 * run through each_field, so the field names and their order live in one place. A field added to
 * the struct must be added there too, or it is neither saved, loaded nor remapped.
 */
#include "weapons/MultiDimensionalWeapons.h"

#include "platform/engine/core/json.h"

namespace {

using Record = MultiDimensionalWeapons;

/// Applies `visit(name, member)` to every field, in declared order.
template <class R, class Visit>
void each_field(R& record, Visit&& visit) {
    visit("weaponObject", record.weaponObject);
    visit("weaponObject2", record.weaponObject2);
    visit("weaponObjectBack", record.weaponObjectBack);
    visit("muzzleFlashRenderer", record.muzzleFlashRenderer);
    visit("muzzleSmokePos", record.muzzleSmokePos);
    visit("shellEjectPos", record.shellEjectPos);
}

}  // namespace

void engine::FieldTraits<Record>::to_json(const Record& v, Json& out, const RefContext* ctx) {
    out = Json::object();
    each_field(v, [&](const char* name, const auto& member) {
        FieldTraits<std::decay_t<decltype(member)>>::to_json(member, out[name], ctx);
    });
}

void engine::FieldTraits<Record>::from_json(Record& v, const Json& j, RefContext* ctx) {
    if (!j.is_object()) detail::throw_type("an object of weaponObject, weaponObject2, ...", j);
    // Fills a fresh record and assigns it at the end, so an exception halfway leaves the caller's
    // record as it was.
    Record read;
    int known = 0;
    each_field(read, [&](const char* name, auto& member) {
        if (!j.contains(name)) return;
        ++known;
        try {
            FieldTraits<std::decay_t<decltype(member)>>::from_json(member, j[name], ctx);
        } catch (const FieldError& e) {
            throw FieldError(std::string(name) + ": " + e.what());
        }
    });
    // Counts matches to catch misspelt keys: two known names in an object of three keys gives 2 !=
    // 3 and throws.
    if (known != static_cast<int>(j.size())) throw FieldError("unknown key in " + j.dump());
    v = read;
}

void engine::FieldTraits<Record>::remap(Record& v, const RefRemap& m) {
    each_field(v, [&](const char*, auto& member) { FieldTraits<std::decay_t<decltype(member)>>::remap(member, m); });
}
