/*
 * Checks and converts single field values between C++ and JSON, and turns object, component and
 * asset references into text and back. The FieldTraits members at the bottom hand shared work to
 * the detail functions above them, which the header's templates also call. When reading, a JSON
 * value is first tested for its kind, and one that does not fit raises FieldError. References take
 * a further step: their "@" is stripped here, then the RefContext looks up the object the path
 * names. The remap functions work without JSON, swapping pointers through the maps in RefRemap.
 */
#include "platform/engine/core/internal/field_traits.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "platform/engine/core/internal/game_object.h"

namespace engine {

namespace detail {

// A dump of up to 60 characters is shown whole. A longer one keeps its first 57 plus "...", which
// makes 60 again, so a large array or object cannot flood the message.
void throw_type(std::string_view expected, const Json& got) {
    std::string shown = got.dump();
    if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
    throw FieldError("expected " + std::string(expected) + ", got " + shown);
}

float json_float(const Json& j) {
    if (!j.is_number()) throw_type("a number", j);
    return j.get<float>();
}

bool is_null(const Json& j) { return j.is_null(); }

// Only the "@" is removed: "@Root/Gun:Type" gives "Root/Gun:Type", and object_at or component_at
// deals with the suffix. A lone "@" gives an empty path, which is left to the context to resolve
// or refuse.
std::string reference_path(const Json& j) {
    if (!j.is_string()) throw_type("a reference \"@Path\"", j);
    const auto s = j.get<std::string>();
    if (s.empty() || s[0] != '@') throw FieldError("expected a reference \"@Path\", got \"" + s + "\"");
    return s.substr(1);
}

// A ":Type" suffix is dropped, so a component reference also fits an object or Transform field.
// The split is at the first colon, so a path cannot itself contain one.
GameObject* object_at(RefContext& ctx, const std::string& reference) {
    const auto colon = reference.find(':');
    return &ctx.object_at(colon == std::string::npos ? reference : reference.substr(0, colon));
}

// With ":Type" the named component is the only candidate; without it, the object's components are
// searched for one that fits the field. Failure throws, so the result is never null.
Component* component_at(RefContext& ctx, const std::string& reference, bool (*is_type)(const Component*),
                        std::string_view type_label) {
    const auto colon = reference.find(':');
    GameObject& object = ctx.object_at(colon == std::string::npos ? reference : reference.substr(0, colon));
    if (colon != std::string::npos) {
        const std::string named = reference.substr(colon + 1);
        Component* c = object.get_component(named);
        if (!c) throw FieldError("\"" + object.path() + "\" has no component " + named);
        // The named component may exist and still be of another type. This test must stay, because
        // FieldTraits<Ref<T>> static_casts the result to T.
        if (!is_type(c)) throw FieldError(named + " on \"" + object.path() + "\" is not a " + std::string(type_label));
        return c;
    }
    // The first match in the object's component order wins. Components already marked destroyed
    // are passed over.
    for (const auto& c : object.components())
        if (!c->is_destroyed() && is_type(c.get())) return c.get();
    throw FieldError("\"" + object.path() + "\" has no component " + std::string(type_label));
}

Transform* transform_of(GameObject* object) { return object ? &object->transform() : nullptr; }
const GameObject* object_of(const Transform* transform) { return transform ? &transform->game_object() : nullptr; }
const GameObject* object_of(const Component* component) { return component ? &component->game_object() : nullptr; }

// With a context the path is the one its object_at resolves back; without one the object's own
// path is used. An empty component_type leaves out the colon too, giving "@Root/Gun".
void write_reference(Json& out, const RefContext* ctx, const GameObject* object, std::string_view component_type) {
    if (!object) {
        out = nullptr;
        return;
    }
    std::string path = "@" + (ctx ? ctx->path_of(*object) : object->path());
    if (!component_type.empty()) path += ":" + std::string(component_type);
    out = std::move(path);
}

void write_floats(Json& out, const float* values, int count) {
    out = Json::array();
    for (int i = 0; i < count; ++i) out.push_back(values[i]);
}

// The length must match exactly. Elements are stored as they are read, so [1, "a", 3] throws with
// out[0] already set to 1.
void read_vector(const Json& j, float* out, int count, std::string_view label) {
    if (!j.is_array() || static_cast<int>(j.size()) != count) throw_type(label, j);
    for (int i = 0; i < count; ++i) out[i] = json_float(j[static_cast<std::size_t>(i)]);
}

void write_enum(Json& out, const std::string_view* names, std::size_t count, int value) {
    // A negative value wraps to a huge unsigned number, so the one comparison below catches both
    // ends of the range.
    const auto i = static_cast<std::size_t>(value);
    if (i < count) out = std::string(names[i]);
    else out = value;
}

// With three names the numbers 0, 1 and 2 are accepted; 2.0 is not, as it is no JSON integer.
// Names must match exactly, case included, and a repeated name gives its lowest index.
int read_enum(const Json& j, const std::string_view* names, std::size_t count) {
    if (j.is_number_integer()) {
        const auto i = j.get<long long>();
        if (i < 0 || i >= static_cast<long long>(count))
            throw FieldError("enum value " + j.dump() + " is out of range 0.." + std::to_string(count - 1));
        return static_cast<int>(i);
    }
    if (!j.is_string()) throw_type("an enum name or number", j);
    const auto s = j.get<std::string>();
    for (std::size_t i = 0; i < count; ++i)
        if (names[i] == s) return static_cast<int>(i);
    std::string known;
    for (std::size_t i = 0; i < count; ++i) known += (known.empty() ? "" : ", ") + std::string(names[i]);
    throw FieldError("unknown enum name \"" + s + "\" (one of: " + known + ")");
}

void write_asset(Json& out, const char* kind, const Asset* asset) {
    if (asset) out = std::string(kind) + ":" + asset->name();
    else out = nullptr;
}

// Null is handled before the context is needed, so an empty asset field reads without one. For
// kind "clip", "clip:shot" asks the context for "shot"; further colons stay part of the name.
std::shared_ptr<Asset> read_asset(const Json& j, const char* kind, RefContext* ctx) {
    if (j.is_null()) return nullptr;
    if (!j.is_string()) throw_type(std::string("\"") + kind + ":name\"", j);
    const auto s = j.get<std::string>();
    const std::string prefix = std::string(kind) + ":";
    if (s.rfind(prefix, 0) != 0) throw FieldError("expected an asset \"" + prefix + "name\", got \"" + s + "\"");
    if (!ctx) throw FieldError("assets cannot be resolved here");
    return ctx->asset(kind, s.substr(prefix.size()));
}

// The value must be a string here, which holds because read_asset returns a non-null asset only
// for one.
void throw_wrong_asset_kind(const Json& j, const char* kind) {
    throw FieldError("asset \"" + j.get<std::string>() + "\" is not a " + kind);
}

void make_array(Json& out, std::size_t count) { out = Json(Json::array_t(count)); }

std::size_t array_size(const Json& j) {
    if (!j.is_array()) throw_type("an array", j);
    return j.size();
}

// The index must be below array_size: the const overload is undefined past the end.
Json& element(Json& array, std::size_t index) { return array[index]; }
const Json& element(const Json& array, std::size_t index) { return array[index]; }

}  // namespace detail

void FieldTraits<bool>::to_json(bool v, Json& out, const RefContext*) { out = v; }

void FieldTraits<bool>::from_json(bool& v, const Json& j, RefContext*) {
    if (!j.is_boolean()) detail::throw_type("a boolean", j);
    v = j.get<bool>();
}

void FieldTraits<int>::to_json(int v, Json& out, const RefContext*) { out = v; }

void FieldTraits<float>::to_json(float v, Json& out, const RefContext*) { out = v; }
void FieldTraits<float>::from_json(float& v, const Json& j, RefContext*) { v = detail::json_float(j); }

void FieldTraits<double>::to_json(double v, Json& out, const RefContext*) { out = v; }

void FieldTraits<double>::from_json(double& v, const Json& j, RefContext*) {
    if (!j.is_number()) detail::throw_type("a number", j);
    v = j.get<double>();
}

void FieldTraits<std::string>::to_json(const std::string& v, Json& out, const RefContext*) { out = v; }

void FieldTraits<std::string>::from_json(std::string& v, const Json& j, RefContext*) {
    if (!j.is_string()) detail::throw_type("a string", j);
    v = j.get<std::string>();
}

void FieldTraits<int>::from_json(int& v, const Json& j, RefContext*) {
    if (j.is_number_integer()) {
        const auto i = j.get<long long>();
        if (i < INT32_MIN || i > INT32_MAX) throw FieldError("integer " + j.dump() + " is out of the 32-bit range");
        v = static_cast<int>(i);
        return;
    }
    // Whole numbers written with a decimal point are still integers.
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // The range is tested before the cast, since converting a double that does not fit an int
        // is undefined. 3.0 passes as 3, while 2.5 truncates to 2, differs and is refused.
        if (d >= INT32_MIN && d <= INT32_MAX && d == static_cast<double>(static_cast<int>(d))) {
            v = static_cast<int>(d);
            return;
        }
    }
    detail::throw_type("an integer", j);
}

void FieldTraits<Ref<GameObject>>::to_json(const Ref<GameObject>& v, Json& out, const RefContext* ctx) {
    detail::write_reference(out, ctx, v.get(), {});
}

// The context is dereferenced for anything but null, so the caller must supply one whenever a
// reference may be set.
void FieldTraits<Ref<GameObject>>::from_json(Ref<GameObject>& v, const Json& j, RefContext* ctx) {
    v = j.is_null() ? nullptr : detail::object_at(*ctx, detail::reference_path(j));
}

// A target missing from the map lies outside the copied tree, so the reference keeps pointing at
// it.
void FieldTraits<Ref<GameObject>>::remap(Ref<GameObject>& v, const RefRemap& m) {
    if (auto it = m.objects.find(v.get()); v && it != m.objects.end()) v = it->second;
}

void FieldTraits<Ref<Transform>>::to_json(const Ref<Transform>& v, Json& out, const RefContext* ctx) {
    detail::write_reference(out, ctx, detail::object_of(v.get()), {});
}

void FieldTraits<Ref<Transform>>::from_json(Ref<Transform>& v, const Json& j, RefContext* ctx) {
    v = j.is_null() ? nullptr : detail::transform_of(detail::object_at(*ctx, detail::reference_path(j)));
}

// RefRemap has no map for transforms, so the lookup goes through the owning object and takes the
// transform of its copy.
void FieldTraits<Ref<Transform>>::remap(Ref<Transform>& v, const RefRemap& m) {
    if (auto it = m.objects.find(detail::object_of(v.get())); v && it != m.objects.end())
        v = detail::transform_of(it->second);
}

void FieldTraits<Color>::to_json(const Color& c, Json& out, const RefContext*) { out = Json::array({c.r, c.g, c.b, c.a}); }

// "#ff8000" gives 1, 128/255 (about 0.502), 0 and full alpha. Array numbers are taken as they
// stand, neither scaled nor clamped, and a missing fourth one means alpha 1.
void FieldTraits<Color>::from_json(Color& c, const Json& j, RefContext*) {
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        const bool ok = s.size() == 7 || s.size() == 9
                            ? s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3 &&
                                  (s.size() == 7 || std::sscanf(s.c_str() + 7, "%2x", &a) == 1)
                            : false;
        if (!ok) throw FieldError("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
        c = Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) detail::throw_type("a colour [r, g, b(, a)]", j);
    c.r = detail::json_float(j[0]);
    c.g = detail::json_float(j[1]);
    c.b = detail::json_float(j[2]);
    c.a = j.size() == 4 ? detail::json_float(j[3]) : 1.0f;
}

void FieldTraits<quat>::to_json(const quat& q, Json& out, const RefContext*) {
    const vec3 e = euler_from_quat(q);
    detail::write_floats(out, &e[0], 3);
}

// The angles go into a temporary, so q keeps its old value if any element is refused.
void FieldTraits<quat>::from_json(quat& q, const Json& j, RefContext*) {
    vec3 e(0.0f);
    detail::read_vector(j, &e[0], 3, "Euler degrees [x, y, z]");
    q = quat_from_euler(e);
}

}  // namespace engine
