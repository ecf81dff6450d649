#include "platform/engine/physics/physics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace engine {
namespace {

/// Writes down every contact its object starts, with the contact's numbers.
class ContactLog : public Component {
public:
    std::vector<std::string>* out = nullptr;
    void on_collision_enter(const Collision& c) override {
        out->push_back(game_object().name() + " hit " + c.collider->game_object().name() + " at " +
                       std::to_string(c.point.x) + " " + std::to_string(c.point.y) + " " + std::to_string(c.point.z));
    }
};

/// A pile of boxes dropped one a frame onto a floor, each placed anew after it came in (as a
/// pooled or spawned object is), beside a kinematic paddle sweeping through them.
class Pile {
public:
    Pile() {
        register_physics_types();
        Engine& e = world.engine();
        GameObject& floor = e.create_object("Floor");
        floor.transform().set_position({0.0f, -0.5f, 0.0f});
        floor.add_component<BoxCollider>().size = {20.0f, 1.0f, 20.0f};
        paddle = &e.create_object("Paddle");
        paddle->transform().set_position({-3.0f, 0.5f, 0.0f});
        paddle->add_component<BoxCollider>().size = {0.3f, 1.0f, 3.0f};
        paddle->add_component<RigidBody>().is_kinematic = true;
    }

    /// One frame: a new box comes in at the spawn point, `between` runs, the box is moved to
    /// its drop point, the paddle moves on, then the engine steps.
    template <class Between>
    void frame(int n, Between&& between) {
        Engine& e = world.engine();
        GameObject& box = e.create_object("Box" + std::to_string(n));
        box.transform().set_position({0.0f, 10.0f, 0.0f});
        box.add_component<BoxCollider>().size = vec3(0.5f);
        box.add_component<ContactLog>().out = &contacts;
        boxes.push_back(&box.add_component<RigidBody>());
        between();
        box.transform().set_position({0.3f * static_cast<float>(n % 5) - 0.6f, 1.0f + 0.6f * static_cast<float>(n % 3),
                                      0.25f * static_cast<float>(n % 4) - 0.4f});
        box.transform().set_euler_angles({7.0f * static_cast<float>(n), 0.0f, 11.0f * static_cast<float>(n)});
        between();
        paddle->transform().set_position({-3.0f + 0.05f * static_cast<float>(n), 0.5f, 0.0f});
        between();
        world.frames(1);
    }

    test::TestWorld world;
    GameObject* paddle = nullptr;
    std::vector<RigidBody*> boxes;
    std::vector<std::string> contacts;
};

/// Every query kind, aimed where the new box, the pile and the paddle are.
void ask_everything(Physics& physics) {
    std::vector<RaycastHit> hits;
    std::vector<Collider*> near;
    for (float x = -1.0f; x <= 1.0f; x += 0.5f) {
        (void)physics.raycast({x, 12.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
        (void)physics.raycast_all(hits, {-5.0f, 0.5f, x}, {1.0f, 0.0f, 0.0f});
        (void)physics.sphere_cast({x, 12.0f, 0.2f}, 0.3f, {0.0f, -1.0f, 0.0f});
        physics.overlap_sphere({x, 1.0f, 0.0f}, 0.8f, near);
    }
}

bool same_bits(const vec3& a, const vec3& b) { return std::memcmp(&a, &b, sizeof(vec3)) == 0; }
bool same_bits(const quat& a, const quat& b) { return std::memcmp(&a, &b, sizeof(quat)) == 0; }

// Colliders that came in since the last step are tested where they are now, beside the
// simulation rather than by bringing them into it: two worlds stepped alike end the same to
// the bit whether or not (and however often) anything asked between their frames.
TEST(PhysicsQueriesTest, QueriesBetweenFramesLeaveTheSimulationAsItWouldBe) {
    Pile quiet, asked;
    constexpr int kFrames = 90;
    for (int n = 0; n < kFrames; ++n) {
        quiet.frame(n, [] {});
        asked.frame(n, [&] { ask_everything(asked.world.engine().service<Physics>()); });
    }
    quiet.world.frames(60);
    asked.world.frames(60);
    ASSERT_EQ(quiet.boxes.size(), asked.boxes.size());
    bool any_moved = false;
    for (std::size_t i = 0; i < quiet.boxes.size(); ++i) {
        SCOPED_TRACE(i);
        const Transform& a = quiet.boxes[i]->transform();
        const Transform& b = asked.boxes[i]->transform();
        EXPECT_TRUE(same_bits(a.position(), b.position()));
        EXPECT_TRUE(same_bits(a.rotation(), b.rotation()));
        EXPECT_TRUE(same_bits(quiet.boxes[i]->velocity(), asked.boxes[i]->velocity()));
        EXPECT_TRUE(same_bits(quiet.boxes[i]->angular_velocity(), asked.boxes[i]->angular_velocity()));
        any_moved = any_moved || a.position().y < 0.5f;
    }
    EXPECT_TRUE(any_moved);  // the boxes fell onto the floor
    EXPECT_GT(quiet.contacts.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(quiet.contacts, asked.contacts);
}

TEST(PhysicsQueriesTest, QueriesSeeWhatCameInSinceTheStepWhereItIsNow) {
    register_physics_types();
    test::TestWorld world;
    Engine& e = world.engine();
    Physics& physics = e.service<Physics>();
    world.frames(1);
    // A box that came in at the origin and was moved 5 m up; a body whose child collider was
    // moved 2 m along x after the body came in.
    GameObject& moved = e.create_object("Moved");
    moved.add_component<BoxCollider>();
    moved.transform().set_position({0.0f, 5.0f, 0.0f});
    GameObject& body = e.create_object("Body");
    body.transform().set_position({10.0f, 0.0f, 0.0f});
    GameObject& part = e.create_object("Part", &body.transform());
    part.set_layer(4);
    part.add_component<SphereCollider>().radius = 0.5f;
    body.add_component<BoxCollider>().center = {0.0f, -3.0f, 0.0f};
    body.add_component<RigidBody>().is_kinematic = true;
    part.transform().set_local_position({2.0f, 0.0f, 0.0f});

    const auto up = physics.raycast({0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_FALSE(up.has_value());  // not where it came in
    const auto down = physics.raycast({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->collider->game_object().name(), "Moved");
    EXPECT_NEAR(down->distance, 4.5f, 1e-3f);
    const auto swept = physics.sphere_cast({0.0f, 10.0f, 0.3f}, 0.2f, {0.0f, -1.0f, 0.0f});
    ASSERT_TRUE(swept.has_value());
    EXPECT_NEAR(swept->distance, 4.3f, 1e-2f);
    EXPECT_EQ(physics.raycast_all({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).size(), 1u);

    // The child where it is now, with its own layer and collider; the body's other collider
    // where the body is.
    const auto child = physics.raycast({12.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 100.0f, 1u << 4);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->collider->game_object().name(), "Part");
    EXPECT_NEAR(child->distance, 4.5f, 1e-3f);
    EXPECT_FALSE(physics.raycast({10.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 100.0f, 1u << 4).has_value());
    const auto base = physics.raycast({10.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 100.0f, 1u << 0);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->collider->game_object().name(), "Body");
    EXPECT_NEAR(base->distance, 7.5f, 1e-3f);
    EXPECT_EQ(base->rigid_body, body.get_component<RigidBody>());
    const std::vector<Collider*> near = physics.overlap_sphere({12.0f, 0.0f, 0.0f}, 0.6f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0]->game_object().name(), "Part");

    // After the step the simulation holds them there itself.
    world.frames(1);
    ASSERT_TRUE(physics.raycast({12.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 100.0f, 1u << 4).has_value());
    EXPECT_NEAR(physics.raycast({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f})->distance, 4.5f, 1e-3f);
}

}  // namespace
}  // namespace engine
