#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/engine/core/internal/field_traits.h"
#include "platform/engine/core/internal/frame_hooks.h"
#include "platform/engine/flow/internal/routine.h"

namespace engine {

class Component;

/// A serialised field of a component type: read and written through JSON, copied by
/// instantiate, listed by dump.
struct FieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    bool is_reference = false;
    /// Writes the value into a JSON value.
    std::function<void(const Component&, Json&, const RefContext*)> write;
    /// Throws FieldError when the value does not fit.
    std::function<void(Component&, const Json&, RefContext*)> from_json;
    std::function<void(Component& to, const Component& from)> copy;
    std::function<void(Component&, const RefRemap&)> remap;

    /// The value as JSON (needs "platform/engine/core/json.h" to use the result).
    [[nodiscard]] Json to_json(const Component& component, const RefContext* ctx) const;
};

/// A class-wide field (a static member), shown by dump and writable by scripts.
struct StaticFieldInfo {
    std::string name;
    FieldKind kind = FieldKind::Int;
    std::function<void(Json&, const RefContext*)> write;
    std::function<void(const Json&, RefContext*)> from_json;

    [[nodiscard]] Json to_json(const RefContext* ctx) const;
};

/// A fault that a field check found: the serialised field at fault and what is wrong.
struct FieldProblem {
    std::string field;
    std::string message;
};

/// The optional argument of an operation called by name.
using OpArg = std::variant<std::monostate, int, float, bool, std::string>;
enum class OpArgKind { None, Int, Float, Bool, String };

/// An operation callable by name: delayed calls, animation events, buttons, scripts.
struct OpInfo {
    std::string name;
    OpArgKind arg = OpArgKind::None;
    /// The argument has already been converted to `arg`'s kind.
    std::function<void(Component&, const OpArg&)> call;
    /// Set for operations without argument that return a Routine: makes it unstarted.
    std::function<Routine(Component&)> make_routine;
    /// Set for operations that return an int, float, bool or string: calls and answers it.
    std::function<OpArg(Component&, const OpArg&)> call_for_value;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    const TypeInfo* base = nullptr;
    /// Null for abstract types.
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> is_instance;
    std::vector<FieldInfo> fields;
    std::vector<StaticFieldInfo> statics;
    std::vector<OpInfo> ops;
    /// Checks run after a scene holding this type has loaded; each returns error texts.
    std::vector<std::function<std::vector<std::string>(const Component&)>> invariants;
    /// The same, each problem naming its field.
    std::vector<std::function<std::vector<FieldProblem>(const Component&)>> field_invariants;

    /// Own fields first searched, then the base chain's.
    [[nodiscard]] const FieldInfo* find_field(std::string_view field) const;
    [[nodiscard]] const StaticFieldInfo* find_static(std::string_view field) const;
    [[nodiscard]] const OpInfo* find_op(std::string_view op) const;
    /// Every field of the type, base fields first.
    [[nodiscard]] std::vector<const FieldInfo*> all_fields() const;
};

/// Converts an argument to what the operation takes (int widens to float); returns false
/// when it cannot.
[[nodiscard]] bool convert_op_arg(OpArgKind kind, const OpArg& in, OpArg& out);
[[nodiscard]] const char* op_arg_kind_name(OpArgKind kind);

template <class T>
class TypeBuilder;

/// Every component type the data, scripts and dumps may name. Type descriptions are static
/// knowledge of the program, so there is one registry per process; engines share it.
class TypeRegistry {
public:
    /// Registers T under `name` by calling `T::describe(TypeBuilder<T>&)` when T has one.
    /// Registering the same type again returns the existing entry.
    template <class T>
    const TypeInfo& add(std::string name);

    [[nodiscard]] const TypeInfo* find(std::string_view name) const;
    [[nodiscard]] const TypeInfo* find(std::type_index type) const;
    /// The registered type of a component's dynamic type, or null.
    [[nodiscard]] const TypeInfo* of(const Component& component) const;
    [[nodiscard]] std::vector<const TypeInfo*> all() const;

private:
    TypeInfo& insert(std::string name, std::type_index type);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, TypeInfo*, NameHash, std::equal_to<>> by_name_;
    std::unordered_map<std::type_index, TypeInfo*> by_type_;
};

/// The process-wide registry.
TypeRegistry& type_registry();

namespace detail {
void start_routine_op(Component& owner, Routine routine, const std::string& name);
}

/// Describes one type's fields and operations; handed to `T::describe`.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    /// Inherits the registered base type's fields and operations.
    template <class Base>
    TypeBuilder& base() {
        static_assert(std::is_base_of_v<Base, T>);
        info_.base = type_registry().find(typeid(Base));
        assert(info_.base && "register the base type before the types derived from it");
        return *this;
    }

    template <class V>
    TypeBuilder& field(std::string name, V T::*member) {
        using Traits = FieldTraits<V>;
        FieldInfo f;
        f.name = std::move(name);
        f.kind = Traits::kKind;
        f.is_reference = Traits::kIsReference;
        f.write = [member](const Component& c, Json& out, const RefContext* ctx) {
            Traits::to_json(static_cast<const T&>(c).*member, out, ctx);
        };
        f.from_json = [member](Component& c, const Json& j, RefContext* ctx) {
            Traits::from_json(static_cast<T&>(c).*member, j, ctx);
        };
        f.copy = [member](Component& to, const Component& from) {
            static_cast<T&>(to).*member = static_cast<const T&>(from).*member;
        };
        f.remap = [member](Component& c, const RefRemap& m) { Traits::remap(static_cast<T&>(c).*member, m); };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    /// A class-wide field (static member).
    template <class V>
    TypeBuilder& static_field(std::string name, V* variable) {
        using Traits = FieldTraits<V>;
        StaticFieldInfo f;
        f.name = std::move(name);
        f.kind = Traits::kKind;
        f.write = [variable](Json& out, const RefContext* ctx) { Traits::to_json(*variable, out, ctx); };
        f.from_json = [variable](const Json& j, RefContext* ctx) { Traits::from_json(*variable, j, ctx); };
        info_.statics.push_back(std::move(f));
        return *this;
    }

    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)()) {
        add_op(std::move(name), OpArgKind::None, [fn](T& t, const OpArg&) { return (t.*fn)(); });
        if constexpr (std::is_same_v<R, Routine>)
            info_.ops.back().make_routine = [fn](Component& c) { return (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)(int)) {
        return add_op(std::move(name), OpArgKind::Int,
                      [fn](T& t, const OpArg& a) { return (t.*fn)(std::get<int>(a)); });
    }
    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)(float)) {
        return add_op(std::move(name), OpArgKind::Float,
                      [fn](T& t, const OpArg& a) { return (t.*fn)(std::get<float>(a)); });
    }
    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)(bool)) {
        return add_op(std::move(name), OpArgKind::Bool,
                      [fn](T& t, const OpArg& a) { return (t.*fn)(std::get<bool>(a)); });
    }
    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)(std::string)) {
        return add_op(std::move(name), OpArgKind::String,
                      [fn](T& t, const OpArg& a) { return (t.*fn)(std::get<std::string>(a)); });
    }
    template <class R>
    TypeBuilder& op(std::string name, R (T::*fn)(const std::string&)) {
        return add_op(std::move(name), OpArgKind::String,
                      [fn](T& t, const OpArg& a) { return (t.*fn)(std::get<std::string>(a)); });
    }

    /// A check run after a scene holding this type has loaded; returns error texts.
    TypeBuilder& invariant(std::function<std::vector<std::string>(const T&)> check) {
        info_.invariants.push_back(
            [check = std::move(check)](const Component& c) { return check(static_cast<const T&>(c)); });
        return *this;
    }

    /// As `invariant`, for checks that can name the field at fault.
    TypeBuilder& field_invariant(std::function<std::vector<FieldProblem>(const T&)> check) {
        info_.field_invariants.push_back(
            [check = std::move(check)](const Component& c) { return check(static_cast<const T&>(c)); });
        return *this;
    }

private:
    // Operations returning a Routine start it, named after the operation; a returned value
    // is dropped by `call` and kept by `call_for_value`.
    template <class F>
    TypeBuilder& add_op(std::string name, OpArgKind kind, F call) {
        using R = std::invoke_result_t<F, T&, const OpArg&>;
        static_assert(std::is_void_v<R> || std::is_same_v<R, Routine> || std::is_same_v<R, int> ||
                          std::is_same_v<R, float> || std::is_same_v<R, bool> || std::is_same_v<R, std::string>,
                      "an operation returns nothing, a Routine, an int, a float, a bool or a string");
        OpInfo op;
        op.name = name;
        op.arg = kind;
        op.call = [call, name](Component& c, const OpArg& a) {
            if constexpr (std::is_same_v<R, Routine>) {
                detail::start_routine_op(c, call(static_cast<T&>(c), a), name);
            } else {
                call(static_cast<T&>(c), a);
            }
        };
        if constexpr (!std::is_void_v<R> && !std::is_same_v<R, Routine>)
            op.call_for_value = [call](Component& c, const OpArg& a) { return OpArg(call(static_cast<T&>(c), a)); };
        info_.ops.push_back(std::move(op));
        return *this;
    }

    TypeInfo& info_;
};

template <class T>
concept Describable = requires(TypeBuilder<T>& b) { T::describe(b); };

template <class T>
const TypeInfo& TypeRegistry::add(std::string name) {
    if (auto* existing = find(typeid(T))) return *existing;
    TypeInfo& info = insert(std::move(name), typeid(T));
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        info.create = [] {
            auto made = std::make_unique<T>();
            made->frame_hooks_ = frame_hooks_of<T>();
            return std::unique_ptr<Component>(std::move(made));
        };
    info.is_instance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    if constexpr (Describable<T>) {
        TypeBuilder<T> builder(info);
        T::describe(builder);
    }
    return info;
}

}  // namespace engine
