// Bodies whose objects go inactive and come back, as pooled objects do.

#include "platform/engine/physics/physics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_world.h"

namespace engine {
namespace {

// Keeps events in the order they arrive, so comparing the whole list also catches a repeated or
// unexpected one.
class Events : public Component {
public:
    std::vector<std::string> seen;
    void on_trigger_enter(Collider& other) override { seen.push_back("enter " + other.game_object().name()); }
    void on_collision_enter(const Collision& c) override { seen.push_back("hit " + c.collider->game_object().name()); }
};

/// Where a pooled crate's box sits among its components.
enum class Layout { BodyFirst, ColliderFirst, ColliderOnChild };

const char* name_of(Layout l) {
    switch (l) {
        case Layout::BodyFirst: return "body first";
        case Layout::ColliderFirst: return "collider first";
        case Layout::ColliderOnChild: return "collider on a child";
    }
    return "";
}

// Each test gets a fresh world with only the floor in it. The loops inside a test share that
// world, so a pass destroys what it made before the next one builds its crate in the same spot.
class ParkingTest : public ::testing::Test {
protected:
    ParkingTest() {
        register_physics_types();
        GameObject& ground = engine().create_object("Floor");
        // The floor box is 1 m thick and centred at -0.5, so its top is at y = 0, and a 1 m crate
        // at rest has its centre at 0.5 and its top at 1.
        ground.transform().set_position({0.0f, -0.5f, 0.0f});
        ground.set_active(false);
        ground.add_component<BoxCollider>().size = {40.0f, 1.0f, 40.0f};
        ground.set_active(true);
        floor_events = &ground.add_component<Events>();
    }

    Engine& engine() { return world.engine(); }
    Physics& physics() { return engine().service<Physics>(); }

    /// A crate with a 1 m box, built inactive as a pool's clone is, then spawned at `at`.
    GameObject& crate(Layout layout, const vec3& at) {
        GameObject& root = engine().create_object("Crate");
        root.set_active(false);
        if (layout == Layout::ColliderFirst) box = &root.add_component<BoxCollider>();
        body = &root.add_component<RigidBody>();
        // Without rotation the crate can't tip, so its top stays half a box above its centre in
        // the height checks.
        body->freeze_rotation = true;
        if (layout == Layout::BodyFirst) box = &root.add_component<BoxCollider>();
        if (layout == Layout::ColliderOnChild)
            box = &engine().create_object("Box", &root.transform()).add_component<BoxCollider>();
        spawn(root, at, vec3(0.0f));
        return root;
    }

    /// As a pool spawns: placed, activated, then given its velocity.
    void spawn(GameObject& o, const vec3& at, const vec3& velocity) {
        o.transform().set_position(at);
        o.set_active(true);
        // An object whose body has been destroyed can still be spawned; the velocity is then
        // ignored.
        if (auto* b = o.get_component<RigidBody>()) b->set_velocity(velocity);
    }

    /// The first solid thing straight down through (x, z) from 20 m up.
    std::optional<RaycastHit> down_at(float x, float z, std::uint32_t mask = kAllLayers,
                                      QueryTriggers triggers = QueryTriggers::Ignore) {
        // The ray runs from y = 20 down to y = -20, so it reaches the floor wherever nothing solid
        // stands above it.
        return physics().raycast({x, 20.0f, z}, -kUp, 40.0f, mask, triggers);
    }

    test::TestWorld world;
    Events* floor_events = nullptr;
    // Both pointers refer to the crate made last. crate() overwrites them, and they must not be
    // followed once that component or its object is destroyed.
    RigidBody* body = nullptr;
    BoxCollider* box = nullptr;
};

TEST_F(ParkingTest, AParkedBodyIsGoneAndComesBackWhereItIsSpawnedWithItsVelocity) {
    for (Layout layout : {Layout::BodyFirst, Layout::ColliderFirst, Layout::ColliderOnChild}) {
        SCOPED_TRACE(name_of(layout));
        GameObject& o = crate(layout, {0.0f, 0.5f, 0.0f});
        world.seconds(0.5);
        ASSERT_TRUE(down_at(0.0f, 0.0f).has_value());
        EXPECT_NEAR(down_at(0.0f, 0.0f)->point.y, 1.0f, 0.03f);

        o.set_active(false);
        EXPECT_FALSE(body->is_registered());
        EXPECT_FALSE(box->is_registered());
        // Not hit by rays, not in the way of a falling ball, not seen by a trigger.
        EXPECT_NEAR(down_at(0.0f, 0.0f)->point.y, 0.0f, 0.03f);
        GameObject& ball = engine().create_object("Ball");
        // The ball drops through the spot where the crate was parked. It comes to rest at its
        // radius, 0.25; on top of a crate still in the way it would stop at 1.25.
        ball.transform().set_position({0.0f, 3.0f, 0.0f});
        ball.add_component<SphereCollider>().radius = 0.25f;
        ball.add_component<RigidBody>();
        GameObject& zone = engine().create_object("Zone");
        // The zone covers the parked crate's place, so a crate still present there would add its
        // own entry beside the ball's.
        zone.transform().set_position({0.0f, 0.5f, 0.0f});
        auto& zone_box = zone.add_component<BoxCollider>();
        zone_box.is_trigger = true;
        auto& zone_events = zone.add_component<Events>();
        world.seconds(1.5);
        EXPECT_NEAR(ball.transform().position().y, 0.25f, 0.03f);
        EXPECT_EQ(zone_events.seen, std::vector<std::string>{"enter Ball"});
        engine().destroy(ball);
        world.frames(1);

        // Spawned 4 m up and 5 m along x, thrown along +x at 2 m/s: it lands and is hit again.
        floor_events->seen.clear();
        zone_events.seen.clear();
        spawn(o, {5.0f, 4.5f, 0.0f}, {2.0f, 0.0f, 0.0f});
        EXPECT_TRUE(body->is_registered());
        EXPECT_TRUE(box->is_registered());
        // Asked before the world steps: the ray must already find the crate at its new place, with
        // its top at 4.5 + 0.5 = 5.
        EXPECT_NEAR(down_at(5.0f, 0.0f)->point.y, 5.0f, 0.03f);
        EXPECT_FALSE(down_at(0.0f, 0.0f, kAllLayers, QueryTriggers::Ignore)->rigid_body);
        world.seconds(0.5);
        // Half a second at 2 m/s moves it from x = 5 to 6, while gravity takes about 1.23 m off
        // its height, from 4.5 to 3.27. The wider tolerance on y leaves room for the fixed steps
        // of the simulation.
        EXPECT_NEAR(o.transform().position().x, 6.0f, 0.06f);
        EXPECT_NEAR(o.transform().position().y, 4.5f - 0.5f * 9.81f * 0.25f, 0.15f);
        world.seconds(1.5);
        EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f);
        // Exactly one landing, reported under the name of the object that holds the collider:
        // "Box" when it sits on a child, "Crate" otherwise.
        EXPECT_EQ(floor_events->seen, std::vector<std::string>{"hit " + box->game_object().name()});
        const auto hit = down_at(o.transform().position().x, 0.0f);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->rigid_body, body);
        EXPECT_EQ(hit->collider, box);
        // The zone is still at x = 0. An entry here would mean the crate had come back for a
        // moment at the place where it was parked.
        EXPECT_TRUE(zone_events.seen.empty());
        engine().destroy(o);
        engine().destroy(zone);
        world.frames(1);
    }
}

TEST_F(ParkingTest, ACrateDestroyedWhileParkedLetsGoOfWhatItKept) {
    enum class Gone { Object, Body, Collider };
    for (Gone gone : {Gone::Object, Gone::Body, Gone::Collider}) {
        for (Layout layout : {Layout::BodyFirst, Layout::ColliderOnChild}) {
            SCOPED_TRACE(std::string(name_of(layout)) + ", destroyed: " +
                         (gone == Gone::Object ? "object" : gone == Gone::Body ? "body" : "collider"));
            GameObject& o = crate(layout, {0.0f, 0.5f, 0.0f});
            world.frames(5);
            o.set_active(false);
            world.frames(1);
            // The destruction happens while the crate is inactive, when its body and box are
            // already out of the world, and a frame runs before anything is spawned again.
            if (gone == Gone::Object) engine().destroy(o);
            if (gone == Gone::Body) engine().destroy(*body);
            if (gone == Gone::Collider) engine().destroy(*box);
            world.frames(1);
            // With the whole object gone, o, body and box are all dead, so only the other two
            // cases spawn and later destroy o.
            if (gone != Gone::Object) {
                spawn(o, {0.0f, 2.5f, 0.0f}, vec3(0.0f));
                world.seconds(1.0);
            }
            const auto hit = down_at(0.0f, 0.0f);
            ASSERT_TRUE(hit.has_value());
            switch (gone) {
                case Gone::Object:
                case Gone::Collider:  // the body has no shape left: nothing to hit, it falls on
                    EXPECT_EQ(hit->collider->game_object().name(), "Floor");
                    break;
                case Gone::Body:  // the box stays where it was spawned, a static collider
                    EXPECT_EQ(hit->collider, box);
                    EXPECT_EQ(hit->rigid_body, nullptr);
                    // Spawned at 2.5, the box has its top at 3.0 and is still there after a
                    // second, because no body makes it fall.
                    EXPECT_NEAR(hit->point.y, 3.0f, 0.03f);
                    break;
            }
            if (gone != Gone::Object) engine().destroy(o);
            world.frames(1);
        }
    }
}

TEST_F(ParkingTest, ACollidersChangesWhileParkedHoldWhenItComesBack) {
    enum class Change { Size, Trigger, Layer, Disabled, ChildInactive };
    struct Case {
        Change change;
        const char* name;
    };
    for (const Case& k : {Case{Change::Size, "size"}, Case{Change::Trigger, "trigger"}, Case{Change::Layer, "layer"},
                          Case{Change::Disabled, "disabled"}, Case{Change::ChildInactive, "child inactive"}}) {
        SCOPED_TRACE(k.name);
        // The box sits on a child so that its layer and active state can change separately from
        // those of the body's object.
        GameObject& o = crate(Layout::ColliderOnChild, {0.0f, 0.5f, 0.0f});
        // These events sit on the crate's root, beside the body, and still hear what the child's
        // box touches.
        auto& events = o.add_component<Events>();
        world.frames(5);
        o.set_active(false);
        events.seen.clear();  // its landing when first spawned
        switch (k.change) {
            case Change::Size: box->size = vec3(2.0f); break;
            case Change::Trigger: box->is_trigger = true; break;
            case Change::Layer: box->game_object().set_layer(5); break;
            case Change::Disabled: box->set_enabled(false); break;
            case Change::ChildInactive: box->game_object().set_active(false); break;
        }
        world.frames(1);
        // A height of 1.0 suits the resized box, whose half height is 1: it starts just on the
        // floor with its top at 2.0. A box that had kept its old size would show its top at 1.5
        // and settle at 0.5.
        spawn(o, {0.0f, 1.0f, 0.0f}, vec3(0.0f));
        // Taken before the world steps, so it shows the state right after the spawn. It sees layer
        // 0 only, which hides a box moved to layer 5, and it includes triggers, which a plain
        // down_at() would pass through.
        const auto hit = down_at(0.0f, 0.0f, 1u << 0, QueryTriggers::Collide);
        ASSERT_TRUE(hit.has_value());
        world.seconds(1.0);
        switch (k.change) {
            case Change::Size:  // a 2 m box, on the floor
                EXPECT_NEAR(hit->point.y, 2.0f, 0.03f);
                EXPECT_NEAR(o.transform().position().y, 1.0f, 0.03f);
                break;
            case Change::Trigger:  // a trigger riding on a body without a shape: it falls through
                EXPECT_EQ(hit->collider, box);
                // A free fall of one second covers about 4.9 m, so a body with nothing to hold it
                // is well below -1, the underside of the floor.
                EXPECT_LT(o.transform().position().y, -1.0f);
                EXPECT_EQ(events.seen, std::vector<std::string>{"enter Floor"});
                break;
            case Change::Layer: {  // on layer 5 now, not 0
                EXPECT_EQ(hit->collider->game_object().name(), "Floor");
                const auto on_five = down_at(0.0f, 0.0f, 1u << 5);
                ASSERT_TRUE(on_five.has_value());
                EXPECT_EQ(on_five->collider, box);
                EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f);
                break;
            }
            case Change::Disabled:
            case Change::ChildInactive: {  // no shape: nothing is hit and the body falls
                EXPECT_EQ(hit->collider->game_object().name(), "Floor");
                EXPECT_LT(o.transform().position().y, -1.0f);
                // The shape is given back while the body is active and already falling below the
                // floor; the box must register again and rejoin the same body.
                if (k.change == Change::Disabled) box->set_enabled(true);
                else box->game_object().set_active(true);
                EXPECT_EQ(down_at(0.0f, o.transform().position().z, kAllLayers)->collider->game_object().name(),
                          "Floor");  // above it, the floor still comes first
                EXPECT_TRUE(box->is_registered());
                EXPECT_EQ(box->attached_rigid_body(), body);
                break;
            }
        }
        engine().destroy(o);
        world.frames(1);
    }
}

}  // namespace
}  // namespace engine
