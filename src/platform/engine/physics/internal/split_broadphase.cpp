#include "platform/engine/physics/internal/split_broadphase.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {

/// Offers each pair of a seeking leaf and a leaf of another tree whose bounds meet to the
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

/// Offers `seeker` every leaf of the tree whose bounds meet its own.
void seek_in(btDbvtBroadphase& tree, const btDbvtProxy& seeker, CrossPairs& cross) {
    for (btDbvt& set : tree.m_sets)
        if (set.m_root) set.collideTTpersistentStack(set.m_root, seeker.leaf, cross);
}

}  // namespace

SplitBroadphase::SplitBroadphase(std::initializer_list<int> split_groups, const Seeker& seeker) : seeker_(seeker) {
    trees_.push_back(std::make_unique<Tree>(&pairs_, 0));
    for (const int group : split_groups) {
        auto& tree = *trees_.emplace_back(std::make_unique<Tree>(&pairs_, group));
        // Their objects mostly move every step (parts, movers, volumes carried along): a leaf
        // reaching half the object's size ahead along its way is refitted every few steps
        // instead of every one, and a refitted leaf goes back in near where it was instead of
        // down from the root. Nothing pairs within the tree, so the looser leaves cost little
        // (looser still, the level as a whole measured slower).
        tree.dbvt.setVelocityPrediction(1.0f);
        tree.dbvt.m_sets[btDbvtBroadphase::DYNAMIC_SET].m_lkhd = 2;
    }
    // Pairs are found once per step, not as each object moves.
    for (const auto& tree : trees_) tree->dbvt.m_deferedcollide = true;
}

SplitBroadphase::~SplitBroadphase() = default;

SplitBroadphase::Tree& SplitBroadphase::owner(const btBroadphaseProxy* proxy) {
    return tree_of(proxy->m_collisionFilterGroup);
}

SplitBroadphase::Tree& SplitBroadphase::tree_of(int group) {
    for (auto it = trees_.begin() + 1; it != trees_.end(); ++it)
        if ((*it)->group == group) return **it;
    return *trees_.front();
}

bool SplitBroadphase::may_pair_in(const btBroadphaseProxy& proxy, const Tree& tree) {
    return (proxy.m_collisionFilterMask & tree.groups_held) && (proxy.m_collisionFilterGroup & tree.masks_held);
}

void SplitBroadphase::add_searches(const btDbvtProxy& proxy, const Tree& home) {
    bool asked = false;
    for (const auto& tree : trees_) {
        if (tree.get() == &home || !may_pair_in(proxy, *tree)) continue;
        if (!asked && !seeker_.seeks_across(proxy)) return;
        asked = true;
        searches_.push_back({&proxy, &tree->dbvt});
    }
}

void SplitBroadphase::refresh_searches() {
    searches_.clear();
    for (const auto& tree : trees_)
        for (const btDbvtProxy* listed : tree->dbvt.m_stageRoots)
            for (const btDbvtProxy* proxy = listed; proxy; proxy = proxy->links[1]) add_searches(*proxy, *tree);
    searches_serial_ = seeker_.answers_serial();
    searches_stale_ = false;
}

btBroadphaseProxy* SplitBroadphase::createProxy(const btVector3& aabb_min, const btVector3& aabb_max, int shape_type,
                                                void* user, int group, int mask, btDispatcher* dispatcher) {
    Tree& tree = tree_of(group);
    assert((!tree.group || !(mask & group)) && "a split group's objects never pair with each other");
    auto* proxy = static_cast<btDbvtProxy*>(
        tree.dbvt.createProxy(aabb_min, aabb_max, shape_type, user, group, mask, dispatcher));
    if (tree.group) proxy->m_uniqueId = -++split_ids_;
    if ((group & ~tree.groups_held) || (mask & ~tree.masks_held)) {
        tree.groups_held |= group;
        tree.masks_held |= mask;
        searches_stale_ = true;
    }
    if (!searches_stale_) add_searches(*proxy, tree);
    return proxy;
}

void SplitBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    // A stale list is listed afresh before it is used.
    if (!searches_stale_) std::erase_if(searches_, [proxy](const Search& s) { return s.proxy == proxy; });
    owner(proxy).dbvt.destroyProxy(proxy, dispatcher);
}

void SplitBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabb_min, const btVector3& aabb_max,
                              btDispatcher* dispatcher) {
    owner(proxy).dbvt.setAabb(proxy, aabb_min, aabb_max, dispatcher);
}

void SplitBroadphase::getAabb(btBroadphaseProxy* proxy, btVector3& aabb_min, btVector3& aabb_max) const {
    aabb_min = proxy->m_aabbMin;
    aabb_max = proxy->m_aabbMax;
}

void SplitBroadphase::rayTest(const btVector3& from, const btVector3& to, btBroadphaseRayCallback& callback,
                              const btVector3& aabb_min, const btVector3& aabb_max) {
    for (const auto& tree : trees_) tree->dbvt.rayTest(from, to, callback, aabb_min, aabb_max);
}

void SplitBroadphase::aabbTest(const btVector3& aabb_min, const btVector3& aabb_max,
                               btBroadphaseAabbCallback& callback) {
    for (const auto& tree : trees_) tree->dbvt.aabbTest(aabb_min, aabb_max, callback);
}

void SplitBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    bool split_objects = false;
    for (auto it = trees_.begin() + 1; it != trees_.end(); ++it) {
        btDbvt& set = (*it)->dbvt.m_sets[btDbvtBroadphase::DYNAMIC_SET];
        if (!set.m_root) continue;
        split_objects = true;
        // A split tree never pairs within itself, so nothing else keeps it in shape.
        set.optimizeIncremental(1);
    }
    btDbvtBroadphase& shared = trees_.front()->dbvt;
    // The shared tree's upkeep drops pairs whose bounds parted; split objects move without it
    // knowing, so it must look every step.
    if (split_objects) shared.m_needcleanup = true;
    shared.calculateOverlappingPairs(dispatcher);
    if (searches_stale_ || seeker_.answers_serial() != searches_serial_) refresh_searches();
    CrossPairs cross(pairs_);
    for (const Search& search : searches_) seek_in(*search.tree, *search.proxy, cross);
}

void SplitBroadphase::getBroadphaseAabb(btVector3& aabb_min, btVector3& aabb_max) const {
    bool any = false;
    for (const auto& tree : trees_) {
        btVector3 lo, hi;
        if (!tree_bounds(tree->dbvt, lo, hi)) continue;
        if (any) {
            aabb_min.setMin(lo);
            aabb_max.setMax(hi);
        } else {
            aabb_min = lo;
            aabb_max = hi;
            any = true;
        }
    }
    if (!any) aabb_min = aabb_max = btVector3(0.0f, 0.0f, 0.0f);
}

void SplitBroadphase::resetPool(btDispatcher* dispatcher) {
    for (const auto& tree : trees_) tree->dbvt.resetPool(dispatcher);
}

}  // namespace engine
