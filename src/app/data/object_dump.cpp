/*
 * Turns a live object into JSON by reading its transform, then each component's fields through the
 * type registry. References are written as paths by a context that can name objects but refuses to
 * look anything up. Class-wide fields are gathered apart from the components, under their type's
 * name.
 */
#include "app/data/object_dump.h"

namespace app {

namespace {

using Json = nlohmann::json;

/// Writes paths only; dumps never resolve anything.
class PathNamer final : public engine::RefContext {
public:
    engine::GameObject& object_at(std::string_view path) override {
        throw engine::FieldError("dumps cannot resolve \"" + std::string(path) + "\"");
    }
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view) override {
        throw engine::FieldError("dumps cannot load " + std::string(kind) + " assets");
    }
    [[nodiscard]] std::string path_of(const engine::GameObject& object) const override { return object.path(); }
};

Json vec(const engine::vec3& v) { return Json::array({v.x, v.y, v.z}); }

Json statics_of(const engine::TypeInfo& type, const PathNamer& namer) {
    Json out = Json::object();
    // The walk goes from the type to its bases, so a base's static would replace a derived one of
    // the same name.
    for (const engine::TypeInfo* t = &type; t; t = t->base)
        for (const auto& f : t->statics) out[f.name] = f.to_json(&namer);
    return out;
}

}  // namespace

Json dump_object(const engine::GameObject& object) {
    const PathNamer namer;
    const engine::Transform& t = object.transform();
    // Position is given in both forms, but rotation and scale are the local values only.
    Json out{{"name", object.name()},
             {"path", object.path()},
             {"tag", object.tag()},
             {"layer", object.layer()},
             {"active", object.active_self()},
             {"active_in_hierarchy", object.active_in_hierarchy()},
             {"position", vec(t.position())},
             {"local_position", vec(t.local_position())},
             {"rotation", vec(t.local_euler_angles())},
             {"scale", vec(t.local_scale())}};
    Json components = Json::array();
    Json statics = Json::object();
    for (const auto& c : object.components()) {
        // A destroyed component can still be in the list and must not show up as part of the
        // object.
        if (c->is_destroyed()) continue;
        const engine::TypeInfo* info = engine::type_registry().of(*c);
        Json entry{{"type", c->type_name()}, {"enabled", c->enabled()}};
        Json fields = Json::object();
        // A component whose type is not registered is still listed, with empty fields and no
        // statics.
        if (info) {
            for (const engine::FieldInfo* f : info->all_fields()) fields[f->name] = f->to_json(*c, &namer);
            // Keyed by type, so two components of one type share a single entry; types without
            // statics add none.
            if (Json s = statics_of(*info, namer); !s.empty()) statics[info->name] = std::move(s);
        }
        entry["fields"] = std::move(fields);
        components.push_back(std::move(entry));
    }
    out["components"] = std::move(components);
    out["statics"] = std::move(statics);
    Json children = Json::array();
    // Names only, so dumping a root does not pull in its whole tree.
    for (const engine::Transform* child : t.children()) children.push_back(child->game_object().name());
    out["children"] = std::move(children);
    return out;
}

}  // namespace app
