/*
 * Keeps an object's effective activation and its component list in step with the engine. A changed
 * active flag or parent leads into refresh_activation, which recomputes the effective state and
 * descends only through objects where it changed, while apply_activation wakes or stops their
 * components. Attaching and detaching keep the combined hook bits current. While building_ is set,
 * neither attaching nor refreshing wakes a component.
 */
#include "platform/engine/core/internal/game_object.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "platform/engine/core/internal/engine.h"

namespace engine {

GameObject::GameObject(Engine& engine, std::string name, std::uint64_t serial)
    : engine_(engine), name_(std::move(name)), serial_(serial), transform_(*this) {}

void GameObject::set_tag(std::string tag) {
    if (tag == tag_) return;
    // The old tag is kept aside because retag needs it after tag_ already holds the new one.
    std::string old = std::exchange(tag_, std::move(tag));
    engine_.retag(*this, old);
}

GameObject::~GameObject() = default;

void GameObject::set_layer(int layer) {
    assert(layer >= 0 && layer < 32 && "layers are 0..31");
    layer_ = layer;
}

void GameObject::set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    refresh_activation();
}

Component* GameObject::get_component(std::string_view type_name) const {
    const TypeInfo* info = type_registry().find(type_name);
    if (!info) return nullptr;
    // Destroyed components stay in the list until detach frees them, so the search has to skip
    // them.
    for (const auto& c : components_)
        if (!c->is_destroyed() && info->is_instance(*c)) return c.get();
    return nullptr;
}

std::string GameObject::path() const {
    const GameObject* parent = parent_object();
    return parent ? parent->path() + "/" + name_ : name_;
}

bool GameObject::survives_scene_load() const {
    for (const GameObject* o = this; o; o = o->parent_object())
        if (o->survives_load_) return true;
    return false;
}

Component& GameObject::attach(std::unique_ptr<Component> component) {
    assert(!destroyed_ && "cannot add a component to a destroyed object");
    Component& c = *component;
    // Owner, list entry and hook bits are set before wake, so a hook run there can already find
    // the component through its object.
    c.object_ = this;
    components_.push_back(std::move(component));
    set_component_hooks(component_hooks_ | c.frame_hooks_);
    engine_.register_component(c);
    if (!building_ && active_in_hierarchy_) engine_.wake(c);
    return c;
}

void GameObject::detach(const Component& component) {
    std::erase_if(components_, [&component](const auto& owned) { return owned.get() == &component; });
    // Rebuilt from the remaining components, since another one may still need a bit the removed
    // one had.
    std::uint8_t hooks = 0;
    for (const auto& c : components_) hooks |= c->frame_hooks_;
    set_component_hooks(hooks);
}

void GameObject::set_component_hooks(std::uint8_t hooks) {
    // XOR leaves the bits that differ, so the serial moves only when the first trigger listener
    // arrives or the last one goes; a second listener changes nothing.
    if ((hooks ^ component_hooks_) & kTriggerHooks) ++engine_.trigger_listeners_serial_;
    component_hooks_ = hooks;
}

void GameObject::on_parent_changed() { refresh_activation(); }

void GameObject::refresh_activation() {
    if (building_ || destroyed_) return;
    const GameObject* parent = parent_object();
    // Reads the parent's cached flag, so a parent must store its own new state before its children
    // refresh.
    const bool now = active_self_ && (!parent || parent->active_in_hierarchy_);
    // An object switched off itself stays false when its parent turns on, so its whole subtree is
    // skipped here.
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    apply_activation(now);
    // Copy: hooks may re-parent children while we walk them. A few children fit on the stack,
    // so showing a health bar or an effect in play allocates nothing.
    constexpr std::size_t kOnStack = 16;
    const std::vector<Transform*>& live = transform_.children();
    if (live.size() > kOnStack) {
        const std::vector<Transform*> children = live;
        for (Transform* child : children) child->game_object().refresh_activation();
        return;
    }
    std::array<Transform*, kOnStack> children{};
    const std::size_t count = live.size();
    std::copy(live.begin(), live.end(), children.begin());
    for (std::size_t i = 0; i < count; ++i) children[i]->game_object().refresh_activation();
}

void GameObject::apply_activation(bool now_active) {
    // Index loop: hooks may add components to this object.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // Refers to the component itself, not its list slot, so it stays valid if a hook's
        // addition reallocates the vector.
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (now_active) {
            engine_.wake(c);
        } else {
            engine_.set_live(c, false);
            engine_.routines().stop_all(c);
        }
    }
}

}  // namespace engine
