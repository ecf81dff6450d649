#include "platform/engine/physics/internal/split_broadphase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

// Groups in miniature: bit 0 is for queries; the solids and the zones each get a tree of their
// own and never pair with their own kind.
constexpr int kQuery = 1 << 0;
constexpr int kShared = 1 << 1;
constexpr int kSolid = 1 << 2;
constexpr int kZone = 1 << 3;

int mask_of(int group) {
    if (group == kSolid) return kQuery | kShared | kZone;
    if (group == kZone) return kQuery | kShared | kSolid;
    return kQuery | kShared | kSolid | kZone;
}

/// Lets the objects it lists seek, and counts how often it is asked.
class ListedSeeker final : public SplitBroadphase::Seeker {
public:
    [[nodiscard]] bool seeks_across(const btBroadphaseProxy& proxy) const override {
        ++questions;
        return seeking.contains(proxy.m_clientObject);
    }
    [[nodiscard]] std::uint64_t answers_serial() const override { return serial; }

    std::set<const void*> seeking;
    std::uint64_t serial = 0;
    mutable int questions = 0;
};

class SplitBroadphaseTest : public ::testing::Test {
protected:
    ~SplitBroadphaseTest() override {
        for (btBroadphaseProxy* p : proxies) broadphase.destroyProxy(p, nullptr);
    }

    /// Bounds of `group` around `at`, 1 m across unless `half` says otherwise; object `id`
    /// stands for what the proxy belongs to.
    btBroadphaseProxy* add(int id, int group, const btVector3& at, bool seeks = false,
                           const btVector3& half = btVector3(0.5f, 0.5f, 0.5f)) {
        void* object = &objects.at(static_cast<std::size_t>(id));
        if (seeks) seeker.seeking.insert(object);
        proxies.push_back(broadphase.createProxy(at - half, at + half, BOX_SHAPE_PROXYTYPE, object, group,
                                                 mask_of(group), nullptr));
        return proxies.back();
    }
    void remove(btBroadphaseProxy* proxy) {
        std::erase(proxies, proxy);
        broadphase.destroyProxy(proxy, nullptr);
    }
    void step() { broadphase.calculateOverlappingPairs(nullptr); }
    [[nodiscard]] bool paired(btBroadphaseProxy* a, btBroadphaseProxy* b) {
        return broadphase.getOverlappingPairCache()->findPair(a, b) != nullptr;
    }
    [[nodiscard]] int pairs() { return broadphase.getOverlappingPairCache()->getNumOverlappingPairs(); }

    ListedSeeker seeker;
    SplitBroadphase broadphase{{kSolid, kZone}, seeker};
    std::array<int, 32> objects{};
    std::vector<btBroadphaseProxy*> proxies;
};

// Two overlapping objects of every pairing of trees, each pair at a spot of its own.
TEST_F(SplitBroadphaseTest, PairsAcrossFormWhereEitherSideSeeksAndNeverWithinASplitTree) {
    struct Case {
        const char* what;
        int group_a, group_b;
        bool a_seeks, b_seeks, pairs;
    };
    const Case cases[] = {
        {"shared objects pair by themselves", kShared, kShared, false, false, true},
        {"a shared seeker meets a solid", kShared, kSolid, true, false, true},
        {"a seeking solid meets a shared object", kShared, kSolid, false, true, true},
        {"a seeking zone meets a shared object", kZone, kShared, true, false, true},
        {"nobody seeks between shared and zone", kShared, kZone, false, false, false},
        {"a seeking solid meets a zone", kSolid, kZone, true, false, true},
        {"a seeking zone meets a solid", kSolid, kZone, false, true, true},
        {"nobody seeks between solid and zone", kSolid, kZone, false, false, false},
        {"solids never pair", kSolid, kSolid, true, true, false},
        {"zones never pair", kZone, kZone, true, true, false},
    };
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> made;
    int id = 0;
    for (const Case& c : cases) {
        const btVector3 at(10.0f * static_cast<float>(id), 0.0f, 0.0f);
        btBroadphaseProxy* a = add(id++, c.group_a, at, c.a_seeks);
        btBroadphaseProxy* b = add(id++, c.group_b, at + btVector3(0.5f, 0.0f, 0.0f), c.b_seeks);
        made.emplace_back(a, b);
    }
    step();
    int expected = 0;
    for (std::size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(paired(made[i].first, made[i].second), cases[i].pairs);
        expected += cases[i].pairs;
    }
    EXPECT_EQ(pairs(), expected);
}

// The first solid and the first zone are counted alike by their own trees; the cache must
// still tell them apart.
TEST_F(SplitBroadphaseTest, ObjectsOfDifferentSplitTreesAreToldApartInTheCache) {
    btBroadphaseProxy* solid = add(0, kSolid, btVector3(0.0f, 0.0f, 0.0f));
    btBroadphaseProxy* zone = add(1, kZone, btVector3(0.0f, 0.0f, 3.0f));
    btBroadphaseProxy* seeker_between = add(2, kShared, btVector3(0.0f, 0.0f, 1.5f), true, btVector3(0.5f, 0.5f, 2.0f));
    step();
    EXPECT_TRUE(paired(seeker_between, solid));
    EXPECT_TRUE(paired(seeker_between, zone));
    EXPECT_EQ(pairs(), 2);
}

TEST_F(SplitBroadphaseTest, AnswersAreAskedAgainOnlyWhenTheyMayHaveChanged) {
    // A seeker made before anything it can meet still meets what comes later.
    btBroadphaseProxy* solid = add(0, kSolid, btVector3(0.0f, 0.0f, 0.0f), true);
    step();
    btBroadphaseProxy* zone = add(1, kZone, btVector3(0.5f, 0.0f, 0.0f));
    step();
    EXPECT_TRUE(paired(solid, zone));

    // Steady steps ask nothing.
    btBroadphaseProxy* deaf = add(2, kSolid, btVector3(10.0f, 0.0f, 0.0f));
    btBroadphaseProxy* deaf_zone = add(3, kZone, btVector3(10.5f, 0.0f, 0.0f));
    step();
    const int asked = seeker.questions;
    step();
    step();
    EXPECT_EQ(seeker.questions, asked);
    EXPECT_FALSE(paired(deaf, deaf_zone));

    // An answer that changes is heard once the seeker says answers may have changed.
    seeker.seeking.insert(deaf->m_clientObject);
    ++seeker.serial;
    step();
    EXPECT_TRUE(paired(deaf, deaf_zone));

    // An object coming in is asked as it comes; one going stops seeking.
    btBroadphaseProxy* newcomer = add(4, kSolid, btVector3(20.0f, 0.0f, 0.0f), true);
    btBroadphaseProxy* far_zone = add(5, kZone, btVector3(20.5f, 0.0f, 0.0f));
    remove(solid);
    step();
    EXPECT_TRUE(paired(newcomer, far_zone));
    EXPECT_EQ(pairs(), 2);
    remove(newcomer);
    step();
    EXPECT_TRUE(paired(deaf, deaf_zone));
    EXPECT_EQ(pairs(), 1);
}

TEST_F(SplitBroadphaseTest, QueriesSearchEveryTree) {
    add(0, kShared, btVector3(0.0f, 0.0f, 0.0f));
    add(1, kSolid, btVector3(0.0f, 0.0f, 5.0f));
    add(2, kZone, btVector3(0.0f, 0.0f, 10.0f));
    // A ray callback is a box callback too.
    struct Seen final : btBroadphaseRayCallback {
        bool process(const btBroadphaseProxy* proxy) override {
            found.insert(proxy->m_clientObject);
            return true;
        }
        std::set<const void*> found;
    };
    Seen boxed;
    broadphase.aabbTest(btVector3(-1.0f, -1.0f, -1.0f), btVector3(1.0f, 1.0f, 11.0f), boxed);
    EXPECT_EQ(boxed.found.size(), 3u);

    Seen rayed;
    const btVector3 from(0.0f, 0.0f, -5.0f), to(0.0f, 0.0f, 20.0f);
    const btVector3 direction = (to - from).normalized();
    rayed.m_rayDirectionInverse = btVector3(1e30f, 1e30f, 1.0f / direction.z());
    rayed.m_signs[0] = 0;
    rayed.m_signs[1] = 0;
    rayed.m_signs[2] = direction.z() < 0.0f;
    rayed.m_lambda_max = (to - from).dot(direction);
    broadphase.rayTest(from, to, rayed, btVector3(0.0f, 0.0f, 0.0f), btVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(rayed.found.size(), 3u);

    btVector3 lo, hi;
    broadphase.getBroadphaseAabb(lo, hi);
    EXPECT_LE(lo.z(), -0.5f);
    EXPECT_GE(hi.z(), 10.5f);
}

}  // namespace
}  // namespace engine
