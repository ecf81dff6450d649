/*
 * Keeps lists of inactive clones and hands them out on request, so repeated spawns reuse objects
 * instead of creating new ones. Waking builds one clone list per entry in `pools` and must come
 * before any spawn; update then returns clones whose deadline has passed. A clone's active flag is
 * what marks it as free or in use, so switching it off is enough to return it. A marker component
 * on the clone leads back to its pool, for releasing it and for dropping it from the list when it
 * is destroyed.
 */
#include "platform/kit/object_pool.h"

#include "platform/engine/core/json.h"

#include <algorithm>
#include <cassert>

#include "platform/engine/core/core.h"

namespace kit {

using engine::GameObject;
using engine::quat;
using engine::vec3;

void PooledObject::on_destroy() {
    if (pool_) pool_->forget(game_object(), index_);
    pool_ = nullptr;
}

ObjectPool* ObjectPool::find(engine::Engine& engine) { return engine.find_object_of_type<ObjectPool>(true); }

void ObjectPool::describe(engine::TypeBuilder<ObjectPool>& type) { type.field("pools", &ObjectPool::pools); }

// `live_` is sized first because make_clone indexes into it. An entry without a template is
// skipped but keeps its empty slot, so the indexes of `pools` and `live_` stay aligned.
void ObjectPool::awake() {
    live_.assign(pools.size(), {});
    woke_ = true;
    for (int i = 0; i < static_cast<int>(pools.size()); ++i) {
        if (!pools[i].prefab) {
            log().error("POOL: pool \"" + pools[i].name + "\" on " + game_object().path() + " has no template");
            continue;
        }
        for (int n = 0; n < pools[i].size; ++n) make_clone(i);
    }
}

// Appending can reallocate the clone list, so a `Clone` pointer taken before this call must not be
// used after it.
GameObject* ObjectPool::make_clone(int index) {
    GameObject& clone = engine().instantiate(*pools[index].prefab, &transform());
    clone.set_active(false);
    auto& mark = clone.add_component<PooledObject>();
    mark.pool_ = this;
    mark.index_ = index;
    live_[index].clones.push_back({&clone, &mark, -1.0, 0});
    return &clone;
}

bool ObjectPool::valid_pool(int index, std::string_view what) const {
    assert(woke_ && "spawn from a pool after it woke");
    if (index >= 0 && index < static_cast<int>(pools.size()) && pools[index].prefab) return true;
    log().error("POOL: " + game_object().path() + " has no usable pool " + std::string(what));
    return false;
}

int ObjectPool::index_of(std::string_view name) const {
    for (int i = 0; i < static_cast<int>(pools.size()); ++i)
        if (pools[i].name == name) return i;
    return -1;
}

GameObject* ObjectPool::spawn(std::string_view name, const vec3& position, const quat& rotation) {
    const int index = index_of(name);
    if (index < 0) {
        log().error("POOL: " + game_object().path() + " has no pool named \"" + std::string(name) + "\"");
        return nullptr;
    }
    return spawn(index, position, rotation);
}

// Tries an inactive clone, then a new one if the pool may grow, then the active clone with the
// lowest spawn number: with 4, 7 and 5 all out, number 4 is reused. Returns null when a pool that
// may not grow has no clones at all, as with size 0.
GameObject* ObjectPool::spawn(int index, const vec3& position, const quat& rotation) {
    if (!valid_pool(index, std::to_string(index))) return nullptr;
    auto& clones = live_[index].clones;
    Clone* pick = nullptr;
    for (Clone& c : clones)
        if (!c.object->active_self() && !c.object->is_destroyed()) { pick = &c; break; }
    if (!pick && pools[index].grow) {
        make_clone(index);
        pick = &clones.back();
    }
    if (!pick) {
        // Every clone is out and the pool may not grow: take back the one out longest.
        for (Clone& c : clones)
            if (!c.object->is_destroyed() && (!pick || c.spawned < pick->spawned)) pick = &c;
        if (!pick) return nullptr;
        pick->object->set_active(false);
    }
    GameObject& object = *pick->object;
    object.transform().set_parent(nullptr, false);
    object.transform().set_position(position);
    object.transform().set_rotation(rotation);
    pick->spawned = ++spawn_counter_;
    const float lifetime = pools[index].lifetime;
    // Replaces any deadline left from the previous use. A lifetime of 2 at game time 10 gives 12;
    // a lifetime of 0 gives -1, which update ignores.
    pick->release_at = lifetime > 0.0f ? engine().time().time() + lifetime : -1.0;
    // Activation comes last, so code that runs on enabling sees the final parent and pose.
    object.set_active(true);
    return &object;
}

ObjectPool::Clone* ObjectPool::clone_of(const GameObject& object) {
    const auto* mark = object.get_component<PooledObject>();
    if (!mark || mark->pool_ != this) return nullptr;
    for (Clone& c : live_[mark->index_].clones)
        if (c.object == &object) return &c;
    return nullptr;
}

void ObjectPool::put_back(Clone& clone) {
    clone.release_at = -1.0;
    clone.object->set_active(false);
    clone.object->transform().set_parent(&transform(), false);
}

bool ObjectPool::release(GameObject& object) {
    const auto* mark = object.get_component<PooledObject>();
    ObjectPool* pool = mark ? mark->pool_ : nullptr;
    Clone* clone = pool ? pool->clone_of(object) : nullptr;
    if (!clone) return false;
    pool->put_back(*clone);
    return true;
}

// Overwrites the deadline set by spawn, so it can lengthen a pool lifetime as well as shorten it.
void ObjectPool::release_after(GameObject& object, double seconds) {
    if (Clone* clone = clone_of(object)) clone->release_at = engine().time().time() + seconds;
}

void ObjectPool::update() {
    const double now = engine().time().time();
    // A due clone that is still active is put back. One that its user already switched off is
    // free, so only its deadline is cleared.
    for (Live& live : live_)
        for (Clone& c : live.clones)
            if (c.release_at >= 0.0 && now >= c.release_at && c.object->active_self()) put_back(c);
            else if (c.release_at >= 0.0 && !c.object->active_self()) c.release_at = -1.0;
}

void ObjectPool::forget(const GameObject& object, int index) {
    if (index < 0 || index >= static_cast<int>(live_.size())) return;
    auto& clones = live_[index].clones;
    std::erase_if(clones, [&object](const Clone& c) { return c.object == &object; });
}

// The markers are cut loose before the lists go, so a clone destroyed later does not call forget
// on a pool that is gone.
void ObjectPool::on_destroy() {
    // Clones spawned elsewhere outlive the pool as plain objects.
    for (Live& live : live_)
        for (Clone& c : live.clones) c.mark->pool_ = nullptr;
    live_.clear();
}

std::size_t ObjectPool::clone_count(int index) const {
    return index >= 0 && index < static_cast<int>(live_.size()) ? live_[index].clones.size() : 0;
}

std::size_t ObjectPool::free_count(int index) const {
    if (index < 0 || index >= static_cast<int>(live_.size())) return 0;
    return static_cast<std::size_t>(std::count_if(live_[index].clones.begin(), live_[index].clones.end(),
                                                  [](const Clone& c) { return !c.object->active_self(); }));
}

}  // namespace kit

namespace engine {

void FieldTraits<kit::PoolEntry>::to_json(const kit::PoolEntry& v, Json& out, const RefContext* ctx) {
    out = Json::object();
    out["name"] = v.name;
    FieldTraits<Ref<GameObject>>::to_json(v.prefab, out["template"], ctx);
    out["size"] = v.size;
    out["grow"] = v.grow;
    out["lifetime"] = v.lifetime;
}

// Fills a local entry and assigns it last, so a failure leaves `v` unchanged. Missing keys keep
// the struct's defaults: {"name": "shell"} gives size 5 and grow on. A missing template is
// accepted here and reported when the pool wakes.
void FieldTraits<kit::PoolEntry>::from_json(kit::PoolEntry& v, const Json& j, RefContext* ctx) {
    if (!j.is_object()) detail::throw_type("a pool {\"name\", \"template\", \"size\", \"grow\", \"lifetime\"}", j);
    kit::PoolEntry out;
    for (const auto& [key, value] : j.items()) {
        try {
            if (key == "name") FieldTraits<std::string>::from_json(out.name, value, ctx);
            else if (key == "template") FieldTraits<Ref<GameObject>>::from_json(out.prefab, value, ctx);
            else if (key == "size") FieldTraits<int>::from_json(out.size, value, ctx);
            else if (key == "grow") FieldTraits<bool>::from_json(out.grow, value, ctx);
            else if (key == "lifetime") FieldTraits<float>::from_json(out.lifetime, value, ctx);
            else throw FieldError("unknown key (one of: name, template, size, grow, lifetime)");
        } catch (const FieldError& e) {
            throw FieldError("pool \"" + key + "\": " + e.what());
        }
    }
    if (out.name.empty()) throw FieldError("a pool needs a non-empty \"name\"");
    if (out.size < 0) throw FieldError("pool \"" + out.name + "\": size must be 0 or more");
    v = std::move(out);
}

}  // namespace engine

namespace kit {

// Does not go through the marker as clone_of does, because that would read from an object that may
// no longer exist.
bool ObjectPool::owns(const GameObject* object) const {
    for (const Live& live : live_)
        for (const Clone& c : live.clones)
            if (c.object == object) return true;
    return false;
}

}  // namespace kit
