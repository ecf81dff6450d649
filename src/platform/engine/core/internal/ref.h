#pragma once

#include <atomic>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace engine {

class Component;
class GameObject;
class Transform;

/// The liveness of one object or component, which every Ref to it checks. It holds a cell
/// of a process-wide pool whose generation goes up when the owner is freed; the cell then
/// serves a later owner under the new generation, so old Refs never match it again. Cells
/// are never returned to the system, so reading a stale Ref's cell is always safe.
class RefAnchor {
public:
    RefAnchor();
    ~RefAnchor();
    RefAnchor(const RefAnchor&) = delete;
    RefAnchor& operator=(const RefAnchor&) = delete;

    [[nodiscard]] const std::atomic<std::uint32_t>* cell() const { return cell_; }
    [[nodiscard]] std::uint32_t generation() const { return generation_; }

private:
    std::atomic<std::uint32_t>* cell_;
    std::uint32_t generation_;
};

template <class T>
concept Referable = std::derived_from<T, Component> || std::same_as<T, GameObject> || std::same_as<T, Transform>;

/// A reference to a component, an object or an object's transform that reads as empty
/// once its target is freed (at the end of the frame that destroyed it, or at a scene
/// load), even when a new target takes the freed address. Scene-data reference fields are
/// Refs. It is used like a `T*`: made and assigned from a `T*` or nullptr, `get()`, `->`,
/// `*`, conversion to `T*` (null once the target is gone), `==` with a `T*`, nullptr or another Ref. Not owning. Each access
/// compares one generation. A Ref is only read on the thread that runs its target's engine.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    /// `target` must be alive (or null).
    Ref(T* target) { reset(target); }
    template <class U>
        requires std::convertible_to<U*, T*> && (!std::same_as<U, T>)
    Ref(const Ref<U>& other) : target_(other.target_), cell_(other.cell_), generation_(other.generation_) {}

    Ref& operator=(std::nullptr_t) {
        reset(nullptr);
        return *this;
    }
    Ref& operator=(T* target) {
        reset(target);
        return *this;
    }

    /// The target, or null once it is gone or when none was set.
    [[nodiscard]] T* get() const {
        return target_ && cell_->load(std::memory_order_relaxed) == generation_ ? target_ : nullptr;
    }
    T* operator->() const {
        T* t = get();
        assert(t && "engine::Ref: the target is gone or was never set");
        return t;
    }
    T& operator*() const { return *operator->(); }
    /// Reads as the target, or null once it is gone, wherever a `T*` is wanted.
    operator T*() const { return get(); }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, T* b) { return a.get() == b; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.get() == nullptr; }

private:
    template <class U>
    friend class Ref;

    void reset(T* target) {
        static_assert(Referable<T>, "engine::Ref refers to a component, a GameObject or a Transform");
        target_ = target;
        if (!target) {
            cell_ = nullptr;
            generation_ = 0;
            return;
        }
        const RefAnchor& anchor = target->ref_anchor();
        cell_ = anchor.cell();
        generation_ = anchor.generation();
    }

    T* target_ = nullptr;
    const std::atomic<std::uint32_t>* cell_ = nullptr;
    std::uint32_t generation_ = 0;
};

}  // namespace engine
