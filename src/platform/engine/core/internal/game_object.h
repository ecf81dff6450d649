#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/core/internal/component.h"
#include "platform/engine/core/internal/transform.h"

namespace engine {

class Engine;

/// A scene object: name, tag, layer, active flag, its transform and its components.
/// Created and owned by the engine (`Engine::create_object`, `instantiate`, scene loads).
class GameObject {
public:
    GameObject(Engine& engine, std::string name, std::uint64_t serial);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    [[nodiscard]] Engine& engine() const { return engine_; }
    [[nodiscard]] Transform& transform() { return transform_; }
    [[nodiscard]] const Transform& transform() const { return transform_; }

    [[nodiscard]] const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    [[nodiscard]] const std::string& tag() const { return tag_; }
    void set_tag(std::string tag);
    [[nodiscard]] bool compare_tag(std::string_view tag) const { return tag_ == tag; }
    /// 0..31.
    [[nodiscard]] int layer() const { return layer_; }
    void set_layer(int layer);

    [[nodiscard]] bool active_self() const { return active_self_; }
    /// Active itself and every ancestor active.
    [[nodiscard]] bool active_in_hierarchy() const { return active_in_hierarchy_; }
    /// Runs on_enable / on_disable (and awake, the first time) on the subtree whose
    /// active-in-hierarchy changes; deactivation stops the subtree's routines.
    void set_active(bool active);

    /// Adds a component. On an object that is live and active this runs awake and on_enable
    /// at once; during a scene build they run when the build is committed.
    template <class T, class... Args>
    T& add_component(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        owned->frame_hooks_ = frame_hooks_of<T>();
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }
    /// Adds a component made elsewhere (by the type registry's factory).
    Component& add_component(std::unique_ptr<Component> component) { return attach(std::move(component)); }

    template <class T>
    [[nodiscard]] T* get_component() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::vector<T*> get_components() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) out.push_back(t);
        return out;
    }
    /// Searches this object, then its descendants depth first.
    template <class T>
    [[nodiscard]] T* get_component_in_children(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (auto* t = get_component<T>()) return t;
        for (const Transform* child : transform_.children())
            if (auto* t = child->game_object().get_component_in_children<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    [[nodiscard]] std::vector<T*> get_components_in_children(bool include_inactive = false) const {
        std::vector<T*> out;
        for_each_component_in_children<T>([&out](T& t) { out.push_back(&t); }, include_inactive);
        return out;
    }
    /// Calls `visit(T&)` for what get_components_in_children would list, in its order, without
    /// building the list (work done every frame allocates nothing). `visit` must not add,
    /// remove or re-parent components or objects of the tree.
    template <class T, class Visit>
    void for_each_component_in_children(Visit&& visit, bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->is_destroyed()) visit(*t);
        for (const Transform* child : transform_.children())
            child->game_object().for_each_component_in_children<T>(visit, include_inactive);
    }
    /// Searches this object, then its ancestors.
    template <class T>
    [[nodiscard]] T* get_component_in_parent() const {
        for (const GameObject* o = this; o; o = o->parent_object())
            if (auto* t = o->get_component<T>()) return t;
        return nullptr;
    }
    /// By registered type name; a subclass answers for its base's name.
    [[nodiscard]] Component* get_component(std::string_view type_name) const;
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    /// The FrameHook bits of every component attached (destroyed ones until they go).
    [[nodiscard]] std::uint8_t component_hooks() const { return component_hooks_; }

    [[nodiscard]] GameObject* parent_object() const {
        return transform_.parent() ? &transform_.parent()->game_object() : nullptr;
    }
    /// "Root/Child/Name".
    [[nodiscard]] std::string path() const;
    /// Order of creation in this engine; scene queries answer in this order.
    [[nodiscard]] std::uint64_t serial() const { return serial_; }
    /// What every Ref to this object or its transform checks.
    [[nodiscard]] const RefAnchor& ref_anchor() const { return anchor_; }
    /// Destroy has been requested; the object goes at the end of the frame.
    [[nodiscard]] bool is_destroyed() const { return destroyed_; }
    /// Kept when another scene loads (set on the root that carries it).
    [[nodiscard]] bool survives_scene_load() const;

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    friend class ObjectBuild;

    Component& attach(std::unique_ptr<Component> component);
    /// Frees a destroyed component.
    void detach(const Component& component);
    void set_component_hooks(std::uint8_t hooks);
    void on_parent_changed();
    /// Recomputes active_in_hierarchy for the subtree and runs the hooks that follow.
    void refresh_activation();
    void apply_activation(bool now_active);

    // First, so Refs to the object stay good while its components are freed.
    RefAnchor anchor_;
    Engine& engine_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;
    /// Built but not yet committed: hooks wait for the build to finish.
    bool building_ = true;
    bool destroyed_ = false;
    bool survives_load_ = false;
    std::uint64_t serial_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::uint8_t component_hooks_ = 0;
};

}  // namespace engine
