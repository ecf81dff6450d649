#pragma once

// How each serialisable C++ type crosses JSON: scene data in, dumps and script values out.
// Only the JSON library's declarations are needed here: templates reach JSON values through
// the detail functions below, so a component header costs no JSON parsing to compile. The
// full library comes with "platform/engine/core/json.h".

#include <array>
#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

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
[[nodiscard]] bool is_null(const Json& j);
float json_float(const Json& j);
std::string reference_path(const Json& j);
Component* component_at(RefContext& ctx, const std::string& reference, bool (*is_type)(const Component*),
                        std::string_view type_label);
GameObject* object_at(RefContext& ctx, const std::string& reference);
Transform* transform_of(GameObject* object);
const GameObject* object_of(const Transform* transform);
const GameObject* object_of(const Component* component);
/// Writes "@path" (with ":Type" when `component_type` is set), or null without an object.
void write_reference(Json& out, const RefContext* ctx, const GameObject* object, std::string_view component_type);
void write_floats(Json& out, const float* values, int count);
void read_vector(const Json& j, float* out, int count, std::string_view label);
template <class S, std::size_t N>
constexpr std::array<std::string_view, N> name_views(const std::array<S, N>& names) {
    std::array<std::string_view, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = names[i];
    return out;
}
/// Writes the name of value `value` (its number when it has none).
void write_enum(Json& out, const std::string_view* names, std::size_t count, int value);
/// The index of the name or number that `j` holds; throws FieldError.
int read_enum(const Json& j, const std::string_view* names, std::size_t count);
/// Writes "kind:name", or null without an asset.
void write_asset(Json& out, const char* kind, const Asset* asset);
/// The asset that `j` ("kind:name" or null) names, as any kind; throws FieldError.
std::shared_ptr<Asset> read_asset(const Json& j, const char* kind, RefContext* ctx);
[[noreturn]] void throw_wrong_asset_kind(const Json& j, const char* kind);
/// Makes `out` an array of `count` nulls.
void make_array(Json& out, std::size_t count);
/// The size of the array `j`; throws FieldError when it is not one.
std::size_t array_size(const Json& j);
Json& element(Json& array, std::size_t index);
const Json& element(const Json& array, std::size_t index);
}  // namespace detail

// Every FieldTraits<T> offers: kKind, kIsReference, to_json (writes into a JSON value),
// from_json (throws FieldError when the value does not fit) and remap.

template <>
struct FieldTraits<bool> {
    static constexpr FieldKind kKind = FieldKind::Bool;
    static constexpr bool kIsReference = false;
    static void to_json(bool v, Json& out, const RefContext*);
    static void from_json(bool& v, const Json& j, RefContext*);
    static void remap(bool&, const RefRemap&) {}
};

template <>
struct FieldTraits<int> {
    static constexpr FieldKind kKind = FieldKind::Int;
    static constexpr bool kIsReference = false;
    static void to_json(int v, Json& out, const RefContext*);
    static void from_json(int& v, const Json& j, RefContext*);
    static void remap(int&, const RefRemap&) {}
};

template <>
struct FieldTraits<float> {
    static constexpr FieldKind kKind = FieldKind::Float;
    static constexpr bool kIsReference = false;
    static void to_json(float v, Json& out, const RefContext*);
    static void from_json(float& v, const Json& j, RefContext*);
    static void remap(float&, const RefRemap&) {}
};

template <>
struct FieldTraits<double> {
    static constexpr FieldKind kKind = FieldKind::Double;
    static constexpr bool kIsReference = false;
    static void to_json(double v, Json& out, const RefContext*);
    static void from_json(double& v, const Json& j, RefContext*);
    static void remap(double&, const RefRemap&) {}
};

template <>
struct FieldTraits<std::string> {
    static constexpr FieldKind kKind = FieldKind::String;
    static constexpr bool kIsReference = false;
    static void to_json(const std::string& v, Json& out, const RefContext*);
    static void from_json(std::string& v, const Json& j, RefContext*);
    static void remap(std::string&, const RefRemap&) {}
};

template <int N>
struct VectorFieldTraits {
    static constexpr bool kIsReference = false;
    template <class V>
    static void to_json(const V& v, Json& out, const RefContext*) { detail::write_floats(out, &v[0], N); }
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
    static void to_json(const Color& c, Json& out, const RefContext*);
    static void from_json(Color& c, const Json& j, RefContext*);
    static void remap(Color&, const RefRemap&) {}
};

/// Rotations cross JSON as Euler degrees [x, y, z].
template <>
struct FieldTraits<quat> {
    static constexpr FieldKind kKind = FieldKind::Quat;
    static constexpr bool kIsReference = false;
    static void to_json(const quat& q, Json& out, const RefContext*);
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
    static constexpr auto kNames = detail::name_views(EnumNames<E>::names);
    static void to_json(E v, Json& out, const RefContext*) {
        detail::write_enum(out, kNames.data(), kNames.size(), static_cast<int>(v));
    }
    static void from_json(E& v, const Json& j, RefContext*) {
        v = static_cast<E>(detail::read_enum(j, kNames.data(), kNames.size()));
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
    static void to_json(const Ref<GameObject>& v, Json& out, const RefContext* ctx);
    static void from_json(Ref<GameObject>& v, const Json& j, RefContext* ctx);
    static void remap(Ref<GameObject>& v, const RefRemap& m);
};

template <>
struct FieldTraits<Ref<Transform>> {
    static constexpr FieldKind kKind = FieldKind::TransformRef;
    static constexpr bool kIsReference = true;
    static void to_json(const Ref<Transform>& v, Json& out, const RefContext* ctx);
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
    static void to_json(const Ref<T>& ref, Json& out, const RefContext* ctx) {
        const T* v = ref.get();
        detail::write_reference(out, ctx, detail::object_of(v), v ? component_type_label(typeid(*v)) : "");
    }
    static void from_json(Ref<T>& v, const Json& j, RefContext* ctx) {
        if (detail::is_null(j)) {
            v = nullptr;
            return;
        }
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
    static void to_json(const std::shared_ptr<A>& v, Json& out, const RefContext*) {
        detail::write_asset(out, A::kKind, v.get());
    }
    static void from_json(std::shared_ptr<A>& v, const Json& j, RefContext* ctx) {
        std::shared_ptr<Asset> any = detail::read_asset(j, A::kKind, ctx);
        auto asset = std::dynamic_pointer_cast<A>(any);
        if (any && !asset) detail::throw_wrong_asset_kind(j, A::kKind);
        v = std::move(asset);
    }
    static void remap(std::shared_ptr<A>&, const RefRemap&) {}
};

template <class T>
struct FieldTraits<std::vector<T>> {
    static constexpr FieldKind kKind = FieldKind::Array;
    static constexpr bool kIsReference = FieldTraits<T>::kIsReference;
    static void to_json(const std::vector<T>& v, Json& out, const RefContext* ctx) {
        detail::make_array(out, v.size());
        for (std::size_t i = 0; i < v.size(); ++i) FieldTraits<T>::to_json(v[i], detail::element(out, i), ctx);
    }
    static void from_json(std::vector<T>& v, const Json& j, RefContext* ctx) {
        std::vector<T> out(detail::array_size(j));
        for (std::size_t i = 0; i < out.size(); ++i) {
            try {
                if constexpr (std::is_same_v<T, bool>) {
                    bool b = false;
                    FieldTraits<bool>::from_json(b, detail::element(j, i), ctx);
                    out[i] = b;
                } else {
                    FieldTraits<T>::from_json(out[i], detail::element(j, i), ctx);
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
