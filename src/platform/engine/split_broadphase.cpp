#include "platform/engine/split_broadphase.h"

#include <algorithm>

namespace engine {

namespace {

/// Offers each pair of a split-tree leaf and a shared-tree leaf whose bounds meet to the
/// cache, which filters it and keeps it once.
struct CrossPairs : btDbvt::ICollide {
    explicit CrossPairs(btOverlappingPairCache& cache) : cache(cache) {}
    void Process(const btDbvtNode* a, const btDbvtNode* b) {
        cache.addOverlappingPair(static_cast<btDbvtProxy*>(a->data), static_cast<btDbvtProxy*>(b->data));
    }
    btOverlappingPairCache& cache;
};

/// Whether the tree holds anything, and its bounds if so.
bool tree_bounds(const btDbvtBroadphase& tree, btVector3& lo, btVector3& hi) {
    if (!tree.m_sets[0].m_root && !tree.m_sets[1].m_root) return false;
    tree.getBroadphaseAabb(lo, hi);
    return true;
}

void remove_from(std::vector<btDbvtProxy*>& list, const btBroadphaseProxy* proxy) {
    const auto it = std::find(list.begin(), list.end(), proxy);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

/// Offers `seeker` every leaf of the tree whose bounds meet its own.
void seek_in(btDbvtBroadphase& tree, const btDbvtProxy& seeker, CrossPairs& cross) {
    for (btDbvt& set : tree.m_sets)
        if (set.m_root) set.collideTTpersistentStack(set.m_root, seeker.leaf, cross);
}

}  // namespace

SplitBroadphase::SplitBroadphase(int split_group, const Seeker& seeker) : split_group_(split_group), seeker_(seeker) {
    // Pairs are found once per step, not as each object moves.
    shared_.m_deferedcollide = true;
    split_.m_deferedcollide = true;
    // Parts move every step: a leaf reaching half the part's size ahead along its way is
    // refitted every few steps instead of every one. Nothing pairs within this tree, so the
    // looser leaves cost little.
    split_.setVelocityPrediction(1.0f);
}

SplitBroadphase::~SplitBroadphase() = default;

bool SplitBroadphase::in_split_tree(const btBroadphaseProxy* proxy) const {
    return proxy->m_collisionFilterGroup == split_group_;
}

btDbvtBroadphase& SplitBroadphase::owner(const btBroadphaseProxy* proxy) {
    return in_split_tree(proxy) ? split_ : shared_;
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabb_min, const btVector3& aabb_max, int shape_type,
                                                void* user, int group, int mask, btDispatcher* dispatcher) {
    if (group == split_group_) {
        auto* proxy = static_cast<btDbvtProxy*>(
            split_.createProxy(aabb_min, aabb_max, shape_type, user, group, mask, dispatcher));
        // The pair cache tells proxies apart by their ids, which each tree counts up on its
        // own: the split tree's are made negative.
        proxy->m_uniqueId = -proxy->m_uniqueId;
        split_members_.push_back(proxy);
        return proxy;
    }
    auto* proxy = static_cast<btDbvtProxy*>(
        shared_.createProxy(aabb_min, aabb_max, shape_type, user, group, mask, dispatcher));
    if (mask & split_group_) shared_seekers_.push_back(proxy);
    return proxy;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (in_split_tree(proxy)) remove_from(split_members_, proxy);
    else if (proxy->m_collisionFilterMask & split_group_) remove_from(shared_seekers_, proxy);
    owner(proxy).destroyProxy(proxy, dispatcher);
}

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
                              btDispatcher* dispatcher) {
    owner(proxy).setAabb(proxy, aabb_min, aabb_max, dispatcher);
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabb_min, btVector3& aabb_max) const {
    aabb_min = proxy->m_aabbMin;
    aabb_max = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                              const btVector3& aabb_min, const btVector3& aabb_max) {
    shared_.rayTest(from, to, callback, aabb_min, aabb_max);
    split_.rayTest(from, to, callback, aabb_min, aabb_max);
}

void SplitBroadphase::aabbTest(const btVector3& aabb_min, const btVector3& aabb_max,
                               btBroadphaseAabbCallback& callback) {
    shared_.aabbTest(aabb_min, aabb_max, callback);
    split_.aabbTest(aabb_min, aabb_max, callback);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    btDbvt& split_tree = split_.m_sets[btDbvtBroadphase::DYNAMIC_SET];
    // The shared tree's upkeep drops pairs whose bounds parted; split objects move without it
    // knowing, so it must look every step.
    if (split_tree.m_root) shared_.m_needcleanup = true;
    shared_.calculateOverlappingPairs(dispatcher);
    if (!split_tree.m_root) return;
    // The split tree never pairs within itself, so nothing else keeps it in shape.
    split_tree.optimizeIncremental(1);
    CrossPairs cross(pairs_);
    for (const btDbvtProxy* proxy : shared_seekers_)
        if (seeker_.seeks_across(*proxy)) seek_in(split_, *proxy, cross);
    for (const btDbvtProxy* proxy : split_members_)
        if (seeker_.seeks_across(*proxy)) seek_in(shared_, *proxy, cross);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabb_min, btVector3& aabb_max) const {
    btVector3 lo, hi;
    const bool shared = tree_bounds(shared_, aabb_min, aabb_max);
    if (!tree_bounds(split_, lo, hi)) {
        if (!shared) aabb_min = aabb_max = btVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    if (!shared) {
        aabb_min = lo;
        aabb_max = hi;
        return;
    }
    aabb_min.setMin(lo);
    aabb_max.setMax(hi);
}

void SplitBroadphase::resetPool(btDispatcher* dispatcher) {
    shared_.resetPool(dispatcher);
    split_.resetPool(dispatcher);
}

}  // namespace engine
