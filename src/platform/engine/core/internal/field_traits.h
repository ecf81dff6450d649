#pragma once

// How each serialisable C++ type crosses JSON: scene data in, dumps and script values out.

#include <array>
#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/core/internal/ref.h"

namespace engine {

class Component;
class GameObject;
class Transform;

using Json = nlohmann::json;

/// A value that does not fit its field. The message says what was expected; whoever
/// catches it adds the file, object, component and field.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Resolves and names references while fields are read from or written to JSON.
class RefContext {
public:
    virtual ~RefContext() = default;
    /// The object at a path as written after '@' (without any ":Type"); throws FieldError.
    virtual GameObject& object_at(std::string_view path) = 0;
    /// The asset of a kind ("clip") and name; throws FieldError when there is none.
    virtual std::shared_ptr<Asset> asset(std::string_view kind, std::string_view name) = 0;
    /// The path that object_at would resolve back to this object.
    [[nodiscard]] virtual std::string path_of(const GameObject& object) const = 0;
};

/// Maps objects and components of an original tree to their copies (instantiate).
struct RefRemap {
    std::unordered_map<const GameObject*, GameObject*> objects;
    std::unordered_map<const Component*, Component*> components;
};

enum class FieldKind {
    Bool, Int, Float, Double, String, Vec2, Vec3, Vec4, Color, Quat, Enum,
    ObjectRef, TransformRef, ComponentRef, AssetRef, Array, Record
};

/// Names of an enum's values, in order from 0. Specialise for every enum used as a field:
///   template <> struct engine::EnumNames<FireMode> { static constexpr std::array names{...}; };
template <class E>
struct EnumNames;

template <class T>
struct FieldTraits;

namespace detail {
[[noreturn]] void throw_type(std::string_view expected, const Json& got);
float json_float(const Json& j);
std::string reference_path(const Json& j);
Component* component_at(RefContext& ctx, const std::string& reference, bool (*is_type)(const Component*),
                        std::string_view type_label);
GameObject* object_at(RefContext& ctx, const std::string& reference);
Transform* transform_of(GameObject* object);
const GameObject* object_of(const Transform* transform);
const GameObject* object_of(const Component* component);
Json reference_json(const RefContext* ctx, const GameObject* object, std::string_view component_type);
Json vector_json(const float* values, int count);
void read_vector(const Json& j, float* out, int count, std::string_view label);
}  // namespace detail

// Every FieldTraits<T> offers: kKind, kIsReference, to_json, from_json, remap.

template <>
struct FieldTraits<bool> {
    static constexpr FieldKind kKind = FieldKind::Bool;
    static constexpr bool kIsReference = false;
    static Json to_json(bool v, const RefContext*) { return v; }
    static void from_json(bool& v, const Json& j, RefContext*) {
        if (!j.is_boolean()) detail::throw_type("a boolean", j);
        v = j.get<bool>();
    }
    static void remap(bool&, const RefRemap&) {}
};

template <>
struct FieldTraits<int> {
    static constexpr FieldKind kKind = FieldKind::Int;
    static constexpr bool kIsReference = false;
    static Json to_json(int v, const RefContext*) { return v; }
    static void from_json(int& v, const Json& j, RefContext*);
    static void remap(int&, const RefRemap&) {}
};

template <>
struct FieldTraits<float> {
    static constexpr FieldKind kKind = FieldKind::Float;
    static constexpr bool kIsReference = false;
    static Json to_json(float v, const RefContext*) { return v; }
    static void from_json(float& v, const Json& j, RefContext*) { v = detail::json_float(j); }
    static void remap(float&, const RefRemap&) {}
};

template <>
struct FieldTraits<double> {
    static constexpr FieldKind kKind = FieldKind::Double;
    static constexpr bool kIsReference = false;
    static Json to_json(double v, const RefContext*) { return v; }
    static void from_json(double& v, const Json& j, RefContext*) {
        if (!j.is_number()) detail::throw_type("a number", j);
        v = j.get<double>();
    }
    static void remap(double&, const RefRemap&) {}
};

template <>
struct FieldTraits<std::string> {
    static constexpr FieldKind kKind = FieldKind::String;
    static constexpr bool kIsReference = false;
    static Json to_json(const std::string& v, const RefContext*) { return v; }
    static void from_json(std::string& v, const Json& j, RefContext*) {
        if (!j.is_string()) detail::throw_type("a string", j);
        v = j.get<std::string>();
    }
    static void remap(std::string&, const RefRemap&) {}
};

template <int N>
struct VectorFieldTraits {
    static constexpr bool kIsReference = false;
    template <class V>
    static Json to_json(const V& v, const RefContext*) { return detail::vector_json(&v[0], N); }
    template <class V>
    static void from_json(V& v, const Json& j, RefContext*) {
        detail::read_vector(j, &v[0], N, N == 2 ? "[x, y]" : N == 3 ? "[x, y, z]" : "[x, y, z, w]");
    }
    template <class V>
    static void remap(V&, const RefRemap&) {}
};

template <>
struct FieldTraits<vec2> : VectorFieldTraits<2> { static constexpr FieldKind kKind = FieldKind::Vec2; };
template <>
struct FieldTraits<vec3> : VectorFieldTraits<3> { static constexpr FieldKind kKind = FieldKind::Vec3; };
template <>
struct FieldTraits<vec4> : VectorFieldTraits<4> { static constexpr FieldKind kKind = FieldKind::Vec4; };

/// Colours read as [r, g, b] or [r, g, b, a], or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldTraits<Color> {
    static constexpr FieldKind kKind = FieldKind::Color;
    static constexpr bool kIsReference = false;
    static Json to_json(const Color& c, const RefContext*);
    static void from_json(Color& c, const Json& j, RefContext*);
    static void remap(Color&, const RefRemap&) {}
};

/// Rotations cross JSON as Euler degrees [x, y, z].
template <>
struct FieldTraits<quat> {
    static constexpr FieldKind kKind = FieldKind::Quat;
    static constexpr bool kIsReference = false;
    static Json to_json(const quat& q, const RefContext*);
    static void from_json(quat& q, const Json& j, RefContext*);
    static void remap(quat&, const RefRemap&) {}
};

/// Enums read by name or by number and are written by name.
template <class E>
    requires std::is_enum_v<E>
struct FieldTraits<E> {
    static constexpr FieldKind kKind = FieldKind::Enum;
    static constexpr bool kIsReference = false;
    static constexpr auto& names() { return EnumNames<E>::names; }
    static Json to_json(E v, const RefContext*) {
        const auto i = static_cast<std::size_t>(v);
        return i < names().size() ? Json(std::string(names()[i])) : Json(static_cast<int>(v));
    }
    static void from_json(E& v, const Json& j, RefContext*) {
        if (j.is_number_integer()) {
            const auto i = j.get<long long>();
            if (i < 0 || i >= static_cast<long long>(names().size()))
                throw FieldError("enum value " + j.dump() + " is out of range 0.." +
                                 std::to_string(names().size() - 1));
            v = static_cast<E>(i);
            return;
        }
        if (!j.is_string()) detail::throw_type("an enum name or number", j);
        const auto s = j.get<std::string>();
        for (std::size_t i = 0; i < names().size(); ++i)
            if (names()[i] == s) { v = static_cast<E>(i); return; }
        std::string known;
        for (auto n : names()) known += (known.empty() ? "" : ", ") + std::string(n);
        throw FieldError("unknown enum name \"" + s + "\" (one of: " + known + ")");
    }
    static void remap(E&, const RefRemap&) {}
};

/// Scene references are Refs, which read as empty once their target is gone.
template <class T>
struct FieldTraits<T*> {
    static_assert(sizeof(T*) == 0, "a reference field is an engine::Ref<T>, not a raw pointer");
};

template <>
struct FieldTraits<Ref<GameObject>> {
    static constexpr FieldKind kKind = FieldKind::ObjectRef;
    static constexpr bool kIsReference = true;
    static Json to_json(const Ref<GameObject>& v, const RefContext* ctx);
    static void from_json(Ref<GameObject>& v, const Json& j, RefContext* ctx);
    static void remap(Ref<GameObject>& v, const RefRemap& m);
};

template <>
struct FieldTraits<Ref<Transform>> {
    static constexpr FieldKind kKind = FieldKind::TransformRef;
    static constexpr bool kIsReference = true;
    static Json to_json(const Ref<Transform>& v, const RefContext* ctx);
    static void from_json(Ref<Transform>& v, const Json& j, RefContext* ctx);
    static void remap(Ref<Transform>& v, const RefRemap& m);
};

/// Type label used in messages for component references; the registry fills it in.
std::string component_type_label(const std::type_info& type);

template <class T>
    requires std::derived_from<T, Component>
struct FieldTraits<Ref<T>> {
    static constexpr FieldKind kKind = FieldKind::ComponentRef;
    static constexpr bool kIsReference = true;
    static bool is_type(const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }
    static Json to_json(const Ref<T>& ref, const RefContext* ctx) {
        const T* v = ref.get();
        return detail::reference_json(ctx, detail::object_of(v), v ? component_type_label(typeid(*v)) : "");
    }
    static void from_json(Ref<T>& v, const Json& j, RefContext* ctx) {
        if (j.is_null()) { v = nullptr; return; }
        v = static_cast<T*>(detail::component_at(*ctx, detail::reference_path(j), &is_type,
                                                 component_type_label(typeid(T))));
    }
    static void remap(Ref<T>& v, const RefRemap& m) {
        if (auto it = m.components.find(v.get()); v && it != m.components.end()) v = static_cast<T*>(it->second);
    }
};

/// Assets are written as "kind:name"; the asset type provides `static constexpr kKind`.
template <class A>
    requires std::derived_from<A, Asset>
struct FieldTraits<std::shared_ptr<A>> {
    static constexpr FieldKind kKind = FieldKind::AssetRef;
    static constexpr bool kIsReference = false;
    static Json to_json(const std::shared_ptr<A>& v, const RefContext*) {
        return v ? Json(std::string(A::kKind) + ":" + v->name()) : Json(nullptr);
    }
    static void from_json(std::shared_ptr<A>& v, const Json& j, RefContext* ctx) {
        if (j.is_null()) { v.reset(); return; }
        if (!j.is_string()) detail::throw_type(std::string("\"") + A::kKind + ":name\"", j);
        const auto s = j.get<std::string>();
        const std::string prefix = std::string(A::kKind) + ":";
        if (s.rfind(prefix, 0) != 0)
            throw FieldError("expected an asset \"" + prefix + "name\", got \"" + s + "\"");
        if (!ctx) throw FieldError("assets cannot be resolved here");
        auto asset = std::dynamic_pointer_cast<A>(ctx->asset(A::kKind, s.substr(prefix.size())));
        if (!asset) throw FieldError("asset \"" + s + "\" is not a " + A::kKind);
        v = std::move(asset);
    }
    static void remap(std::shared_ptr<A>&, const RefRemap&) {}
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static constexpr FieldKind kKind = FieldKind::Array;
    static constexpr bool kIsReference = FieldTraits<T>::kIsReference;
    static Json to_json(const std::vector<T>& v, const RefContext* ctx) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(FieldTraits<T>::to_json(e, ctx));
        return out;
    }
    static void from_json(std::vector<T>& v, const Json& j, RefContext* ctx) {
        if (!j.is_array()) detail::throw_type("an array", j);
        std::vector<T> out(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                if constexpr (std::is_same_v<T, bool>) {
                    bool b = false;
                    FieldTraits<bool>::from_json(b, j[i], ctx);
                    out[i] = b;
                } else {
                    FieldTraits<T>::from_json(out[i], j[i], ctx);
                }
            } catch (const FieldError& e) {
                throw FieldError("element " + std::to_string(i) + ": " + e.what());
            }
        }
        v = std::move(out);
    }
    static void remap(std::vector<T>& v, const RefRemap& m) {
        if constexpr (FieldTraits<T>::kIsReference)
            for (auto& e : v) FieldTraits<T>::remap(e, m);
    }
};

}  // namespace engine
