#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace engine {

/// The physics world's broad phase: bounding-volume trees sharing one pair cache.
///
/// Objects of some broad-phase groups never pair with each other (kinematic solids: animated
/// body parts and movers; static triggers: attack volumes carried along by their creatures),
/// yet a pack of animated creatures is mostly such objects, and a single tree visits every pair
/// of their overlapping bounds only for the filter to refuse it. Each such group lives in a tree
/// of its own; everything else shares one. Each step, the objects the seeker says may gain from
/// a pair across look for partners in every other tree whose objects their masks take.
/// Queries (rays, sweeps, boxes) search every tree.
class SplitBroadphase final : public btBroadphaseInterface {
public:
    /// Decides which objects look across: a pair across forms when either side looks.
    class Seeker {
    public:
        virtual ~Seeker() = default;
        [[nodiscard]] virtual bool seeks_across(const btBroadphaseProxy& proxy) const = 0;
        /// Moves on whenever an answer of seeks_across may have changed for an object that
        /// stayed in the broad phase. Answers are kept until then (an object coming in is asked
        /// as it comes).
        [[nodiscard]] virtual std::uint64_t answers_serial() const = 0;
    };

    /// `split_groups`: the groups whose objects each go to a tree of their own; an object of
    /// one never pairs with another of the same (its mask leaves its own group out).
    SplitBroadphase(std::initializer_list<int> split_groups, const Seeker& seeker);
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
    /// The shared tree's own pairs (and the cache's upkeep), then each seeking object against
    /// the other trees it can pair with.
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;
    btOverlappingPairCache* getOverlappingPairCache() override { return &pairs_; }
    const btOverlappingPairCache* getOverlappingPairCache() const override { return &pairs_; }
    void getBroadphaseAabb(btVector3& aabb_min, btVector3& aabb_max) const override;
    void resetPool(btDispatcher* dispatcher) override;
    void printStats() override {}

private:
    struct Tree {
        Tree(btOverlappingPairCache* pairs, int group) : dbvt(pairs), group(group) {}
        btDbvtBroadphase dbvt;
        int group;  // of a split tree; 0 for the shared one
        // Every group and mask of the objects it has held: which objects may pair with its own.
        int groups_held = 0;
        int masks_held = 0;
    };
    /// An object looking for partners in another tree.
    struct Search {
        const btDbvtProxy* proxy;
        btDbvtBroadphase* tree;
    };

    [[nodiscard]] Tree& owner(const btBroadphaseProxy* proxy);
    [[nodiscard]] Tree& tree_of(int group);
    /// Whether the tree may hold an object the proxy pairs with.
    [[nodiscard]] static bool may_pair_in(const btBroadphaseProxy& proxy, const Tree& tree);
    /// Lists the searches of an object of `home`, asking the seeker if any tree can hold a
    /// partner.
    void add_searches(const btDbvtProxy& proxy, const Tree& home);
    /// Asks the seeker about every object again.
    void refresh_searches();

    const Seeker& seeker_;
    btHashedOverlappingPairCache pairs_;
    std::vector<std::unique_ptr<Tree>> trees_;  // the shared tree first
    std::vector<Search> searches_;
    /// The seeker's answers_serial when searches_ was listed.
    std::uint64_t searches_serial_ = 0;
    /// Set when a tree comes to hold a new group or mask: objects that could not pair with its
    /// own before may now.
    bool searches_stale_ = true;
    /// The pair cache tells proxies apart by their ids, which each tree counts up on its own:
    /// split trees' objects are numbered here, below zero.
    int split_ids_ = 0;
};

}  // namespace engine
