#pragma once

#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace engine {

/// The physics world's broad phase: two bounding-volume trees sharing one pair cache.
///
/// Objects of one broad-phase group (the kinematic solids: animated body parts and movers)
/// never pair with each other, yet a pack of animated creatures is mostly such parts, and a
/// single tree visits every pair of their overlapping bounds only for the filter to refuse
/// it. They live in a tree of their own. Each step, the objects the seeker says may gain from
/// a pair across look for partners in the other tree: those of the shared tree whose mask
/// takes the split group, and those of the split tree. Queries (rays, sweeps, boxes) search
/// both trees.
class SplitBroadphase final : public btBroadphaseInterface {
public:
    /// Decides, each step, which objects look across: a pair across forms when either side
    /// looks.
    class Seeker {
    public:
        virtual ~Seeker() = default;
        [[nodiscard]] virtual bool seeks_across(const btBroadphaseProxy& proxy) const = 0;
    };

    /// `split_group`: the group whose objects go to the separate tree and never pair among
    /// themselves.
    SplitBroadphase(int split_group, const Seeker& seeker);
    ~SplitBroadphase() override;
    SplitBroadphase(const SplitBroadphase&) = delete;
    SplitBroadphase& operator=(const SplitBroadphase&) = delete;

    btBroadphaseProxy* createProxy(const btVector3& aabb_min, const btVector3& aabb_max, int shape_type,
                                   void* user, int group, int mask, btDispatcher* dispatcher) override;
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
                 btDispatcher* dispatcher) override;
    void getAabb(btBroadphaseProxy* proxy, btVector3& aabb_min, btVector3& aabb_max) const override;
    void rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                 const btVector3& aabb_min, const btVector3& aabb_max) override;
    void aabbTest(const btVector3& aabb_min, const btVector3& aabb_max, btBroadphaseAabbCallback& callback) override;
    /// The shared tree's own pairs (and the cache's upkeep), then the split tree against each
    /// object that can pair with it.
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return &pairs_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return &pairs_; }
    void getBroadphaseAabb(btVector3& aabb_min, btVector3& aabb_max) const override;
    void resetPool(btDispatcher* dispatcher) override;
    void printStats() override {}

private:
    [[nodiscard]] bool in_split_tree(const btBroadphaseProxy* proxy) const;
    [[nodiscard]] btDbvtBroadphase& owner(const btBroadphaseProxy* proxy);

    int split_group_;
    const Seeker& seeker_;
    btHashedOverlappingPairCache pairs_;
    btDbvtBroadphase shared_{&pairs_};
    btDbvtBroadphase split_{&pairs_};
    /// Objects of the shared tree whose mask takes the split group, and of the split tree.
    std::vector<btDbvtProxy*> shared_seekers_;
    std::vector<btDbvtProxy*> split_members_;
};

}  // namespace engine
