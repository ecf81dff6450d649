#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "support/test_world.h"

namespace {

using engine::vec3;

void expect_near(const vec3& a, const vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

/// Objects root > mid > leaf in a fresh world.
class TransformChainTest : public testing::Test {
protected:
    test::TestWorld world;
    engine::Engine& e = world.engine();
    engine::GameObject& root = e.create_object("root");
    engine::GameObject& mid = e.create_object("mid", &root.transform());
    engine::GameObject& leaf = e.create_object("leaf", &mid.transform());
};

TEST(MathTest, EulerDegreesRoundTripAndFollowTheWorldAxes) {
    for (const vec3 e : {vec3(0, 0, 0), vec3(30, 45, 10), vec3(350, 200, 90), vec3(80, 10, 300)}) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        const engine::quat q = engine::quat_from_euler(e);
        const engine::quat back = engine::quat_from_euler(engine::euler_from_quat(q));
        EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-5f);
    }
    expect_near(engine::quat_from_euler({0, 90, 0}) * engine::kForward, {1, 0, 0});   // yaw right
    expect_near(engine::quat_from_euler({90, 0, 0}) * engine::kForward, {0, -1, 0});  // pitch down
    EXPECT_NEAR(engine::delta_angle(350.0f, 10.0f), 20.0f, 1e-4f);
}

TEST(TransformTest, WorldAccessorsAndReparentingKeepWhatTheyPromise) {
    test::TestWorld world;
    auto& e = world.engine();
    auto& parent = e.create_object("parent");
    parent.transform().set_position({10, 0, 0});
    parent.transform().set_euler_angles({0, 90, 0});
    parent.transform().set_local_scale(vec3(2.0f));
    auto& child = e.create_object("child", &parent.transform());
    child.transform().set_local_position({0, 0, 1});
    expect_near(child.transform().position(), {12, 0, 0});
    expect_near(child.transform().forward(), {1, 0, 0});
    expect_near(parent.transform().inverse_transform_point({12, 0, 0}), {0, 0, 1});

    child.transform().set_parent(nullptr, true);
    expect_near(child.transform().position(), {12, 0, 0});
    expect_near(child.transform().lossy_scale(), vec3(2.0f));
    child.transform().set_parent(&parent.transform(), false);
    expect_near(child.transform().local_position(), {12, 0, 0});

    child.transform().look_at(child.transform().position() + vec3(0, 0, 5));
    expect_near(child.transform().forward(), {0, 0, 1});
    EXPECT_EQ(parent.transform().find("child"), &child.transform());
    EXPECT_EQ(child.transform().find(".."), &parent.transform());
    EXPECT_EQ(child.path(), "parent/child");
}

// World poses are cached: every change above a transform must reach it, however deep, and a
// mirror that watches world_version() must see each change once it has read the pose.
TEST_F(TransformChainTest, CachedWorldPosesFollowEveryChangeAboveThem) {
    mid.transform().set_local_position({0, 0, 1});
    leaf.transform().set_local_position({0, 0, 1});
    expect_near(leaf.transform().position(), {0, 0, 2});

    std::uint32_t seen = leaf.transform().world_version();
    const auto changed_since_read = [&] {
        const bool changed = leaf.transform().world_version() != seen;
        (void)leaf.transform().position();
        seen = leaf.transform().world_version();
        return changed;
    };
    root.transform().set_position({5, 0, 0});
    expect_near(leaf.transform().position(), {5, 0, 2});
    EXPECT_TRUE(changed_since_read());
    EXPECT_FALSE(changed_since_read());

    mid.transform().set_local_scale(vec3(3.0f));
    EXPECT_TRUE(changed_since_read());
    expect_near(leaf.transform().position(), {5, 0, 4});
    expect_near(leaf.transform().lossy_scale(), vec3(3.0f));

    root.transform().set_euler_angles({0, 90, 0});
    mid.transform().set_local_rotation(engine::quat_from_euler({0, -90, 0}));
    EXPECT_TRUE(changed_since_read());
    expect_near(leaf.transform().forward(), {0, 0, 1});

    // Reparenting and detaching move the world pose of the whole subtree.
    mid.transform().set_local_rotation(engine::quat(1, 0, 0, 0));
    auto& other = e.create_object("other");
    other.transform().set_position({0, 10, 0});
    mid.transform().set_parent(&other.transform(), false);
    EXPECT_TRUE(changed_since_read());
    expect_near(leaf.transform().position(), {0, 10, 4});
    other.transform().set_position({0, 20, 0});
    expect_near(leaf.transform().position(), {0, 20, 4});
    mid.transform().set_parent(nullptr, false);
    expect_near(leaf.transform().position(), {0, 0, 4});
}

// The world matrix is made only when asked for, apart from the pose: whichever is read first,
// and whatever was read before a change, both must agree with the chain of parents after it.
TEST_F(TransformChainTest, WorldMatricesAndPosesAgreeWhicheverIsReadFirst) {
    engine::Transform& r = root.transform();
    engine::Transform& m = mid.transform();
    engine::Transform& l = leaf.transform();
    m.set_local_position({0, 0, 2});
    m.set_local_scale({2, 1, 1});
    l.set_local_position({1, 0, 1});
    l.set_local_rotation(engine::quat_from_euler({0, 90, 0}));

    // Expected from first principles: rotate, scale and offset point by point up the chain.
    const auto up_the_chain = [](const engine::Transform* t, vec3 p) {
        for (; t; t = t->parent()) p = t->local_position() + t->local_rotation() * (t->local_scale() * p);
        return p;
    };
    const auto expect_consistent = [&](const engine::Transform& t) {
        expect_near(t.position(), up_the_chain(&t, vec3(0)));
        expect_near(vec3(t.local_to_world()[3]), t.position());
        expect_near(t.transform_point({0, 0, 1}), up_the_chain(&t, {0, 0, 1}));
        expect_near(t.transform_point({1, 2, 0}), up_the_chain(&t, {1, 2, 0}));
        // The inverse is kept between changes: it must follow each one as the matrix does.
        expect_near(t.inverse_transform_point(up_the_chain(&t, {1, 2, 0})), {1, 2, 0});
    };
    const vec3 reference = vec3(glm::translate(glm::mat4(1.0f), m.local_position()) * glm::mat4_cast(m.local_rotation()) *
                                glm::scale(glm::mat4(1.0f), m.local_scale()) * engine::vec4(1, 2, 3, 1));
    expect_near(vec3(m.local_matrix() * engine::vec4(1, 2, 3, 1)), reference);

    // The leaf's pose alone first (its parents' matrices are made, its own is not).
    expect_near(l.position(), up_the_chain(&l, vec3(0)));
    r.set_position({5, 0, 0});
    r.set_euler_angles({0, 45, 0});
    expect_consistent(l);
    // A matrix made, then a change above and only the pose read again before the matrix.
    m.set_local_rotation(engine::quat_from_euler({30, 0, 0}));
    (void)l.position();
    expect_consistent(l);
    expect_consistent(m);
    // The root's own matrix made, its pose changed and read, then the matrix.
    (void)r.local_to_world();
    r.set_position({-3, 1, 0});
    expect_near(r.position(), {-3, 1, 0});
    expect_near(vec3(r.local_to_world()[3]), {-3, 1, 0});
    expect_consistent(l);

    // Writing the values a transform has changes nothing, not even its version.
    const std::uint32_t version = l.world_version();
    r.set_position(r.position());
    m.set_local_rotation(m.local_rotation());
    m.set_local_scale(m.local_scale());
    l.set_local_position(l.local_position());
    EXPECT_EQ(l.world_version(), version);
    m.set_local_scale({2, 1, 1.5f});
    EXPECT_NE(l.world_version(), version);
    expect_consistent(l);
}

}  // namespace
