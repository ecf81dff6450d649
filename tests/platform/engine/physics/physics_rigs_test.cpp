// A creature's kinematic body parts, carried along by its moving object: rays, contacts and
// ragdolls still see each part as its own collider and body.

#include "platform/engine/physics/physics.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace engine {
namespace {

class Events : public Component {
public:
    std::vector<std::string> seen;
    void on_collision_enter(const Collision& c) override { seen.push_back("hit " + c.collider->game_object().name()); }
};

constexpr int kPartLayer = 13;
constexpr int kHeadLayer = 22;
/// How far the creature walks along +x each frame, a frame being one fixed step (2.5 m/s).
constexpr float kStride = 0.05f;

struct PartSpec {
    const char* name;
    int layer;
    vec3 local;
};
constexpr std::array<PartSpec, 3> kParts{{{"Body", kPartLayer, {0.0f, 1.0f, 0.0f}},
                                          {"Head", kHeadLayer, {0.0f, 1.2f, 1.2f}},
                                          {"Tail", kPartLayer, {0.0f, 1.0f, -1.3f}}}};

struct Part {
    GameObject* object = nullptr;
    RigidBody* body = nullptr;
    Collider* collider = nullptr;
};

class RigTest : public ::testing::Test {
protected:
    RigTest() {
        register_physics_types();
        GameObject& ground = world.engine().create_object("Floor");
        ground.transform().set_position({0.0f, -0.5f, 0.0f});
        ground.add_component<BoxCollider>().size = {80.0f, 1.0f, 80.0f};
        creature = &world.engine().create_object("Creature");
        for (const PartSpec& spec : kParts) {
            GameObject& o = world.engine().create_object(spec.name, &creature->transform());
            o.set_layer(spec.layer);
            o.transform().set_local_position(spec.local);
            Part p{&o, &o.add_component<RigidBody>(), nullptr};
            p.body->is_kinematic = true;
            if (std::string(spec.name) == "Tail") {
                auto& capsule = o.add_component<CapsuleCollider>();
                capsule.radius = 0.2f;
                capsule.height = 1.2f;
                capsule.direction = 2;
                p.collider = &capsule;
            } else {
                p.collider = &o.add_component<BoxCollider>();
                static_cast<BoxCollider*>(p.collider)->size = vec3(0.6f);
            }
            parts.push_back(p);
        }
    }

    Physics& physics() { return world.engine().service<Physics>(); }

    /// Frames of the creature walking along +x, each one fixed step long so the physics world
    /// follows every move.
    void walk(int frames) {
        for (int i = 0; i < frames; ++i) {
            creature->transform().set_position(creature->transform().position() + vec3(kStride, 0.0f, 0.0f));
            world.frames(1, step());
        }
    }
    double step() { return world.engine().time().fixed_delta(); }
    float walk_speed() { return kStride / static_cast<float>(step()); }

    std::optional<RaycastHit> down_at(const vec3& p, std::uint32_t mask = kAllLayers) {
        return physics().raycast({p.x, 20.0f, p.z}, -kUp, 40.0f, mask);
    }

    int objects_in_world() {
        auto* w = static_cast<btDiscreteDynamicsWorld*>(physics().native_world_for_benchmark());
        return w->getNumCollisionObjects();
    }

    test::TestWorld world;
    GameObject* creature = nullptr;
    std::vector<Part> parts;
};

TEST_F(RigTest, AWalkingCreaturesPartsAreOneObjectYetEachHitNamesItsOwnPartAndBody) {
    walk(30);
    // The floor and the creature: its three parts move as one.
    EXPECT_EQ(objects_in_world(), 2);
    for (const Part& p : parts) {
        SCOPED_TRACE(p.object->name());
        const vec3 at = p.object->transform().position();
        EXPECT_NEAR(at.x, 30 * kStride, 1e-4f);
        const auto hit = down_at(at);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, p.collider);
        EXPECT_EQ(hit->rigid_body, p.body);
        EXPECT_EQ(p.collider->attached_rigid_body(), p.body);
        // Each part keeps its own layer: a mask without it passes through to the floor.
        const std::uint32_t others = kAllLayers & ~(1u << p.object->layer());
        ASSERT_TRUE(down_at(at, others).has_value());
        EXPECT_NE(down_at(at, others)->collider, p.collider);
        // Where the creature stood at the start nothing of it is left.
        EXPECT_FALSE(down_at(vec3(0.0f, 0.0f, at.z))->rigid_body);
    }
    // A folded body moves with its creature.
    EXPECT_NEAR(parts[0].body->velocity().x, walk_speed(), 0.05f);
}

TEST_F(RigTest, AnOverlapFindsAPartOfATurnedCreatureAtItsFarthestCornerOrTip) {
    creature->transform().set_rotation(glm::angleAxis(0.5f, kUp));
    walk(10);
    struct Case {
        const char* part;
        vec3 local_reach;  // the farthest point of the part from its centre, in its own frame
    };
    const Case cases[] = {{"Body", vec3(0.3f)}, {"Head", vec3(-0.3f, 0.3f, 0.3f)}, {"Tail", vec3(0.0f, 0.0f, -0.6f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const Part& p = *std::find_if(parts.begin(), parts.end(), [&](const Part& q) { return q.object->name() == c.part; });
        const Transform& t = p.object->transform();
        const vec3 reach = t.position() + t.rotation() * c.local_reach;
        const vec3 out = t.rotation() * glm::normalize(c.local_reach);
        const auto found = [&](float beyond) {
            const std::vector<Collider*> hits = physics().overlap_sphere(reach + out * beyond, 0.02f);
            return std::find(hits.begin(), hits.end(), p.collider) != hits.end();
        };
        EXPECT_TRUE(found(0.01f));
        EXPECT_FALSE(found(0.03f));
    }
}

TEST_F(RigTest, APartLetGoFallsAsARagdollKeepingItsStrideWhileTheRestWalkOn) {
    walk(30);
    Part& head = parts[1];
    head.body->is_kinematic = false;
    head.body->debris = true;
    world.frames(1, step());
    EXPECT_NEAR(head.body->velocity().x, walk_speed(), 0.1f);
    const float let_go_x = head.object->transform().position().x;
    // The creature stops, as a dead one does.
    world.frames(120, step());
    const vec3 fallen = head.object->transform().position();
    EXPECT_LT(fallen.y, 0.35f);
    EXPECT_GT(fallen.x, let_go_x + 0.2f);
    const auto on_floor = down_at(fallen, 1u << kHeadLayer);
    ASSERT_TRUE(on_floor.has_value());
    EXPECT_EQ(on_floor->collider, head.collider);
    EXPECT_EQ(on_floor->rigid_body, head.body);
    for (const Part* p : {&parts[0], &parts[2]}) {
        SCOPED_TRACE(p->object->name());
        const auto hit = down_at(p->object->transform().position());
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, p->collider);
    }
    // Made kinematic again, it walks with the rest from where it lies.
    head.body->is_kinematic = true;
    head.body->debris = false;
    walk(10);
    EXPECT_EQ(objects_in_world(), 2);
    EXPECT_EQ(down_at(head.object->transform().position())->collider, head.collider);
}

TEST_F(RigTest, APartMovedOnItsOwnOrRehungIsFoundWhereItIsNow) {
    walk(5);
    Part& tail = parts[2];
    const vec3 old_place = tail.object->transform().position();
    tail.object->transform().set_local_position({2.0f, 1.0f, -1.3f});
    walk(1);
    EXPECT_EQ(down_at(tail.object->transform().position())->collider, tail.collider);
    EXPECT_NE(down_at(old_place + vec3(kStride, 0.0f, 0.0f))->collider, tail.collider);

    // Hung under another creature, it follows that one.
    GameObject& other = world.engine().create_object("Other");
    other.transform().set_position({-10.0f, 0.0f, 0.0f});
    tail.object->transform().set_parent(&other.transform(), false);
    for (int i = 0; i < 10; ++i) {
        other.transform().set_position(other.transform().position() - vec3(0.0f, 0.0f, kStride));
        walk(1);
    }
    const vec3 hung = tail.object->transform().position();
    EXPECT_NEAR(hung.z, -1.3f - 10 * kStride, 1e-4f);
    EXPECT_EQ(down_at(hung)->collider, tail.collider);
    EXPECT_EQ(down_at(parts[0].object->transform().position())->collider, parts[0].collider);
    // Two creatures, two objects, besides the floor.
    EXPECT_EQ(objects_in_world(), 3);
}

TEST_F(RigTest, ABoxFallingOnAWalkingPartLandsOnItAndThePartHearsIt) {
    auto& events = parts[0].object->add_component<Events>();
    walk(2);
    GameObject& box = world.engine().create_object("Crate");
    box.transform().set_position(parts[0].object->transform().position() + vec3(0.0f, 2.0f, 0.0f));
    box.add_component<BoxCollider>().size = vec3(0.3f);
    box.add_component<RigidBody>().freeze_rotation = true;
    world.seconds(1.0);
    EXPECT_EQ(events.seen, std::vector<std::string>{"hit Crate"});
    // On top of the body's 0.6 m box, which stands at 1 m.
    EXPECT_NEAR(box.transform().position().y, 1.0f + 0.3f + 0.15f, 0.05f);
}

TEST_F(RigTest, PartsGoingInactiveOrDestroyedLeaveTheRestInPlace) {
    walk(5);
    Part& head = parts[1];
    head.object->set_active(false);
    walk(1);
    EXPECT_NE(down_at(head.object->transform().position())->collider, head.collider);
    EXPECT_EQ(down_at(parts[0].object->transform().position())->collider, parts[0].collider);
    head.object->set_active(true);
    walk(1);
    EXPECT_EQ(down_at(head.object->transform().position())->collider, head.collider);

    world.engine().destroy(*parts[0].object);
    walk(1);
    EXPECT_FALSE(down_at(creature->transform().position() + kParts[0].local)->rigid_body);
    EXPECT_EQ(down_at(parts[2].object->transform().position())->collider, parts[2].collider);
    // The whole creature gone: only the floor remains.
    world.engine().destroy(*creature);
    world.frames(2);
    EXPECT_EQ(objects_in_world(), 1);
}

}  // namespace
}  // namespace engine
