/*
 * Keeps the descriptions by which component types, their fields and their operations are found by
 * name or C++ type at run time. TypeRegistry::add calls insert to make an entry, then fills it
 * through the type's describe; later lookups go through two maps that point at the same entries.
 * Searches within a type climb its base chain, so a base must be registered before the types that
 * name it.
 */
#include "platform/engine/core/internal/type_registry.h"

#include <algorithm>
#include <cassert>

#include <nlohmann/json.hpp>

#include "platform/engine/core/internal/component.h"

namespace engine {

Json FieldInfo::to_json(const Component& component, const RefContext* ctx) const {
    Json out;
    write(component, out, ctx);
    return out;
}

Json StaticFieldInfo::to_json(const RefContext* ctx) const {
    Json out;
    write(out, ctx);
    return out;
}

TypeRegistry& type_registry() {
    // Behaviour is every switchable component's base, so it is there from the start.
    static TypeRegistry& registry = []() -> TypeRegistry& {
        // add runs inside the initialiser of the outer static, so a describe for Behaviour must
        // not call TypeBuilder::base: that calls type_registry() again, and re-entering the
        // initialisation is undefined.
        static TypeRegistry r;
        r.add<Behaviour>("Behaviour");
        return r;
    }();
    return registry;
}

std::string component_type_label(const std::type_info& type) {
    const TypeInfo* info = type_registry().find(std::type_index(type));
    return info ? info->name : type.name();
}

const FieldInfo* TypeInfo::find_field(std::string_view field) const {
    // The first match wins, so a derived field hides a base field of the same name. The result
    // points into the type's vector, and adding fields later may invalidate it.
    for (const TypeInfo* t = this; t; t = t->base)
        for (const FieldInfo& f : t->fields)
            if (f.name == field) return &f;
    return nullptr;
}

const StaticFieldInfo* TypeInfo::find_static(std::string_view field) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const StaticFieldInfo& f : t->statics)
            if (f.name == field) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::find_op(std::string_view op) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const OpInfo& o : t->ops)
            if (o.name == op) return &o;
    return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::all_fields() const {
    std::vector<const FieldInfo*> out;
    // Hidden fields are kept, unlike in find_field: a base with a, b and a derived type with b, c
    // give a, b, b, c.
    if (base) out = base->all_fields();
    for (const FieldInfo& f : fields) out.push_back(&f);
    return out;
}

bool convert_op_arg(OpArgKind kind, const OpArg& in, OpArg& out) {
    switch (kind) {
        // An operation without argument accepts any input and drops it. On failure the other cases
        // leave out untouched.
        case OpArgKind::None: out = std::monostate{}; return true;
        case OpArgKind::Int:
            if (auto* i = std::get_if<int>(&in)) { out = *i; return true; }
            return false;
        case OpArgKind::Float:
            if (auto* f = std::get_if<float>(&in)) { out = *f; return true; }
            // Int 3 becomes 3.0f; a float is never narrowed to an int.
            if (auto* i = std::get_if<int>(&in)) { out = static_cast<float>(*i); return true; }
            return false;
        case OpArgKind::Bool:
            if (auto* b = std::get_if<bool>(&in)) { out = *b; return true; }
            return false;
        case OpArgKind::String:
            if (auto* s = std::get_if<std::string>(&in)) { out = *s; return true; }
            return false;
    }
    return false;
}

const char* op_arg_kind_name(OpArgKind kind) {
    switch (kind) {
        case OpArgKind::None: return "no argument";
        case OpArgKind::Int: return "an int argument";
        case OpArgKind::Float: return "a float argument";
        case OpArgKind::Bool: return "a bool argument";
        case OpArgKind::String: return "a string argument";
    }
    return "?";
}

TypeInfo& TypeRegistry::insert(std::string name, std::type_index type) {
    assert(!by_name_.contains(name) && "two component types registered under one name");
    auto info = std::make_unique<TypeInfo>();
    info->name = std::move(name);
    info->type = type;
    // Taken before the move empties info. The entry stays put on the heap while types_ grows, so
    // pointers to it remain valid.
    TypeInfo& ref = *info;
    types_.push_back(std::move(info));
    by_name_.emplace(ref.name, &ref);
    by_type_.emplace(type, &ref);
    return ref;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
    const auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
}

// The match is on the exact dynamic type: an unregistered class derived from a registered one
// gives null, not its base's entry.
const TypeInfo* TypeRegistry::of(const Component& component) const { return find(std::type_index(typeid(component))); }

std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (const auto& t : types_) out.push_back(t.get());
    return out;
}

}  // namespace engine
