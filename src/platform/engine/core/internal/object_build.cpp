#include "platform/engine/core/internal/object_build.h"

#include <algorithm>

#include "platform/engine/core/internal/engine.h"

namespace engine {

ObjectBuild::~ObjectBuild() {
    if (committed_) return;
    // Never woke: nothing to tell the components, just free the objects.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        GameObject* o = *it;
        if (!o->parent_object() || !o->parent_object()->building_) engine_.destroy(*o);
    }
    const bool outside_frame = !engine_.in_frame();
    if (outside_frame) engine_.flush_destroyed();
}

GameObject& ObjectBuild::create(std::string name, Transform* parent) {
    GameObject& o = engine_.new_object(std::move(name), parent, true);
    objects_.push_back(&o);
    return o;
}

void ObjectBuild::commit() {
    committed_ = true;
    for (GameObject* o : objects_) o->building_ = false;
    // Parents come before their children in creation order, so walking the build roots
    // activates every subtree top-down.
    for (GameObject* o : objects_) {
        const GameObject* parent = o->parent_object();
        const bool build_root = !parent || std::find(objects_.begin(), objects_.end(), parent) == objects_.end();
        if (build_root && !o->destroyed_) o->refresh_activation();
    }
}

}  // namespace engine
