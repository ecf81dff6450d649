#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/core.h"

namespace kit {

class ObjectPool;

/// One named pool in scene data:
///   {"name": "shell", "template": "@Pools/Shell", "size": 10, "grow": true, "lifetime": 0}
/// `template` is the object cloned (keep it inactive in the data so it never plays itself).
struct PoolEntry {
    std::string name{};
    /// Not owned; the object the pool clones.
    engine::Ref<engine::GameObject> prefab{};
    /// Clones made when the pool wakes.
    int size = 5;
    /// When every clone is out: make another (true) or take back the oldest one (false).
    bool grow = true;
    /// Seconds of game time after which a spawned clone returns by itself; 0 = only when it
    /// is deactivated or released.
    float lifetime = 0.0f;
};

/// Marks a clone made by a pool; added by the pool itself. A clone that is destroyed by
/// someone else tells its pool here, so the pool never holds a dead object.
class PooledObject final : public engine::Component {
public:
    /// The owning pool, or null once the pool is gone (the clone is then a plain object).
    [[nodiscard]] ObjectPool* pool() const { return pool_; }
    [[nodiscard]] int pool_index() const { return index_; }

    void on_destroy() override;

private:
    friend class ObjectPool;
    ObjectPool* pool_ = nullptr;
    int index_ = -1;
};

/// Named pools of pre-made objects (shells, impact effects, tracers, projectiles). Spawning
/// reuses an inactive clone; a clone goes back to the pool when it is deactivated, released
/// or its pool lifetime ends. Clones wait inactive under the pool's object. Pools may be
/// addressed by name or by their index in `pools` (the weapons store indexes).
class ObjectPool : public engine::Component {
public:
    std::vector<PoolEntry> pools;

    /// The first pool component of the scene, inactive ones included, or null. Any phase.
    [[nodiscard]] static ObjectPool* find(engine::Engine& engine);

    /// Activates a free clone of pool `name` at a world pose, detached from any parent.
    /// Returns it (owned by the engine), or null with a "POOL: ..." error when there is no
    /// such pool or it has no template. Any phase after the pool woke.
    engine::GameObject* spawn(std::string_view name, const engine::vec3& position, const engine::quat& rotation);
    engine::GameObject* spawn(int index, const engine::vec3& position, const engine::quat& rotation);
    /// Deactivates a clone and puts it back under the pool. Returns false for an object
    /// that no pool owns (it is left alone).
    static bool release(engine::GameObject& object);
    /// Releases the clone after `seconds` of game time unless it was released before.
    void release_after(engine::GameObject& object, double seconds);

    /// This pool made `object` and it is still alive. Compares pointers only, so a pointer
    /// to an object that is gone is safe to ask about.
    [[nodiscard]] bool owns(const engine::GameObject* object) const;
    /// Index of the pool called `name`, or -1.
    [[nodiscard]] int index_of(std::string_view name) const;
    /// Clones of pool `index` in all, and those waiting to be spawned.
    [[nodiscard]] std::size_t clone_count(int index) const;
    [[nodiscard]] std::size_t free_count(int index) const;

    void awake() override;
    void update() override;
    void on_destroy() override;

    static void describe(engine::TypeBuilder<ObjectPool>& type);

private:
    friend class PooledObject;
    struct Clone {
        engine::GameObject* object = nullptr;
        /// Its marker, kept so teardown can reach it after components read as destroyed.
        PooledObject* mark = nullptr;
        /// Game time at which it returns by itself; < 0 when it does not.
        double release_at = -1.0;
        /// Spawn order, for taking back the oldest.
        std::uint64_t spawned = 0;
    };
    struct Live {
        std::vector<Clone> clones;
    };

    engine::GameObject* make_clone(int index);
    [[nodiscard]] bool valid_pool(int index, std::string_view what) const;
    void forget(const engine::GameObject& object, int index);
    [[nodiscard]] Clone* clone_of(const engine::GameObject& object);
    void put_back(Clone& clone);

    std::vector<Live> live_;
    std::uint64_t spawn_counter_ = 0;
    bool woke_ = false;
};

}  // namespace kit

/// A pool entry holds an object reference: instantiate re-points it into a copied tree.
template <>
struct engine::FieldTraits<kit::PoolEntry> {
    static constexpr FieldKind kKind = FieldKind::Record;
    static constexpr bool kIsReference = true;
    static void to_json(const kit::PoolEntry& v, Json& out, const RefContext* ctx);
    static void from_json(kit::PoolEntry& v, const Json& j, RefContext* ctx);
    static void remap(kit::PoolEntry& v, const RefRemap& m) { FieldTraits<Ref<GameObject>>::remap(v.prefab, m); }
};
