/*
 * Runs the physics service inside small test worlds and checks what it reports: ray, sweep and
 * overlap queries, rigid body motion, trigger and contact callbacks, ignore rules, the character
 * mover and the registered types. The fixtures place objects through shared helpers, let frames or
 * fixed steps run, then compare positions, hits and recorded events with values worked out from
 * the scene's geometry. Order matters throughout: a change may be visible to a query at once, yet
 * reach contacts and resting bodies after a step, so the tests advance time between changing and
 * checking. Tests that loop over variants either build a fresh world for each or destroy what they
 * made and run a frame.
 */
#include "platform/engine/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace engine {
namespace {

/// Writes down every physics callback its object receives, by the other object's name.
class Recorder : public Component {
public:
    // Kept in the order the callbacks arrive, so comparing the whole vector checks order and count
    // at once. A repeated enter or a missing exit fails a test just as a wrong name does.
    std::vector<std::string> events;
    // Copies of the contacts behind the "hit" entries, in the same order, so their numbers can be
    // checked after the step that reported them. The collider and body pointers inside still refer
    // to live components and say nothing once those are destroyed.
    std::vector<Collision> collisions;
    // Optional; when empty, an enter is just recorded. A test sets it to run code from within the
    // callback, such as destroying the other object or throwing.
    std::function<void(Collider&)> on_enter;

    void on_trigger_enter(Collider& other) override {
        // Recorded before the hook runs. The hook may throw or destroy the other object, and the
        // event must be in the list either way; the test of throwing callbacks counts on finding
        // "enter B" although its hook throws.
        events.push_back("enter " + other.game_object().name());
        if (on_enter) on_enter(other);
    }
    void on_trigger_exit(Collider& other) override { events.push_back("exit " + other.game_object().name()); }
    void on_collision_enter(const Collision& c) override {
        events.push_back("hit " + c.collider->game_object().name());
        collisions.push_back(c);
    }
};

// Base of the fixtures here. It owns one world and the helpers that fill it. Objects made by the
// helpers belong to the engine, so tests hold references and remove objects with engine().destroy.
class PhysicsTest : public ::testing::Test {
protected:
    // Runs after the world member is built and before a test body starts. Tests that create
    // further worlds of their own don't register the types again; they lean on this call.
    PhysicsTest() { register_physics_types(); }

    Engine& engine() { return world.engine(); }
    Physics& physics() { return engine().service<Physics>(); }

    // Creates an active object without a collider. Components added to it afterwards register
    // while it is active, so fields set later count as changes to a registered component; box()
    // and terrain() switch the object off first to avoid that.
    GameObject& object(const std::string& name, const vec3& position, int layer = 0) {
        GameObject& o = engine().create_object(name);
        o.transform().set_position(position);
        o.set_layer(layer);
        return o;
    }
    // Position is the box's centre and size its full extent: a box at z = 5 with size 1 has its
    // near face at z = 4.5. No RigidBody is added, so hits on it report a null body unless a test
    // adds one.
    BoxCollider& box(const std::string& name, const vec3& position, const vec3& size, int layer = 0,
                     bool trigger = false) {
        GameObject& o = object(name, position, layer);
        // Fields are set before the collider registers, as a scene build does.
        o.set_active(false);
        auto& b = o.add_component<BoxCollider>();
        b.size = size;
        b.is_trigger = trigger;
        o.set_active(true);
        return b;
    }
    /// A 20 m × 1 m × 20 m floor whose top is at y = 0.
    BoxCollider& floor() { return box("Floor", {0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 20.0f}); }
    /// A terrain of `resolution` × `resolution` samples (fractions of `size.y`) from `corner`.
    TerrainCollider& terrain(const vec3& corner, const vec3& size, int resolution, std::vector<float> heights) {
        // The object stands at the terrain's lowest x and z corner, not at its middle. Samples are
        // stored row by row with x running fastest: in a 5 × 5 grid, heights[0] to heights[4]
        // share the lowest z. A fraction of 0.25 with size.y = 4 is 1 m above the corner.
        GameObject& o = object("Ground", corner);
        o.set_active(false);
        auto& t = o.add_component<TerrainCollider>();
        t.size = size;
        t.resolution = resolution;
        // Must hold resolution × resolution values by the time the object is switched on below,
        // since that is when a wrong count is logged and the terrain made flat.
        t.heights = std::move(heights);
        o.set_active(true);
        return t;
    }

    // Lives in the base class, so it is already built when a derived fixture's constructor or
    // member initialisers create objects in it.
    test::TestWorld world;
};

// ---- queries -----------------------------------------------------------------------------

class QueryTest : public PhysicsTest {
protected:
    // Along +z from the origin: a trigger at z = 2, a layer-0 box face at z = 4.5 and a
    // layer-3 box face at z = 9.5.
    QueryTest() {
        box("Trigger", {0.0f, 0.0f, 2.0f}, vec3(1.0f), 0, true);
        box("Near", {0.0f, 0.0f, 5.0f}, vec3(1.0f), 0);
        box("Far", {0.0f, 0.0f, 10.0f}, vec3(1.0f), 3);
    }
};

// Each row changes the mask, the trigger rule or the reach, and names the box that should then be
// the closest one left. The faces toward the origin stand at z = 1.5, 4.5 and 9.5, which gives the
// expected distances; a limit of 4.0 ends half a metre short of the nearest solid face.
TEST_F(QueryTest, RaycastReturnsTheClosestHitThatPassesMaskTriggersAndDistance) {
    struct Case {
        std::uint32_t mask;
        QueryTriggers triggers;
        float max_distance;
        const char* expected;  // nullptr: no hit
        float distance;
    };
    const Case cases[] = {
        {kAllLayers, QueryTriggers::Ignore, 100.0f, "Near", 4.5f},
        {kAllLayers, QueryTriggers::Collide, 100.0f, "Trigger", 1.5f},
        {1u << 3, QueryTriggers::Ignore, 100.0f, "Far", 9.5f},
        {1u << 3, QueryTriggers::Collide, 100.0f, "Far", 9.5f},  // the trigger is on layer 0
        {kAllLayers, QueryTriggers::Ignore, 4.0f, nullptr, 0.0f},
        {1u << 5, QueryTriggers::Collide, 100.0f, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "none");
        // The direction is given with length 2 on purpose. Distances and the limit must still be
        // in metres: "Near" is expected at 4.5, not at the 2.25 that counting in direction lengths
        // would give.
        const auto hit = physics().raycast(vec3(0.0f), {0.0f, 0.0f, 2.0f}, c.max_distance, c.mask, c.triggers);
        // An assert rather than an expect: the lines below read through the optional, so a wrong
        // answer has to end the test here. Rows that expect no hit leave by the continue.
        ASSERT_EQ(hit.has_value(), c.expected != nullptr);
        if (!hit) continue;
        EXPECT_EQ(hit->collider->game_object().name(), c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        // The ray starts at the origin and runs along z, so the hit's z equals its distance. The
        // normal points back toward the ray's start, hence -1.
        EXPECT_NEAR(hit->point.z, c.distance, 1e-3f);
        EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f);
        EXPECT_EQ(hit->rigid_body, nullptr);
    }
}

TEST_F(QueryTest, RaycastAllReportsEveryHitWithItsOwnDistance) {
    std::vector<RaycastHit> hits(5);  // stale content must go
    // This overload fills the caller's vector and returns the count, which has to agree with the
    // vector's size. The five entries put in beforehand would leave a size of 5 if they were
    // appended to or merely overwritten.
    const std::size_t n =
        physics().raycast_all(hits, vec3(0.0f), kForward, 100.0f, kAllLayers, QueryTriggers::Collide);
    ASSERT_EQ(n, 3u);
    ASSERT_EQ(hits.size(), 3u);
    // Gathered in a set since the hits are not expected in a given order. The size check above
    // covers duplicates, which a set would hide.
    std::set<std::string> names;
    for (const RaycastHit& h : hits) {
        names.insert(h.collider->game_object().name());
        // Each box's front face is half a metre before its centre.
        EXPECT_NEAR(h.distance, h.collider->transform().position().z - 0.5f, 1e-3f);
        // The point and the distance must belong to the same hit: going that far from the origin
        // along +z has to end at the point, within a millimetre.
        EXPECT_NEAR(glm::length(h.point - vec3(0.0f, 0.0f, h.distance)), 0.0f, 1e-3f);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Trigger", "Near", "Far"}));

    // The overload that returns its own vector. The mask leaves layer 3, so the nearer boxes on
    // layer 0 are skipped rather than ending the ray. The check after it aims backward, where
    // there is nothing, and expects an empty list.
    const auto solid_far = physics().raycast_all(vec3(0.0f), kForward, 100.0f, 1u << 3);
    ASSERT_EQ(solid_far.size(), 1u);
    EXPECT_EQ(solid_far[0].collider->game_object().name(), "Far");
    EXPECT_TRUE(physics().raycast_all(vec3(0.0f), -kForward).empty());
}

TEST_F(QueryTest, LinecastStopsAtItsEnd) {
    // Takes two end points instead of a direction and a length. The solid face is at z = 4.5, so
    // an end at 4.4 falls 10 cm short and one at 4.6 goes 10 cm in. The trigger on the way at z =
    // 2 is passed by default.
    EXPECT_FALSE(physics().linecast(vec3(0.0f), {0.0f, 0.0f, 4.4f}).has_value());
    const auto hit = physics().linecast(vec3(0.0f), {0.0f, 0.0f, 4.6f});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->game_object().name(), "Near");
}

TEST_F(QueryTest, SphereCastHitsWhatAThinRayMisses) {
    // The line at x = 0.8 passes beside every box (their faces are at |x| = 0.5).
    const vec3 origin{0.8f, 0.0f, 0.0f};
    // Shows first that the bare line is clear, so the hit below can come from the sphere's radius
    // alone. The line runs 0.3 m beside the boxes' faces, less than the 0.5 m radius.
    EXPECT_FALSE(physics().raycast(origin, kForward).has_value());
    const auto hit = physics().sphere_cast(origin, 0.5f, kForward);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->game_object().name(), "Near");
    // The sphere first touches the box's edge at x = 0.5, z = 4.5.
    const float expected = 4.5f - std::sqrt(0.5f * 0.5f - 0.3f * 0.3f);
    // The centre passes 0.8 - 0.5 = 0.3 m beside the edge. With a radius of 0.5 it touches when it
    // is sqrt(0.25 - 0.09) = 0.4 m short of the edge along z, so the sweep ends at 4.5 - 0.4 =
    // 4.1. The distance is the centre's travel, while the point is on the box.
    EXPECT_NEAR(hit->distance, expected, 0.05f);
    EXPECT_NEAR(hit->point.x, 0.5f, 0.05f);
    EXPECT_NEAR(hit->point.z, 4.5f, 0.05f);

    // The same sweep meets the trigger first once triggers count, its face being 3 m nearer than
    // that of "Near". Layer 7 holds nothing, so the last sweep must come back empty.
    const auto trigger = physics().sphere_cast(origin, 0.5f, kForward, 100.0f, kAllLayers, QueryTriggers::Collide);
    ASSERT_TRUE(trigger.has_value());
    EXPECT_EQ(trigger->collider->game_object().name(), "Trigger");
    EXPECT_FALSE(physics().sphere_cast(origin, 0.5f, kForward, 100.0f, 1u << 7).has_value());
}

TEST_F(QueryTest, OverlapSphereListsEachTouchingColliderOnce) {
    // Asks with a sphere reaching from z = 2.3 to 4.7: it cuts into the trigger, which ends at
    // 2.5, and into "Near", which starts at 4.5, but stays far from "Far" at 9.5.
    auto names = [&](std::uint32_t mask, QueryTriggers triggers) {
        std::set<std::string> out;
        for (Collider* c : physics().overlap_sphere({0.0f, 0.0f, 3.5f}, 1.2f, mask, triggers))
            out.insert(c->game_object().name());
        return out;
    };
    EXPECT_EQ(names(kAllLayers, QueryTriggers::Ignore), (std::set<std::string>{"Near"}));
    EXPECT_EQ(names(kAllLayers, QueryTriggers::Collide), (std::set<std::string>{"Trigger", "Near"}));
    EXPECT_TRUE(names(1u << 3, QueryTriggers::Collide).empty());
    // Counts the raw list instead of a set of names, so a collider listed twice would show. The
    // small sphere lies inside the box without reaching a face, which must still count as an
    // overlap.
    EXPECT_EQ(physics().overlap_sphere({0.0f, 0.0f, 5.0f}, 0.1f).size(), 1u);  // wholly inside
}

// A sphere overlaps what its shape reaches, not what the bounds do: a turned box's cut-off
// corner, the terrain's surface, a body's children each on its own layer.
TEST_F(PhysicsTest, OverlapSphereTestsTheShapesThemselves) {
    // 1 m high at the middle.
    terrain({-10.0f, 0.0f, -10.0f}, {20.0f, 4.0f, 20.0f}, 3, {0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f});
    BoxCollider& turned = box("Turned", {5.0f, 3.0f, 0.0f}, vec3(1.0f));
    turned.transform().set_euler_angles({0.0f, 45.0f, 0.0f});  // its corners reach 0.71 m along x and z
    // A body with two colliders on different objects: "Part" at the body's position on layer 4,
    // and the body's own sphere 2 m higher on layer 0. The cases below ask for them by mask to see
    // that each keeps its own layer.
    GameObject& body = object("Body", {-5.0f, 3.0f, 0.0f});
    GameObject& part = engine().create_object("Part", &body.transform());
    part.set_layer(4);
    part.add_component<SphereCollider>().radius = 0.5f;
    body.add_component<SphereCollider>().center = {0.0f, 2.0f, 0.0f};
    body.add_component<RigidBody>().is_kinematic = true;
    // Lets the simulation take in the turned box and the finished body, so the cases test
    // colliders it already holds.
    world.frames(1);
    struct Case {
        const char* what;
        vec3 center;
        float radius;
        std::uint32_t mask;
        std::set<std::string> found;
    };
    // The peak is 0.25 × 4 = 1 m high: a sphere with its bottom at 1.05 misses it, one at 0.85
    // doesn't. By the cut-off corner the sphere's centre is inside the box's bounds, but (0.6 +
    // 0.6) / sqrt(2) = 0.85 m out along the face's normal; less 0.5 m to the face, that leaves
    // 0.35 m, more than its 0.2 m radius. At the corner the gap is 0.8 - 0.71 = 0.09 m, so it
    // touches.
    const Case cases[] = {
        {"above the peak", {0.0f, 1.3f, 0.0f}, 0.25f, kAllLayers, {}},
        {"into the peak", {0.0f, 1.1f, 0.0f}, 0.25f, kAllLayers, {"Ground"}},
        {"by the turned box's cut-off corner", {5.6f, 3.0f, 0.6f}, 0.2f, kAllLayers, {}},
        {"at the turned box's corner", {5.8f, 3.0f, 0.0f}, 0.2f, kAllLayers, {"Turned"}},
        {"the body's part on its layer", {-5.0f, 3.0f, 0.0f}, 0.1f, 1u << 4, {"Part"}},
        {"the body's part off the mask", {-5.0f, 3.0f, 0.0f}, 0.1f, 1u << 0, {}},
        {"both of the body's colliders", {-5.0f, 4.2f, 0.0f}, 0.8f, kAllLayers, {"Part", "Body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> found;
        for (Collider* hit : physics().overlap_sphere(c.center, c.radius, c.mask))
            found.insert(hit->game_object().name());
        // Compares the complete set, so an extra collider fails the case as much as a missing one.
        // For the empty sets this is the whole check.
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(PhysicsTest, QueriesSeeCollidersMovedOrResizedAfterTheyRegistered) {
    // The collider registers at the origin with its default size. Size and position change
    // afterwards and no frame runs before the ray, so the query itself has to notice. The near
    // face is then at 6 - 2 / 2 = 5.
    auto& b = engine().create_object("Late").add_component<BoxCollider>();
    b.size = vec3(2.0f);
    b.transform().set_position({0.0f, 0.0f, 6.0f});
    auto hit = physics().raycast(vec3(0.0f), kForward);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);

    world.frames(2);  // a fixed step has synced it: later moves are picked up at the next one
    b.transform().set_position({0.0f, 0.0f, 8.0f});
    world.frames(2);
    hit = physics().raycast(vec3(0.0f), kForward);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->distance, 7.0f, 1e-3f);

    // Going inactive must be visible to the very next query; no frame runs between the two lines.
    b.game_object().set_active(false);
    EXPECT_FALSE(physics().raycast(vec3(0.0f), kForward).has_value());
}

// What the fixed step picks up of a registered collider changed afterwards: fields written
// directly, and moves of any transform above it.
TEST_F(PhysicsTest, CollidersChangedAfterTheyRegisteredAreSyncedAtTheNextStep) {
    // The change gets both the parent and the box, as a collider's place depends on the transforms
    // above it as well as on its own fields. A negative distance stands for no hit.
    struct Case {
        const char* name;
        std::function<void(GameObject& parent, BoxCollider& b)> change;
        float distance;  // of the box's face from a ray along +z from the origin
    };
    // Unchanged, the face is at 6 - 0.5 = 5.5. Scaling the parent by 2 moves the centre to 12 and
    // makes the half size 1, so 11. A size of 3 gives 6 - 1.5 = 4.5, and a centre offset of -1
    // gives 5 - 0.5 = 4.5. A trigger is passed by the ray, which ignores triggers by default.
    const Case cases[] = {
        {"unchanged", [](GameObject&, BoxCollider&) {}, 5.5f},
        {"parent moved", [](GameObject& p, BoxCollider&) { p.transform().set_position({0.0f, 0.0f, 2.0f}); }, 7.5f},
        {"parent scaled", [](GameObject& p, BoxCollider&) { p.transform().set_local_scale(vec3(2.0f)); }, 11.0f},
        {"size", [](GameObject&, BoxCollider& b) { b.size = vec3(3.0f); }, 4.5f},
        {"centre", [](GameObject&, BoxCollider& b) { b.center = {0.0f, 0.0f, -1.0f}; }, 4.5f},
        {"made a trigger", [](GameObject&, BoxCollider& b) { b.is_trigger = true; }, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case keeps one change from leaking into the next, and gives each case
        // its own settled start.
        test::TestWorld fresh;
        Physics& p = fresh.engine().service<Physics>();
        GameObject& parent = fresh.engine().create_object("Parent");
        GameObject& o = fresh.engine().create_object("Box", &parent.transform());
        o.transform().set_local_position({0.0f, 0.0f, 6.0f});
        auto& b = o.add_component<BoxCollider>();
        fresh.frames(3);  // synced and settled: from here on only a change may cost the step anything
        c.change(parent, b);
        fresh.frames(2);
        const auto hit = p.raycast(vec3(0.0f), kForward);
        ASSERT_EQ(hit.has_value(), c.distance > 0.0f);
        if (hit) {
            EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        }
    }
}

// ---- terrain -------------------------------------------------------------------------------

TEST_F(PhysicsTest, TerrainRayHitsMatchHeightAtAndReportTextureCoordinates) {
    // Five samples over 40 m make cells of 10 m. The uneven heights give neighbouring cells
    // different slopes, so a swapped axis or the wrong diagonal would put the surface at a
    // different height. The fractions reach both 0 and 1, so the surface spans the full range from
    // y = 2 to 8.
    TerrainCollider& t = terrain({-10.0f, 2.0f, -20.0f}, {40.0f, 6.0f, 40.0f}, 5,
                                 {0.0f, 0.2f, 0.9f, 0.1f, 0.0f,   //
                                  0.5f, 1.0f, 0.3f, 0.0f, 0.4f,   //
                                  0.0f, 0.1f, 0.7f, 0.6f, 0.2f,   //
                                  0.3f, 0.0f, 0.2f, 1.0f, 0.8f,   //
                                  0.1f, 0.9f, 0.0f, 0.5f, 0.0f});
    // Grid samples, points either side of cell diagonals, and the far corner.
    const vec2 points[] = {{-10.0f, -20.0f}, {0.0f, -10.0f}, {-7.0f, -18.0f}, {-1.0f, -11.5f},
                           {13.0f, 4.0f},    {29.9f, 19.9f}, {5.5f, 1.5f}};
    for (const vec2& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        // Starts well above the highest possible point, y = 8. The hit is then compared with
        // height_at, which must describe the same surface as the collision shape does.
        const auto hit = physics().raycast({p.x, 50.0f, p.y}, -kUp);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->collider, &t);
        EXPECT_NEAR(hit->point.y, t.height_at(p.x, p.y), 1e-3f);
        // Texture coordinates are the fraction of the way across the terrain from its corner:
        // world x = 0 is 10 m in of 40, so 0.25.
        EXPECT_NEAR(hit->texture_coord.x, (p.x + 10.0f) / 40.0f, 1e-4f);
        EXPECT_NEAR(hit->texture_coord.y, (p.y + 20.0f) / 40.0f, 1e-4f);
        // A sphere dropped there touches the surface at a point of it (terrains are swept
        // in pieces: from 50 m up it crosses several).
        const auto ball = physics().sphere_cast({p.x, 50.0f, p.y}, 0.5f, -kUp);
        ASSERT_TRUE(ball.has_value());
        EXPECT_EQ(ball->collider, &t);
        // On a slope the ball touches beside its axis, so the height is looked up at the contact's
        // own x and z rather than at the point it was dropped over.
        EXPECT_NEAR(ball->point.y, t.height_at(ball->point.x, ball->point.z), 0.02f);
        // The ball contains the point at its centre, so it has to touch the ground no later than a
        // ray from that centre would. A larger distance would mean the sweep went past the
        // surface.
        EXPECT_LE(ball->distance, 50.0f - hit->point.y);
    }
    EXPECT_FLOAT_EQ(t.height_at(0.0f, -10.0f), 2.0f + 6.0f * 1.0f);  // sample (1, 1)
    EXPECT_FLOAT_EQ(t.height_at(-100.0f, -100.0f), 2.0f);           // clamped to sample (0, 0)
    // Starts at the object's position and ends at position plus size: -10 + 40 = 30, 2 + 6 = 8,
    // -20 + 40 = 20.
    const Bounds b = t.bounds();
    EXPECT_EQ(b.min, vec3(-10.0f, 2.0f, -20.0f));
    EXPECT_EQ(b.max, vec3(30.0f, 8.0f, 20.0f));
}

TEST_F(PhysicsTest, TerrainWithBadHeightsIsLoggedAndFlat) {
    // Resolution 3 needs nine samples and gets two. The fields are set while the object is off, so
    // the mismatch is met when it is switched on, and the terrain falls back to a flat surface at
    // the object's height of 1.
    GameObject& o = object("Ground", {0.0f, 1.0f, 0.0f});
    o.set_active(false);
    auto& t = o.add_component<TerrainCollider>();
    t.resolution = 3;
    t.heights = {0.5f, 0.5f};
    o.set_active(true);
    EXPECT_TRUE(world.log().contains("PHYSICS: TerrainCollider on Ground: heights has 2 values"));
    // The registered type reports the same problem through its first invariant, which returns a
    // list of messages. Non-empty means the values are refused there too, apart from what was
    // logged.
    EXPECT_FALSE(type_registry().find("TerrainCollider")->invariants.front()(t).empty());
    const auto hit = physics().raycast({50.0f, 10.0f, 50.0f}, -kUp);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
}

// ---- triangles for the navigation mesh -----------------------------------------------------

TEST_F(PhysicsTest, TrianglesFaceOutwardAndStayInsideBounds) {
    // Turned, and scaled differently along each axis, so vertices that skip part of the matrix
    // would fall outside the bounds or miss the corner checked at the end. The three shapes on
    // this object share that transform; the mover sits on a plain object of its own.
    GameObject& root = object("Shapes", {3.0f, 1.0f, -2.0f});
    root.transform().set_euler_angles({20.0f, 35.0f, 0.0f});
    root.transform().set_local_scale({2.0f, 1.0f, 1.5f});
    std::vector<Collider*> shapes;
    auto& b = root.add_component<BoxCollider>();
    b.center = {0.5f, 0.0f, 0.0f};
    b.size = {1.0f, 2.0f, 3.0f};
    shapes.push_back(&b);
    shapes.push_back(&root.add_component<SphereCollider>());
    auto& c = root.add_component<CapsuleCollider>();
    c.direction = 2;
    c.height = 3.0f;
    shapes.push_back(&c);
    shapes.push_back(&object("Mover", {0.0f, 1.0f, 0.0f}).add_component<CharacterMover>());

    for (Collider* shape : shapes) {
        SCOPED_TRACE(shape->type_name());
        // append_triangles adds to what the caller has gathered, so several colliders can fill one
        // mesh. New indices have to be offset by the vertices already there: with one vertex in
        // front, the lowest new index is 1.
        std::vector<vec3> vertices{vec3(99.0f)};  // what was there stays and is not indexed
        std::vector<int> indices{0, 0, 0};
        shape->append_triangles(vertices, indices);
        ASSERT_EQ(indices.size() % 3, 0u);
        ASSERT_GT(indices.size(), 3u);
        if (shape == &b) {
            // Six faces of two triangles with three indices each make 36, after the three that
            // were there before. The round shapes are not held to an exact count.
            EXPECT_EQ(indices.size(), 3u + 36u);
        }
        EXPECT_EQ(vertices.front(), vec3(99.0f));
        const Bounds bounds = shape->bounds();
        const vec3 mid = bounds.center();
        for (std::size_t i = 3; i < indices.size(); i += 3) {
            const vec3 v0 = vertices[indices[i]], v1 = vertices[indices[i + 1]], v2 = vertices[indices[i + 2]];
            ASSERT_GE(std::min({indices[i], indices[i + 1], indices[i + 2]}), 1);
            // The winding decides which way the normal points. These shapes are convex and the
            // bounds' centre lies inside them, so for an outward triangle the normal and the line
            // from that centre to the triangle's middle point the same way, and their dot product
            // is positive.
            const vec3 n = glm::cross(v1 - v0, v2 - v0);
            EXPECT_GT(glm::dot(n, (v0 + v1 + v2) / 3.0f - mid), 0.0f) << "triangle " << i / 3 << " faces inward";
        }
        // Starts at 1 to leave out the vertex put in beforehand. The bounds are widened by 0.1 mm
        // for rounding, so a vertex right on the edge still counts as inside.
        for (std::size_t i = 1; i < vertices.size(); ++i)
            EXPECT_TRUE((Bounds{bounds.min - vec3(1e-4f), bounds.max + vec3(1e-4f)}.contains(vertices[i])));
    }
    // The box's corner nearest +x in local space is where the object's matrix puts it.
    const vec3 corner = root.transform().transform_point(b.center + b.size * 0.5f);
    // Empty arrays this time, filled by the box alone. The corner looked for is (0.5, 0, 0) + (1,
    // 2, 3) / 2 = (1, 1, 1.5) in local space, carried through the object's matrix.
    std::vector<vec3> vertices;
    std::vector<int> indices;
    b.append_triangles(vertices, indices);
    EXPECT_TRUE(std::any_of(vertices.begin(), vertices.end(),
                            [&](const vec3& v) { return glm::length(v - corner) < 1e-4f; }));
}

TEST_F(PhysicsTest, TerrainTrianglesCoverTheGridFacingUp) {
    GameObject& o = object("Ground", {0.0f, 0.0f, 0.0f});
    // Added to an active object with its fields set afterwards, and no frame runs before the
    // triangles are read. They must come from the fields as they now stand.
    auto& t = o.add_component<TerrainCollider>();
    t.size = {30.0f, 5.0f, 30.0f};
    t.resolution = 4;
    t.heights.assign(16, 0.0f);
    // Raises one inner sample, so the cells around it are no longer flat and it matters which
    // diagonal splits them.
    t.heights[5] = 1.0f;
    std::vector<vec3> vertices;
    std::vector<int> indices;
    t.append_triangles(vertices, indices);
    // One vertex per sample, shared between neighbouring triangles: 4 × 4 = 16. There are 3 × 3 =
    // 9 cells of two triangles each, so 54 indices.
    ASSERT_EQ(vertices.size(), 16u);
    ASSERT_EQ(indices.size(), 3u * 2u * 9u);
    // Index 5 is row 1, column 1. With 30 m over three cells that is 10 m along x and z, and a
    // height of 1.0 × 5 m.
    EXPECT_EQ(vertices[5], vec3(10.0f, 5.0f, 10.0f));
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        const vec3 n = glm::cross(vertices[indices[i + 1]] - vertices[indices[i]],
                                  vertices[indices[i + 2]] - vertices[indices[i]]);
        EXPECT_GT(n.y, 0.0f);
        // Every triangle's centroid lies on the surface height_at describes.
        const vec3 mid = (vertices[indices[i]] + vertices[indices[i + 1]] + vertices[indices[i + 2]]) / 3.0f;
        // A centroid lies inside its triangle, so this fails if the triangles split a cell along
        // the other diagonal than height_at does, even when the corners agree.
        EXPECT_NEAR(t.height_at(mid.x, mid.z), mid.y, 1e-4f);
    }
}

// ---- rigid bodies --------------------------------------------------------------------------

TEST_F(PhysicsTest, RigidBodyFallsUnderGravityAndRestsOnABox) {
    BoxCollider& ground = floor();
    GameObject& ball = object("Ball", {0.0f, 5.0f, 0.0f});
    ball.add_component<SphereCollider>().radius = 0.5f;
    auto& body = ball.add_component<RigidBody>();
    auto& recorder = ball.add_component<Recorder>();
    // Both sides listen, because one contact is reported to each object with the other one's
    // collider and with the normal turned round.
    auto& floor_recorder = ground.game_object().add_component<Recorder>();

    world.seconds(0.5);
    // Takes the time the engine really simulated instead of assuming 0.5 s, since whole steps need
    // not add up to it. At 0.5 s the ball has fallen 0.5 × 9.81 × 0.25 = 1.23 m and moves at 4.9
    // m/s; the tolerances leave room for stepwise integration.
    const double t = engine().time().time();
    EXPECT_NEAR(ball.transform().position().y, 5.0 - 0.5 * 9.81 * t * t, 0.1);
    EXPECT_NEAR(body.velocity().y, -9.81 * t, 0.25);

    world.seconds(3.0);
    EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
    EXPECT_NEAR(glm::length(body.velocity()), 0.0f, 0.05f);
    // One "hit" in all, although the ball then stays in contact: the callback marks the start of a
    // touch and is not repeated while it lasts.
    ASSERT_EQ(recorder.events, std::vector<std::string>{"hit Floor"});
    EXPECT_EQ(floor_recorder.events, std::vector<std::string>{"hit Ball"});
    const Collision& c = recorder.collisions.front();
    EXPECT_EQ(c.collider, &ground);
    EXPECT_EQ(c.rigid_body, nullptr);
    // The normal points from the other collider toward the listener: up for the ball, down for the
    // floor in the last check.
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(c.point.y, 0.0f, 0.1f);  // the first contact of a fast fall is a deep one
    EXPECT_LT(c.relative_velocity.y, -8.0f);  // it fell about 4.5 m
    EXPECT_EQ(floor_recorder.collisions.front().rigid_body, &body);
    EXPECT_NEAR(floor_recorder.collisions.front().normal.y, -1.0f, 1e-3f);
}

TEST_F(PhysicsTest, CollidersOnChildrenMoveWithTheirBody) {
    floor();
    GameObject& root = object("Crate", {0.0f, 3.0f, 0.0f});
    auto& body = root.add_component<RigidBody>();
    // Keeps the crate upright, so the lid stays straight above the base and its height can be
    // computed.
    body.freeze_rotation = true;
    GameObject& part = engine().create_object("Lid", &root.transform());
    part.transform().set_local_position({0.0f, 1.0f, 0.0f});
    part.set_layer(4);
    auto& lid = part.add_component<BoxCollider>();
    root.add_component<BoxCollider>();
    // The collider finds the body on its parent as soon as it is added, before a step has run. The
    // body was added first here; other tests add colliders first, and both orders have to work.
    EXPECT_EQ(lid.attached_rigid_body(), &body);

    world.seconds(3.0);
    // The base box rests on the floor, the lid one metre above its centre.
    EXPECT_NEAR(root.transform().position().y, 0.5f, 0.02f);
    // The mask picks the lid's layer, so the ray reports the child collider and not the base. The
    // hit names the lid as collider but the parent's body. Its top is at 0.5 + 1 + 0.5 = 2.
    const auto hit = physics().raycast({0.0f, 10.0f, 0.0f}, -kUp, 100.0f, 1u << 4);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, &lid);
    EXPECT_EQ(hit->rigid_body, &body);
    EXPECT_NEAR(hit->point.y, 2.0f, 0.03f);
    // Without the body, the lid becomes a static collider where it stands.
    engine().destroy(body);
    // The frame lets the body's removal take effect. The lid must then belong to no body and still
    // be found at the same height as before.
    world.frames(1);
    EXPECT_EQ(lid.attached_rigid_body(), nullptr);
    const auto after = physics().raycast({0.0f, 10.0f, 0.0f}, -kUp, 100.0f, 1u << 4);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->collider, &lid);
    EXPECT_EQ(after->rigid_body, nullptr);
    EXPECT_NEAR(after->point.y, 2.0f, 0.03f);
}

TEST_F(PhysicsTest, ForcesAndImpulsesFollowTheirMode) {
    // Without gravity the applied push is the single cause of motion, so the velocity can be
    // compared within 0.1 mm/s.
    physics().set_gravity(vec3(0.0f));
    engine().time().set_fixed_delta(0.02);
    struct Case {
        ForceMode mode;
        vec3 expected;  // velocity after one step, mass 2
    };
    // Force and Acceleration act over the 0.02 s step, Impulse and VelocityChange at once. Force
    // and Impulse are divided by the mass of 2, the other two are not. A push of 10 therefore
    // gives 0.1, 0.2, 5 and 10 m/s.
    const Case cases[] = {
        {ForceMode::Force, {0.0f, 0.0f, 10.0f * 0.02f / 2.0f}},
        {ForceMode::Acceleration, {0.0f, 0.0f, 10.0f * 0.02f}},
        {ForceMode::Impulse, {0.0f, 0.0f, 10.0f / 2.0f}},
        {ForceMode::VelocityChange, {0.0f, 0.0f, 10.0f}},
    };
    for (const Case& c : cases) {
        GameObject& o = object("Puck", {0.0f, 50.0f, 0.0f});
        o.add_component<SphereCollider>();
        auto& body = o.add_component<RigidBody>();
        body.mass = 2.0f;
        body.angular_drag = 0.0f;
        // Brings the puck into the simulation at rest before it is pushed.
        world.frames(2);
        body.add_force({0.0f, 0.0f, 10.0f}, c.mode);
        // Steps the physics directly so that exactly one step follows the push. A frame could hold
        // none or several, depending on its length.
        physics().fixed_step(0.02);
        EXPECT_NEAR(glm::length(body.velocity() - c.expected), 0.0f, 1e-4f) << static_cast<int>(c.mode);
        // The next puck is created at the same place, so this one has to be gone first or the two
        // would overlap.
        engine().destroy(o);
        world.frames(1);
    }

    GameObject& o = object("Bar", {0.0f, 50.0f, 0.0f});
    o.transform().set_euler_angles({0.0f, 90.0f, 0.0f});  // local +x is world -z
    o.add_component<BoxCollider>().size = {1.0f, 1.0f, 1.0f};
    auto& body = o.add_component<RigidBody>();
    body.angular_drag = 0.0f;
    // An upward push 0.5 m to the +x side of the centre: (0.5, 0, 0) × (0, 10, 0) = (0, 0, 5), a
    // torque about +z. No step follows, so both velocities must change at the time of the call.
    body.add_force_at_position({0.0f, 10.0f, 0.0f}, o.transform().position() + vec3(0.5f, 0.0f, 0.0f),
                               ForceMode::Impulse);
    EXPECT_GT(glm::length(body.velocity()), 1.0f);
    EXPECT_GT(std::abs(body.angular_velocity().z), 1.0f);  // off-centre: it spins about z
    // Clears the spin left by the push, so that what is read next comes from the relative torque
    // alone.
    body.set_angular_velocity(vec3(0.0f));
    // The axis is given in the body's own frame and turned into the world's: local +x is world -z
    // after the 90° turn. VelocityChange leaves inertia out, so 1 becomes 1 rad/s.
    body.add_relative_torque({1.0f, 0.0f, 0.0f}, ForceMode::VelocityChange);
    const vec3 w = body.angular_velocity();
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.z, -1.0f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicBodyIgnoresGravityAndFollowsItsTransform) {
    floor();
    GameObject& o = object("Platform", {0.0f, 3.0f, 0.0f});
    o.add_component<BoxCollider>();
    auto& body = o.add_component<RigidBody>();
    body.is_kinematic = true;
    world.seconds(1.0);
    // Compared exactly: the simulation must not write to a kinematic body's transform, so not even
    // a rounding difference is allowed after a second of steps.
    EXPECT_EQ(o.transform().position(), vec3(0.0f, 3.0f, 0.0f));
    o.transform().set_position({4.0f, 3.0f, 0.0f});
    // The transform is set first and the simulation follows at a step. The ray then meets the
    // platform at its new x of 4, with its top at 3 + 0.5.
    world.frames(2);
    const auto hit = physics().raycast({4.0f, 10.0f, 0.0f}, -kUp);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->rigid_body, &body);
    EXPECT_NEAR(hit->point.y, 3.5f, 1e-3f);
}

// A kinematic platform (an animated part) carries a dynamic box resting on it, though
// neither has a component listening to anything.
TEST_F(PhysicsTest, DynamicBodyRestsOnAndRidesAMovingKinematicBody) {
    GameObject& platform = object("Platform", vec3(0.0f));
    platform.add_component<BoxCollider>().size = {4.0f, 1.0f, 4.0f};
    platform.add_component<RigidBody>().is_kinematic = true;
    GameObject& crate = object("Crate", {0.0f, 2.0f, 0.0f});
    crate.add_component<BoxCollider>();
    crate.add_component<RigidBody>().mass = 1.0f;
    world.seconds(1.5);
    // The platform's top is at 0.5 and the crate's half size is 0.5, so the crate rests at 1.0.
    EXPECT_NEAR(crate.transform().position().y, 1.0f, 0.05f);
    // Raises the platform by 2 cm a frame, 1.2 m in all, so the crate should end at 1.0 + 1.2 =
    // 2.2. Small moves let contact be kept; one jump would put the platform inside the crate
    // instead of lifting it.
    for (int i = 1; i <= 60; ++i) {
        platform.transform().set_position({0.0f, i * 0.02f, 0.0f});
        world.frames(1);
    }
    world.seconds(0.5);
    EXPECT_NEAR(crate.transform().position().y, 2.2f, 0.05f);
}

// Remains lie on the ground and sleep there; bodies, other remains and animated parts pass
// through them, while rays and listening triggers still find them.
TEST_F(PhysicsTest, DebrisRestsOnStaticCollidersOnlyAndSleeps) {
    floor();
    // Makes a box with a body that differs in the debris flag alone, so any difference in how the
    // boxes behave comes from the flag.
    auto drop = [&](const std::string& name, const vec3& at, bool debris) -> RigidBody& {
        GameObject& o = object(name, at);
        o.add_component<BoxCollider>();
        auto& body = o.add_component<RigidBody>();
        body.debris = debris;
        return body;
    };
    RigidBody& lower = drop("Lower", {0.0f, 1.0f, 0.0f}, true);
    GameObject& sweeper = object("Sweeper", {3.0f, 0.5f, 0.0f});
    sweeper.add_component<BoxCollider>().size = {1.0f, 1.0f, 3.0f};
    sweeper.add_component<RigidBody>().is_kinematic = true;
    world.seconds(1.0);
    RigidBody& upper = drop("Upper", {0.0f, 3.0f, 0.0f}, true);
    RigidBody& crate = drop("Crate", {0.0f, 5.0f, 0.0f}, false);
    // Stands beside the others, reaching from y = 0 to 2. The visitor comes to rest inside it at
    // 0.5, which is why a lone enter without an exit is expected below.
    auto& zone_events = box("Zone", {-3.0f, 1.0f, 0.0f}, vec3(2.0f), 0, true).game_object().add_component<Recorder>();
    drop("Visitor", {-3.0f, 3.0f, 0.0f}, true);
    for (int i = 0; i < 60; ++i) {  // the animated part sweeps through where the remains lie
        sweeper.transform().set_position({3.0f - 0.075f * static_cast<float>(i), 0.5f, 0.0f});
        world.frames(1);
    }
    world.seconds(3.0);

    // The three boxes end at the same place on the floor. Had two of them been solid to each
    // other, one would lie on the other at 1.5, and a solid sweeper would have shifted them along
    // x.
    for (const RigidBody* b : {&lower, &upper, &crate}) {
        SCOPED_TRACE(b->game_object().name());
        EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f) << "on the floor, through the others";
        EXPECT_NEAR(b->transform().position().x, 0.0f, 0.05f) << "the animated part passed through";
    }
    EXPECT_TRUE(lower.is_sleeping());
    EXPECT_TRUE(upper.is_sleeping());
    EXPECT_EQ(zone_events.events, std::vector<std::string>{"enter Visitor"}) << "a listening trigger hears it";
    const auto hit = physics().raycast({0.0f, 10.0f, 0.0f}, -kUp);
    ASSERT_TRUE(hit.has_value());
    EXPECT_TRUE(hit->rigid_body == &lower || hit->rigid_body == &upper) << "rays find remains";

    upper.debris = false;  // a body that is no longer debris is solid to other bodies again
    upper.transform().set_position({0.0f, 3.0f, 0.0f});
    // The body was asleep, and a sleeping one is not moved by the simulation. It is lifted clear
    // of the others first, then falls again. The crate's top is at 1, so it lands at 1.5 while the
    // lower remains still let things through.
    upper.wake_up();
    world.seconds(2.0);
    EXPECT_NEAR(upper.transform().position().y, 1.5f, 0.05f) << "lands on the crate";
}

// ---- triggers and callbacks ------------------------------------------------------------------

class TriggerTest : public PhysicsTest {
protected:
    // The zone is a reference and has to be bound in the initialiser list. That works because the
    // base fixture, with its world, is already built by then. The zone reaches 1 m from its
    // centre: -1 to 1 in x and z, 0 to 2 in y.
    TriggerTest() : zone(box("Zone", {0.0f, 1.0f, 0.0f}, vec3(2.0f), 0, true)) {
        zone_events = &zone.game_object().add_component<Recorder>();
    }
    BoxCollider& zone;
    // Added to the zone's object and owned by it, like the collider above. Both stay valid as long
    // as a test doesn't destroy that object.
    Recorder* zone_events;
};

TEST_F(TriggerTest, EnterOncePerEntryAndAgainAfterExitOnBothObjects) {
    enum class Visitor { KinematicBody, Mover };
    for (Visitor kind : {Visitor::KinematicBody, Visitor::Mover}) {
        SCOPED_TRACE(kind == Visitor::Mover ? "mover" : "kinematic body");
        // The zone and its recorder serve both rounds, so the first visitor's events are dropped
        // before the second begins.
        zone_events->events.clear();
        GameObject& v = object("Visitor", {-5.0f, 1.0f, 0.0f});
        CharacterMover* mover = nullptr;
        if (kind == Visitor::Mover) {
            mover = &v.add_component<CharacterMover>();
            // Sized to match the other visitor: centred on the object and 1 m high, so the same x
            // positions put either visitor inside or outside the zone.
            mover->height = 1.0f;
            mover->center = {0.0f, 0.0f, 0.0f};
        } else {
            v.add_component<SphereCollider>().radius = 0.5f;
            v.add_component<RigidBody>().is_kinematic = true;
        }
        auto& visitor_events = v.add_component<Recorder>();
        // A mover takes a displacement and sweeps along it, so the target is turned into a
        // difference from where it stands. A kinematic body is simply placed. Either way, touches
        // are reported while the time after it runs.
        auto go = [&](float x) {
            if (mover) mover->move(vec3(x, 1.0f, 0.0f) - v.transform().position());
            else v.transform().set_position({x, 1.0f, 0.0f});
            world.seconds(0.1);
        };
        go(-0.5f);
        go(0.0f);  // still inside: no second enter
        go(5.0f);
        go(0.5f);
        // Four moves give three events: in at -0.5, nothing at 0, out at 5, in again at 0.5. Each
        // side records the other's name.
        const std::vector<std::string> zone_saw{"enter Visitor", "exit Visitor", "enter Visitor"};
        const std::vector<std::string> visitor_saw{"enter Zone", "exit Zone", "enter Zone"};
        EXPECT_EQ(zone_events->events, zone_saw);
        EXPECT_EQ(visitor_events.events, visitor_saw);
        engine().destroy(v);
        world.frames(1);
    }
}

// A touch no component hears is not followed, yet a listener added while it lasts hears it
// begin and end, on either side, whether the visitor is a kinematic body or a mover.
TEST_F(PhysicsTest, ATouchNobodyHeardReachesAListenerAddedWhileItLasts) {
    enum class Visitor { KinematicBody, Mover };
    float x = 0.0f;
    for (Visitor kind : {Visitor::KinematicBody, Visitor::Mover})
        for (bool on_zone : {true, false}) {
            SCOPED_TRACE(std::string(kind == Visitor::Mover ? "mover" : "kinematic body") +
                         (on_zone ? ", listener on the zone" : ", listener on the visitor"));
            // Each of the four rounds gets a place 20 m further on, with a fresh zone and a
            // visitor that starts 5 m from it.
            x += 20.0f;
            BoxCollider& zone = box("Zone", {x, 1.0f, 0.0f}, vec3(2.0f), 0, true);
            GameObject& v = object("Visitor", {x - 5.0f, 1.0f, 0.0f});
            CharacterMover* mover = nullptr;
            if (kind == Visitor::Mover) {
                mover = &v.add_component<CharacterMover>();
                mover->height = 1.0f;
                mover->center = vec3(0.0f);
            } else {
                v.add_component<SphereCollider>().radius = 0.5f;
                v.add_component<RigidBody>().is_kinematic = true;
            }
            auto go = [&](float to_x) {
                if (mover) mover->move(vec3(to_x, 1.0f, 0.0f) - v.transform().position());
                else v.transform().set_position({to_x, 1.0f, 0.0f});
                world.seconds(0.1);
            };
            go(x - 0.5f);  // inside, unheard
            // Added after the visitor is already inside. The beginning of the touch went unheard,
            // so the listener must be told of it late, and the later exit must then have an enter
            // before it.
            auto& listener = (on_zone ? zone.game_object() : v).add_component<Recorder>();
            go(x);
            go(x + 5.0f);
            const std::string other = on_zone ? "Visitor" : "Zone";
            // Exactly one enter and one exit. Moving about inside at x must not add a second
            // enter, and the exit alone would not do.
            EXPECT_EQ(listener.events, (std::vector<std::string>{"enter " + other, "exit " + other}));
            engine().destroy(v);
            engine().destroy(zone.game_object());
            world.frames(1);
        }
}

// Every pair of shape kinds a trigger pair can hold, decided without contact points: a visitor
// moved in, about inside, out and in again gets one enter per entry and one exit per leave.
TEST_F(PhysicsTest, TriggersOfEveryShapeMeetVisitorsOfEveryShape) {
    enum class Zone { TurnedBox, Sphere, LyingCapsule };
    enum class Visitor { Box, TurnedBox, Sphere, Capsule, Mover, BodyChild };
    // Both name tables are indexed by the enum values above, so their order has to follow the
    // enums' order. They serve the failure messages only.
    const char* zone_names[] = {"turned box", "sphere", "lying capsule"};
    const char* visitor_names[] = {"box", "turned box", "sphere", "capsule", "mover", "child of a body"};
    for (Zone zone_kind : {Zone::TurnedBox, Zone::Sphere, Zone::LyingCapsule})
        for (Visitor kind : {Visitor::Box, Visitor::TurnedBox, Visitor::Sphere, Visitor::Capsule, Visitor::Mover,
                             Visitor::BodyChild}) {
            SCOPED_TRACE(std::string(zone_names[static_cast<int>(zone_kind)]) + " zone, " +
                         visitor_names[static_cast<int>(kind)] + " visitor");
            test::TestWorld fresh;
            Engine& e = fresh.engine();
            // A zone about 2 m across at the origin.
            GameObject& z = e.create_object("Zone");
            // Off while the shape is chosen, so the collider registers with its final size and
            // already as a trigger, not first as a solid one.
            z.set_active(false);
            switch (zone_kind) {
                case Zone::TurnedBox:
                    z.transform().set_euler_angles({0.0f, 45.0f, 0.0f});
                    // Half of 1.4 times sqrt(2) is 0.99, so the turned box reaches about as far
                    // along x as the sphere and the capsule with their radius of 1. One set of
                    // visitor positions therefore serves all three zones.
                    z.add_component<BoxCollider>().size = vec3(1.4f);  // its corners reach 1 m along x
                    break;
                case Zone::Sphere: z.add_component<SphereCollider>().radius = 1.0f; break;
                case Zone::LyingCapsule: {
                    auto& c = z.add_component<CapsuleCollider>();
                    c.direction = 2;  // along z, so its round side faces the visitor
                    c.radius = 1.0f;
                    c.height = 4.0f;
                    break;
                }
            }
            // Fetched through the base type, so one line serves whichever shape the switch added.
            z.get_component<Collider>()->is_trigger = true;
            auto& zone_events = z.add_component<Recorder>();
            z.set_active(true);

            // A visitor about 1 m across whose surface is 0.5 m from its centre toward the zone.
            GameObject& v = e.create_object("Visitor");
            v.transform().set_position({-5.0f, 0.0f, 0.0f});
            // The object that carries the collider. It is the visitor itself except for the body's
            // child, where it becomes "Part"; the zone's events name this object.
            GameObject* shape_holder = &v;
            CharacterMover* mover = nullptr;
            if (kind == Visitor::Mover) {
                mover = &v.add_component<CharacterMover>();
                mover->center = vec3(0.0f);
            } else {
                if (kind == Visitor::BodyChild) {
                    shape_holder = &e.create_object("Part", &v.transform());
                    shape_holder->transform().set_local_position({0.0f, 0.3f, 0.0f});
                    // Gives the body two colliders, so the touching one is a part with an offset
                    // rather than the whole shape. At y = -5 this one stays clear of the zone.
                    v.add_component<SphereCollider>().center = {0.0f, -5.0f, 0.0f};  // a second child, far below
                }
                if (kind == Visitor::TurnedBox) shape_holder->transform().set_euler_angles({0.0f, 0.0f, 45.0f});
                switch (kind) {
                    case Visitor::Box:
                    case Visitor::BodyChild: shape_holder->add_component<BoxCollider>(); break;
                    // Turned by 45° about z, a box with sides of 0.7071 reaches 0.5 m toward the
                    // zone with its corner, the same as the others with their flat or round sides.
                    case Visitor::TurnedBox: shape_holder->add_component<BoxCollider>().size = vec3(0.7071f); break;
                    case Visitor::Sphere: shape_holder->add_component<SphereCollider>(); break;
                    case Visitor::Capsule: shape_holder->add_component<CapsuleCollider>(); break;
                    case Visitor::Mover: break;
                }
                auto& body = v.add_component<RigidBody>();
                body.is_kinematic = true;
            }
            auto& visitor_events = v.add_component<Recorder>();
            auto go = [&](float x) {
                if (mover) mover->move(vec3(x, 0.0f, 0.0f) - v.transform().position());
                else v.transform().set_position({x, 0.0f, 0.0f});
                fresh.seconds(0.1);
            };
            // The visitor's surface is 0.5 m ahead of its centre and the zone's edge is near x =
            // -1. At -1.6 the surface is at -1.1, a gap of 0.1 m; at -1.45 it is at -0.95, 0.05 m
            // inside. So small a gap shows whether the shapes decide, not something coarser around
            // them.
            go(-1.6f);  // 10 cm apart
            EXPECT_TRUE(zone_events.events.empty());
            go(-1.45f);  // 5 cm deep
            go(-0.5f);
            go(-1.6f);
            go(-1.45f);
            go(-5.0f);
            const std::string visitor = shape_holder->name();
            // The moves give in, still in, out, in and out. The move to -0.5 adds nothing, so two
            // pairs remain.
            EXPECT_EQ(zone_events.events, (std::vector<std::string>{"enter " + visitor, "exit " + visitor,
                                                                    "enter " + visitor, "exit " + visitor}));
            // The visitor's recorder sits on the body's object even when the touching collider is
            // on its child, so a touch of a child must be passed up to the body's object.
            EXPECT_EQ(visitor_events.events,
                      (std::vector<std::string>{"enter Zone", "exit Zone", "enter Zone", "exit Zone"}));
        }
}

// An attack volume: a trigger without a body on an object that moves every frame, carrying a
// kinematic part along inside it, and other parts passing through. Its touches are kept whether
// the volume listens or, the volume deaf, the parts do (as the player hears a creature's).
TEST_F(PhysicsTest, MovingTriggerWithoutBodyKeepsItsOverlapsWhileEverythingMoves) {
    for (bool volume_listens : {true, false}) {
        SCOPED_TRACE(volume_listens ? "the volume listens" : "the parts listen");
        const float y = volume_listens ? 0.0f : 50.0f;  // far from the other round's objects
        GameObject& hunter = object("Hunter", {0.0f, y, 0.0f});
        GameObject& volume = engine().create_object("Volume", &hunter.transform());
        // The volume reaches from 0.5 to 1.5 m ahead of the hunter, and the head from 0.6 to 1.0.
        // The head is thus inside from the start and keeps its place relative to the volume
        // through every move and turn.
        volume.transform().set_local_position({0.0f, 0.0f, 1.0f});
        volume.set_active(false);
        auto& zone = volume.add_component<BoxCollider>();
        zone.is_trigger = true;
        zone.size = {1.0f, 1.0f, 1.0f};
        volume.set_active(true);
        GameObject& head = engine().create_object("Head", &hunter.transform());
        head.transform().set_local_position({0.0f, 0.0f, 0.8f});
        head.add_component<BoxCollider>().size = vec3(0.4f);
        head.add_component<RigidBody>().is_kinematic = true;
        // Out of reach during the sweep: the hunter ends at x = 59 × 0.3 = 17.7 and the volume's
        // corners reach about 1.6 m from it, short of this sphere's edge at 19.8.
        GameObject& other = object("Other", {20.0f, y, 11.0f});
        other.add_component<SphereCollider>().radius = 0.2f;
        other.add_component<RigidBody>().is_kinematic = true;
        std::vector<Recorder*> listeners;
        if (volume_listens) listeners = {&volume.add_component<Recorder>()};
        else listeners = {&head.add_component<Recorder>(), &other.add_component<Recorder>()};
        // Every touch heard, told from the volume's side.
        auto touches = [&] {
            // With the volume listening, its own list is already in the wanted form. Otherwise the
            // parts heard "enter Volume", so the verb up to and including the space is kept and
            // the part's own name put in place of the volume's. The parts' lists are joined one
            // after the other, which matches the order in time here, as the head's events come
            // before the other's.
            if (volume_listens) return listeners.front()->events;
            std::vector<std::string> told;
            for (const Recorder* part : listeners)
                for (const std::string& event : part->events)
                    told.push_back(event.substr(0, event.find(' ') + 1) + part->game_object().name());
            return told;
        };

        for (int i = 0; i < 60; ++i) {
            // Moves and turns the parent, so the volume and the head are carried along without
            // their local positions changing. An enter must not be repeated because both have new
            // world positions.
            hunter.transform().set_position({i * 0.3f, y, 10.0f});
            hunter.transform().set_rotation(quat_from_euler({0.0f, i * 3.0f, 0.0f}));
            world.frames(1);
        }
        EXPECT_EQ(touches(), std::vector<std::string>{"enter Head"});  // once, however far it went
        // Moves the head behind the hunter, out of the volume. This is the first change of place
        // between the two, so the first exit is due now.
        head.transform().set_local_position({0.0f, 0.0f, -2.0f});
        world.frames(2);
        // The other part is met where the volume now is.
        other.transform().set_position(volume.transform().position());
        world.frames(2);
        EXPECT_EQ(touches(), (std::vector<std::string>{"enter Head", "exit Head", "enter Other"}));
        engine().destroy(hunter);
        engine().destroy(other);
        world.frames(1);
    }
}

// A trigger riding on a body meets the terrain's surface, triangle by triangle.
TEST_F(PhysicsTest, TriggerOnABodyEntersAndLeavesTheTerrain) {
    // A 4 m peak at the middle.
    GameObject& ground =
        terrain({-10.0f, 0.0f, -10.0f}, {20.0f, 4.0f, 20.0f}, 3, {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f})
            .game_object();
    auto& ground_events = ground.add_component<Recorder>();
    // At x = 5 the slope, falling 0.4 m per m, is 2 m high: 0.93 m from a point at 3 m, measured
    // square to it, and 0.19 m from one at 2.2 m.
    GameObject& probe = object("Probe", {5.0f, 3.0f, 0.0f});
    // The body is on the parent and the trigger on its child, so the trigger moves with the body's
    // transform. The terrain has no body of its own and does the listening.
    probe.add_component<RigidBody>().is_kinematic = true;
    GameObject& sensor = engine().create_object("Sensor", &probe.transform());
    auto& sphere = sensor.add_component<SphereCollider>();
    sphere.radius = 0.5f;
    sphere.is_trigger = true;
    world.frames(3);
    // At 3 m the surface is 0.93 m away and the sphere's radius is 0.5, so nothing may be
    // reported, although the sphere is below the height of the peak and within the terrain's
    // extent.
    EXPECT_TRUE(ground_events.events.empty());
    probe.transform().set_position({5.0f, 2.2f, 0.0f});
    world.frames(3);
    probe.transform().set_position({5.0f, 3.0f, 0.0f});
    world.frames(3);
    // At 2.2 m the distance of 0.19 m is less than the radius, so the sensor enters, and it leaves
    // when raised again. The name is that of the object with the collider, not of the probe that
    // carries the body.
    EXPECT_EQ(ground_events.events, (std::vector<std::string>{"enter Sensor", "exit Sensor"}));
}

TEST_F(TriggerTest, DynamicBodyFallingThroughAZoneEntersAndExits) {
    GameObject& rock = object("Rock", {0.0f, 5.0f, 0.0f});
    rock.add_component<SphereCollider>().radius = 0.25f;
    rock.add_component<RigidBody>();
    // In 2 s of free fall the rock drops about 19.6 m, from 5 m above to far below the zone, which
    // spans y = 0 to 2. It passes in a fraction of a second and must still give one enter and one
    // exit.
    world.seconds(2.0);  // no floor: it falls through the zone and on
    EXPECT_EQ(zone_events->events, (std::vector<std::string>{"enter Rock", "exit Rock"}));
}

TEST_F(TriggerTest, CallbacksMayDestroyObjectsAndThrow) {
    // Counts visitor hooks that run after their object was destroyed. The visitor may hear the
    // touch before or after the zone does; both are allowed, as long as the zone's destroying it
    // first keeps the hook from running.
    int hooks_on_destroyed = 0;
    for (const char* name : {"A", "B"}) {
        GameObject& v = object(name, {0.0f, 1.0f, name[0] == 'A' ? 0.0f : 0.5f});
        v.add_component<SphereCollider>();
        v.add_component<RigidBody>().is_kinematic = true;
        v.add_component<Recorder>().on_enter = [&hooks_on_destroyed, &v](Collider&) {
            hooks_on_destroyed += v.is_destroyed();
            throw std::runtime_error("visitor hook");
        };
    }
    // The zone destroys whatever enters; for B its hook then throws.
    zone_events->on_enter = [&](Collider& other) {
        // The name is read after the object is destroyed, so destroy may not free it while the
        // callback is still running.
        engine().destroy(other.game_object());
        if (other.game_object().name() == "B") throw std::runtime_error("zone hook");
    };
    world.seconds(0.2);
    // A throwing hook must not stop the remaining callbacks: both visitors are heard in order, and
    // the second entry is there because the recorder writes it before calling the hook.
    EXPECT_EQ(zone_events->events, (std::vector<std::string>{"enter A", "enter B"}));
    EXPECT_EQ(hooks_on_destroyed, 0);  // a destroyed visitor's hooks are not called
    EXPECT_TRUE(world.log().contains("zone hook"));
    // The log entry tells which callback threw and on which object, besides the exception's own
    // text.
    EXPECT_TRUE(world.log().contains("on_trigger_enter on Zone"));
    EXPECT_EQ(engine().find("A"), nullptr);
    EXPECT_EQ(engine().find("B"), nullptr);
    world.seconds(0.2);
    EXPECT_EQ(zone_events->events.size(), 2u);  // no exits for destroyed visitors
}

// ---- ignoring --------------------------------------------------------------------------------

TEST_F(PhysicsTest, IgnoredPairsAndLayersPassThroughEachOther) {
    enum class Rule { None, Pair, Layers, PairUndone };
    for (Rule rule : {Rule::None, Rule::Pair, Rule::Layers, Rule::PairUndone}) {
        SCOPED_TRACE(static_cast<int>(rule));
        test::TestWorld fresh;
        Physics& p = fresh.engine().service<Physics>();
        GameObject& ground = fresh.engine().create_object("Floor");
        ground.transform().set_position({0.0f, -0.5f, 0.0f});
        ground.set_layer(2);
        auto& floor_box = ground.add_component<BoxCollider>();
        floor_box.size = {20.0f, 1.0f, 20.0f};
        GameObject& ball = fresh.engine().create_object("Ball");
        ball.transform().set_position({0.0f, 2.0f, 0.0f});
        ball.set_layer(6);
        auto& s = ball.add_component<SphereCollider>();
        ball.add_component<RigidBody>();
        auto& events = ball.add_component<Recorder>();
        // The pair is set in one order, then undone and asked about in the other, so the rule has
        // to hold regardless of argument order. The layer rule is likewise set as 6, 2 and read as
        // 2, 6.
        if (rule == Rule::Pair || rule == Rule::PairUndone) p.ignore_collision(s, floor_box);
        if (rule == Rule::PairUndone) p.ignore_collision(floor_box, s, false);
        if (rule == Rule::Layers) p.ignore_layer_collision(6, 2);
        EXPECT_EQ(p.is_ignoring_collision(floor_box, s), rule == Rule::Pair);
        EXPECT_EQ(p.is_ignoring_layer_collision(2, 6), rule == Rule::Layers);
        // Long enough for either outcome: the ball meets the floor after about 0.55 s, while a
        // free fall of 1.5 s covers 11 m and ends well below -3.
        fresh.seconds(1.5);
        const bool passes = rule == Rule::Pair || rule == Rule::Layers;
        if (passes) {
            EXPECT_LT(ball.transform().position().y, -3.0f);
            EXPECT_TRUE(events.events.empty());
            // Queries are not affected by collision rules.
            EXPECT_TRUE(p.raycast({0.0f, 5.0f, 0.0f}, -kUp).has_value());
        } else {
            EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
            EXPECT_EQ(events.events, std::vector<std::string>{"hit Floor"});
        }
    }
}

TEST_F(PhysicsTest, IgnoringARestingPairLetsItFall) {
    BoxCollider& ground = floor();
    GameObject& ball = object("Ball", {0.0f, 0.5f, 0.0f});
    auto& s = ball.add_component<SphereCollider>();
    ball.add_component<RigidBody>();
    world.seconds(3.0);  // at rest, asleep
    ASSERT_NEAR(ball.transform().position().y, 0.5f, 0.02f);
    // The ball rests on a contact that already exists. Ignoring the pair has to end that contact
    // and get the resting ball moving, or it would stay in the air where it is.
    physics().ignore_collision(s, ground);
    world.seconds(1.0);
    EXPECT_LT(ball.transform().position().y, -2.0f);
}

TEST_F(PhysicsTest, ARestingBodyOfTwoCollidersFallsOnlyOnceBothPairsAreIgnored) {
    BoxCollider& ground = floor();
    GameObject& crate = object("Crate", {0.0f, 0.5f, 0.0f});
    // The sphere is placed in world space and then hung under the crate, keeping its place. The
    // crate has no collider of its own, so the two spheres alone carry it at 0.5.
    auto part = [&](const char* name, float x) -> SphereCollider& {
        GameObject& o = object(name, {x, 0.5f, 0.0f});
        o.transform().set_parent(&crate.transform());
        return o.add_component<SphereCollider>();
    };
    auto& left = part("Left", -0.6f);
    auto& right = part("Right", 0.6f);
    crate.add_component<RigidBody>();
    world.seconds(3.0);  // at rest, asleep
    ASSERT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
    physics().ignore_collision(left, ground);
    // Must not count as a second ignored pair: the crate has two colliders, and the right one
    // still has to hold it up.
    physics().ignore_collision(left, ground);  // twice changes nothing
    world.seconds(1.0);
    EXPECT_GT(crate.transform().position().y, 0.3f) << "the other sphere still stands on the floor";
    physics().ignore_collision(right, ground);
    world.seconds(1.0);
    EXPECT_LT(crate.transform().position().y, -2.0f);
    // Undoes one pair, with the arguments in the other order than when it was set, and leaves the
    // left sphere's rule in place.
    physics().ignore_collision(ground, right, false);
    EXPECT_FALSE(physics().is_ignoring_collision(right, ground));
    EXPECT_TRUE(physics().is_ignoring_collision(ground, left));
}

// ---- character mover -----------------------------------------------------------------------

class MoverTest : public PhysicsTest {
protected:
    // The capsule is 2 m high and centred 1 m up, so its lowest point is at the object's position
    // and the position's y can be compared with a floor's height directly.
    CharacterMover& character(const vec3& position) {
        GameObject& o = object("Player", position);
        auto& m = o.add_component<CharacterMover>();
        m.height = 2.0f;
        m.radius = 0.5f;
        m.center = {0.0f, 1.0f, 0.0f};  // feet at the object's position
        return m;
    }
    /// Moves under gravity the way a game's controller does, for `seconds` of fixed steps.
    void walk(CharacterMover& m, const vec3& horizontal_speed, double seconds) {
        // Calls move once per fixed step without running engine frames, so the rest of the world
        // stands still during the walk.
        const double dt = engine().time().fixed_delta();
        for (double t = 0.0; t < seconds; t += dt) {
            // On the ground a steady 1 m/s downward keeps the mover pressed to the floor, so it
            // stays grounded and follows steps down. In the air the speed grows by gravity each
            // step; without the reset it would go on growing while standing.
            fall_speed = m.is_grounded() ? -1.0f : fall_speed - 9.81f * static_cast<float>(dt);
            m.move((horizontal_speed + vec3(0.0f, fall_speed, 0.0f)) * static_cast<float>(dt));
        }
    }
    // Kept between calls of walk, so a second call goes on with the speed the first one ended
    // with.
    float fall_speed = 0.0f;
};

TEST_F(MoverTest, LandsOnABoxFloorOrTerrainAndReportsGrounded) {
    for (bool terrain : {false, true}) {
        SCOPED_TRACE(terrain ? "terrain" : "box");
        test::TestWorld fresh;
        Engine& e = fresh.engine();
        GameObject& ground = e.create_object("Ground");
        float floor_y = 0.0f;
        if (terrain) {
            ground.transform().set_position({-50.0f, 1.0f, -50.0f});
            auto& t = ground.add_component<TerrainCollider>();
            t.size = {100.0f, 4.0f, 100.0f};
            t.resolution = 3;
            t.heights = {0.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f};  // flat 3 m top at the middle
            floor_y = 3.0f;
        } else {
            ground.transform().set_position({0.0f, -0.5f, 0.0f});
            ground.add_component<BoxCollider>().size = {20.0f, 1.0f, 20.0f};
        }
        GameObject& o = e.create_object("Player");
        o.transform().set_position({0.0f, 6.0f, 0.0f});
        auto& m = o.add_component<CharacterMover>();
        m.center = {0.0f, 1.0f, 0.0f};
        float speed = 0.0f;
        bool landed = false;
        // The 6 m drop takes about 1.1 s, some 55 steps of 0.02 s, so 200 leaves ample room while
        // still ending the loop if the mover never lands.
        for (int i = 0; i < 200 && !landed; ++i) {
            speed -= 9.81f * 0.02f;
            const CollisionFlags flags = m.move({0.0f, speed * 0.02f, 0.0f});
            landed = m.is_grounded();
            // Holds on each step of the fall, not just at the end: the returned flag and
            // is_grounded must agree in the air as well as on landing.
            EXPECT_EQ(has_any(flags, CollisionFlags::Below), landed);
        }
        ASSERT_TRUE(landed);
        EXPECT_NEAR(o.transform().position().y, floor_y, m.skin + 0.01f);
        // Standing still under gravity it stays grounded and does not sink.
        for (int i = 0; i < 50; ++i) m.move({0.0f, -0.05f, 0.0f});
        EXPECT_TRUE(m.is_grounded());
        EXPECT_NEAR(o.transform().position().y, floor_y, m.skin + 0.01f);
    }
}

TEST_F(MoverTest, SlidesAlongWallsAndReportsSides) {
    floor();
    box("Wall", {0.0f, 1.5f, 3.0f}, {20.0f, 3.0f, 1.0f});  // face at z = 2.5
    CharacterMover& m = character({0.0f, 0.0f, 0.0f});
    walk(m, {0.0f, 0.0f, 1.0f}, 0.2);  // settle on the floor
    ASSERT_TRUE(m.is_grounded());
    // Diagonally into the wall: stopped in z, goes on in x.
    bool sides = false;
    // 200 moves of 2 cm make 4 m along each axis. In z the wall stops the mover at 2.5 - 0.5 =
    // 2.0; in x it should lose little of its 4 m, hence more than 3.5.
    for (int i = 0; i < 200; ++i) {
        m.move({0.02f, -0.02f, 0.02f});
        // The flags describe the latest move, so they are gathered over the loop rather than read
        // once at its end.
        sides = sides || has_any(m.collision_flags(), CollisionFlags::Sides);
    }
    EXPECT_TRUE(sides);
    const vec3 p = m.transform().position();
    EXPECT_NEAR(p.z, 2.5f - m.radius, m.skin + 0.01f);
    EXPECT_GT(p.x, 3.5f);
    EXPECT_TRUE(m.is_grounded());
}

// What a sweep checks must cover every place the capsule passes through: one long move stops
// at (or is turned by) a box, a kinematic body's capsule part or a sphere far ahead, and passes
// one beside its way.
TEST_F(MoverTest, OneLongMoveStopsAtWhatLiesAheadAndPassesWhatLiesBeside) {
    struct Case {
        const char* name;
        float side;  // x offset of the obstacle's centre from the mover's way
        bool touches;
    };
    // The mover's radius of 0.5 and the obstacle's half width of 0.3 add up to 0.8. An offset of
    // 0.7 is within that and touches, one of 1.4 is clear by 0.6 m.
    const Case cases[] = {{"ahead", 0.0f, true}, {"grazed", 0.7f, true}, {"beside", 1.4f, false}};
    for (const Case& c : cases) {
        for (int shape = 0; shape < 3; ++shape) {
            SCOPED_TRACE(std::string(c.name) + " shape " + std::to_string(shape));
            GameObject& o = object("Obstacle", {c.side, 1.0f, 6.0f});
            o.set_active(false);
            if (shape == 0) o.add_component<BoxCollider>().size = {0.6f, 2.0f, 0.6f};
            if (shape == 1) {
                auto& capsule = o.add_component<CapsuleCollider>();
                capsule.radius = 0.3f;
                capsule.height = 2.0f;
                o.add_component<RigidBody>().is_kinematic = true;
            }
            if (shape == 2) o.add_component<SphereCollider>().radius = 0.3f;
            o.set_active(true);
            CharacterMover& m = character({0.0f, 0.0f, 0.0f});
            world.frames(1);
            // A single move of 10 m with the obstacle's centre at 6 m. An end position that is
            // free doesn't mean the way was, so checking the end alone would miss it.
            m.move({0.0f, 0.0f, 10.0f});
            const vec3 end = m.transform().position();
            if (c.touches) {
                // A grazed obstacle may turn the mover aside instead of stopping it, so the check
                // is that it didn't arrive where a free move would have ended. Just the head-on
                // case must stop short.
                EXPECT_GT(glm::distance(end, vec3(0.0f, 0.0f, 10.0f)), 0.05f) << "stopped or turned aside";
            } else {
                EXPECT_LT(glm::distance(end, vec3(0.0f, 0.0f, 10.0f)), 1e-3f) << "passed it";
            }
            if (c.side == 0.0f) {
                EXPECT_LT(end.z, 6.0f) << "stopped before the obstacle";
            }
            engine().destroy(o);
            engine().destroy(m.game_object());
            world.frames(1);
        }
    }
}

TEST_F(MoverTest, ClimbsLowStepsButNotHighOnes) {
    floor();
    box("Step", {0.0f, 0.1f, 3.0f}, {20.0f, 0.2f, 2.0f});   // 0.2 m: below step_offset 0.3
    box("Ledge", {0.0f, 0.5f, 8.0f}, {20.0f, 1.0f, 2.0f});  // 1 m: too high
    CharacterMover& m = character({0.0f, 0.0f, 0.0f});
    // 2 s at 2 m/s is 4 m, which takes the mover from the floor up the step, whose front is at z =
    // 2, and leaves it standing on top at 0.2.
    walk(m, {0.0f, 0.0f, 2.0f}, 2.0);
    EXPECT_NEAR(m.transform().position().y, 0.2f, m.skin + 0.01f);
    EXPECT_GT(m.transform().position().z, 3.0f);
    // Another 6 m would carry it past the ledge, whose face is at z = 7. It must stop a radius
    // before that, at 6.5, and be back on the floor, hence y below 0.3.
    walk(m, {0.0f, 0.0f, 2.0f}, 3.0);
    EXPECT_NEAR(m.transform().position().z, 7.0f - m.radius, m.skin + 0.01f);
    EXPECT_LT(m.transform().position().y, 0.3f);
}

TEST_F(MoverTest, WalksUpSlopesWithinTheLimitOnly) {
    for (float angle : {30.0f, 60.0f}) {
        SCOPED_TRACE(angle);
        test::TestWorld fresh;
        Engine& e = fresh.engine();
        auto make_box = [&](const vec3& p, const vec3& size, const vec3& euler) {
            GameObject& o = e.create_object("Box");
            o.transform().set_position(p);
            o.transform().set_euler_angles(euler);
            o.set_active(false);
            o.add_component<BoxCollider>().size = size;
            o.set_active(true);
        };
        make_box({0.0f, -0.5f, 0.0f}, {20.0f, 1.0f, 40.0f}, vec3(0.0f));
        // A ramp whose top face rises along +z from the floor at z = 2.
        const float a = glm::radians(angle);
        // The ramp's centre is found from its foot at y = 0, z = 2: 4 m up the slope, half its
        // length, gives (4 sin a, 4 cos a) in y and z, then 0.1 m, half its thickness, is taken
        // off along the face's normal. The top face thus starts at the floor with no edge to
        // climb.
        make_box({0.0f, 4.0f * std::sin(a) - 0.1f * std::cos(a), 2.0f + 4.0f * std::cos(a) + 0.1f * std::sin(a)},
                 {10.0f, 0.2f, 8.0f}, {-angle, 0.0f, 0.0f});
        GameObject& o = e.create_object("Player");
        auto& m = o.add_component<CharacterMover>();
        m.center = {0.0f, 1.0f, 0.0f};
        float fall = 0.0f;
        // 5 s at 2 m/s, 10 m if nothing slows it, so a mover that can climb gets well onto the
        // ramp and one that can't has long stood at its foot.
        for (int i = 0; i < 250; ++i) {
            fall = m.is_grounded() ? -1.0f : fall - 9.81f * 0.02f;
            m.move(vec3(0.0f, fall, 2.0f) * 0.02f);
        }
        if (angle < m.slope_limit) {
            EXPECT_GT(o.transform().position().y, 1.5f);
        } else {
            // A slope that is too steep may not be climbed bit by bit as a row of small steps
            // either, so the mover must stay below one step's height and in front of the foot.
            EXPECT_LT(o.transform().position().y, m.step_offset);
            EXPECT_LT(o.transform().position().z, 2.0f);
        }
    }
}

TEST_F(MoverTest, HitsCeilingsAndReportsVelocity) {
    floor();
    box("Ceiling", {0.0f, 3.5f, 0.0f}, {20.0f, 1.0f, 20.0f});  // underside at y = 3
    CharacterMover& m = character({0.0f, 0.0f, 0.0f});
    world.frames(1);  // velocity divides by the frame's delta
    walk(m, vec3(0.0f), 0.2);
    // The head is at 2 and the ceiling at 3, so 1 m of the 2 m asked for is possible. Having left
    // the floor, the mover is no longer grounded even though it touched something.
    const CollisionFlags up = m.move({0.0f, 2.0f, 0.0f});
    EXPECT_TRUE(has_any(up, CollisionFlags::Above));
    EXPECT_FALSE(m.is_grounded());
    EXPECT_NEAR(m.transform().position().y, 1.0f, m.skin + 0.01f);  // head at 3

    const double dt = engine().time().delta();
    const vec3 before = m.transform().position();
    m.move({0.1f, 0.0f, 0.0f});
    ASSERT_GT(dt, 0.0);
    // Velocity comes from the distance really covered, divided by the last frame's delta, not from
    // the displacement asked for. Positions are therefore compared before and after the move.
    EXPECT_NEAR(m.velocity().x, (m.transform().position().x - before.x) / dt, 1e-3f);
}

// A mover standing still does not run its move again while nothing around it changes; any
// change there (the floor moving, going, or something arriving) is seen at its next move.
TEST_F(MoverTest, StandingStillFollowsChangesAroundIt) {
    enum class Change { None, FloorLowered, FloorGone, BoxArrives };
    for (Change change : {Change::None, Change::FloorLowered, Change::FloorGone, Change::BoxArrives}) {
        SCOPED_TRACE(static_cast<int>(change));
        test::TestWorld fresh;
        Engine& e = fresh.engine();
        GameObject& ground = e.create_object("Floor");
        ground.transform().set_position({0.0f, -0.5f, 0.0f});
        ground.add_component<BoxCollider>().size = {20.0f, 1.0f, 20.0f};
        GameObject& low = e.create_object("Low");
        low.transform().set_position({0.0f, -3.5f, 0.0f});
        low.add_component<BoxCollider>().size = {20.0f, 1.0f, 20.0f};  // top at y = -3
        GameObject& o = e.create_object("Player");
        auto& m = o.add_component<CharacterMover>();
        m.center = {0.0f, 1.0f, 0.0f};
        const vec3 stick{0.0f, -0.02f, 0.0f};  // a controller's downward push while grounded
        // Settles the mover a skin above the floor, so that the position taken next is one that
        // further pushes don't change.
        for (int i = 0; i < 20; ++i) m.move(stick);
        ASSERT_TRUE(m.is_grounded());
        const vec3 resting = o.transform().position();
        for (int i = 0; i < 5; ++i) {
            // Compared exactly. A repeated push must report the same flag, leave the position
            // unchanged to the bit and give no velocity, or a standing mover would creep.
            EXPECT_EQ(m.move(stick), CollisionFlags::Below);
            EXPECT_EQ(o.transform().position(), resting);
            EXPECT_EQ(m.velocity(), vec3(0.0f));
        }
        switch (change) {
            case Change::None: break;
            case Change::FloorLowered: ground.transform().set_position({0.0f, -1.5f, 0.0f}); break;
            case Change::FloorGone: ground.set_active(false); break;
            case Change::BoxArrives: {
                // A crate put down beside the capsule's feet: walking into it now meets it.
                GameObject& crate = e.create_object("Crate");
                crate.transform().set_position({0.9f, 0.5f, 0.0f});
                crate.add_component<BoxCollider>();
                break;
            }
        }
        fresh.frames(2);  // the fixed steps sync what moved
        // 200 pushes of 2 cm allow a descent of 4 m, enough for the lower floor at -3. Nothing
        // tells the mover of the change; it has to find out by itself in these moves.
        for (int i = 0; i < 200; ++i) m.move(change == Change::BoxArrives ? vec3(0.01f, -0.02f, 0.0f) : stick);
        const vec3 p = o.transform().position();
        switch (change) {
            case Change::None: EXPECT_EQ(p, resting); break;
            case Change::FloorLowered: EXPECT_NEAR(p.y, -1.0f, m.skin + 0.01f); break;
            case Change::FloorGone: EXPECT_NEAR(p.y, -3.0f, m.skin + 0.01f); break;
            // The crate's near face is at 0.9 - 0.5 = 0.4, while the capsule at x = 0 reaches 0.5.
            // It is put down overlapping the mover, which must end at 0.4 - 0.5 = -0.1, pushed
            // back although it walks toward +x.
            case Change::BoxArrives: EXPECT_NEAR(p.x, 0.4f - m.radius, m.skin + 0.01f); break;
        }
        EXPECT_TRUE(m.is_grounded());
    }
}

// One 10 × 8 m cell whose far corner is raised 2 m: the half nearer its corner is flat, the
// other a slope. The mover stands where rays find the ground on either side of the cell's
// diagonal, and a terrain whose layer it does not collide with does not hold it.
TEST_F(MoverTest, StandsWhereRaysFindTheTerrainEitherSideOfACellDiagonal) {
    const vec3 corner(-4.0f, 1.0f, 2.0f);
    TerrainCollider& ground = terrain(corner, {10.0f, 2.0f, 8.0f}, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    // Adding the fractions of the way across the cell tells the side: the first two spots give
    // 0.61 and 0.83, on the flat half, the last two 1.4 and 1.28, on the slope.
    const vec2 spots[] = {{3.0f, 2.5f}, {4.2f, 3.3f}, {7.0f, 5.6f}, {9.0f, 3.0f}};  // from the corner
    for (const vec2& spot : spots) {
        SCOPED_TRACE(std::to_string(spot.x) + ", " + std::to_string(spot.y));
        CharacterMover& m = character(corner + vec3(spot.x, 3.0f, spot.y));
        walk(m, vec3(0.0f), 1.0);
        ASSERT_TRUE(m.is_grounded());
        const vec3 feet = m.transform().position();
        // Starts 1 m above the feet, inside the mover's own capsule. The hit has to be the ground,
        // which the check on the collider makes sure of.
        const auto ray = physics().raycast(feet + kUp, -kUp, 5.0f);
        ASSERT_TRUE(ray.has_value());
        EXPECT_EQ(ray->collider, &ground);
        // The cap's lowest point rests a skin above the surface, which on a slope lies below
        // the point under the axis by r (1 / cos - 1).
        EXPECT_NEAR(feet.y, ray->point.y + m.radius * (1.0f / ray->normal.y - 1.0f), m.skin + 0.005f);
        const float across = spot.x / 10.0f + spot.y / 8.0f;  // past 1 on the slope
        EXPECT_NEAR(ray->point.y, corner.y + 2.0f * std::max(across - 1.0f, 0.0f), 1e-3f);
        // Takes this mover out of the world before the next one is dropped onto the same cell.
        m.game_object().set_active(false);
    }
    // The rule is set before the ghost is made, and applies to the mover's own sweeps as it does
    // to bodies. In 1 s it falls about 4.9 m from 2 m up, far past the surface.
    physics().ignore_layer_collision(5, ground.game_object().layer());
    auto& m = object("Ghost", corner + vec3(3.0f, 2.0f, 3.0f), 5).add_component<CharacterMover>();
    m.center = {0.0f, 1.0f, 0.0f};
    walk(m, vec3(0.0f), 1.0);
    EXPECT_FALSE(m.is_grounded());
    EXPECT_LT(m.transform().position().y, corner.y - 1.0f);
}

// A terrain that is flat for 10 m, then rises along +z at the angle and levels off. The mover
// walks up a slope within its limit and stops at the foot of a steeper one; all the way it
// rests a skin above the faces it stands on, and never sinks into the ground.
TEST_F(MoverTest, WalksUpTerrainSlopesWithinTheLimitOnly) {
    for (float angle : {30.0f, 60.0f}) {
        SCOPED_TRACE(angle);
        test::TestWorld fresh;
        Engine& e = fresh.engine();
        // The height gained over the one 10 m cell that slopes: 5.8 m at 30°, 17.3 m at 60°. It is
        // used as size.y, so a fraction of 1 is the upper level.
        const float rise = 10.0f * std::tan(glm::radians(angle));
        GameObject& ground = e.create_object("Ground");
        ground.transform().set_position({-10.0f, 0.0f, -10.0f});
        ground.set_active(false);
        auto& t = ground.add_component<TerrainCollider>();
        t.size = {20.0f, rise, 40.0f};  // 5 × 10 m cells
        t.resolution = 5;
        t.heights.assign(25, 1.0f);
        // Two rows of five samples lie at the bottom and the other three at the top, so the ground
        // climbs between z = 0 and z = 10 and is level on both sides.
        std::fill(t.heights.begin(), t.heights.begin() + 10, 0.0f);  // rows z = -10 and 0
        ground.set_active(true);
        GameObject& o = e.create_object("Player");
        o.transform().set_position({0.5f, 0.5f, -5.0f});
        auto& m = o.add_component<CharacterMover>();
        m.center = {0.0f, 1.0f, 0.0f};
        Physics& physics = e.service<Physics>();
        float fall = 0.0f;
        for (int i = 0; i < 500; ++i) {
            fall = m.is_grounded() ? -1.0f : fall - 9.81f * 0.02f;
            m.move(vec3(0.0f, fall, 2.0f) * 0.02f);
            if (!m.is_grounded()) continue;
            const vec3 feet = o.transform().position();
            const auto ray = physics.raycast(feet + kUp, -kUp, 5.0f);
            ASSERT_TRUE(ray.has_value());
            // What remains between feet and ground once the slope's own share is taken off. On
            // flat ground that share is 0, at 30° it is 0.5 × 0.155 = 0.077 m; the remainder
            // should be the skin.
            const float lift = feet.y - ray->point.y - m.radius * (1.0f / ray->normal.y - 1.0f);
            // Within a radius of a crease the rounded cap can rest on the neighbouring face, where
            // the height under the axis no longer gives the lift.
            if (std::abs(ray->point.z) > m.radius && std::abs(ray->point.z - 10.0f) > m.radius) {
                ASSERT_NEAR(lift, m.skin, 0.005f) << i;  // on one face, not at a crease
            }
            // A sphere in the place of the capsule's lower cap, 1 mm smaller. It may come close to
            // the terrain but not reach it; if it does, the mover has sunk in at this step.
            const std::vector<Collider*> in_reach = physics.overlap_sphere(feet + kUp * m.radius, m.radius - 1e-3f);
            ASSERT_EQ(std::count(in_reach.begin(), in_reach.end(), &t), 0) << i;
        }
        const vec3 p = o.transform().position();
        if (angle < m.slope_limit) {
            EXPECT_GT(p.z, 10.0f);
            EXPECT_NEAR(p.y, rise, m.skin + 0.005f);
        } else {
            EXPECT_LT(p.y, m.step_offset);
            EXPECT_LT(p.z, 0.0f);
            // Stopped at the foot, not somewhere before it: the cap touches the slope when the
            // axis is still up to a radius away, and 0.1 m more is allowed for.
            EXPECT_GT(p.z, -m.radius - 0.1f);
        }
    }
}

TEST_F(MoverTest, InactiveMoverDoesNotMove) {
    CharacterMover& m = character({1.0f, 2.0f, 3.0f});
    // Switching off the component, not the object, must be enough: move does nothing and returns
    // no flags, and the ray no longer finds the capsule, without a step in between.
    m.set_enabled(false);
    EXPECT_EQ(m.move({5.0f, 0.0f, 0.0f}), CollisionFlags::None);
    EXPECT_EQ(m.transform().position(), vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(physics().raycast({1.0f, 10.0f, 3.0f}, -kUp).has_value());
}

// ---- registration ----------------------------------------------------------------------------

TEST_F(PhysicsTest, TypesAreRegisteredWithSnakeCaseFields) {
    struct Case {
        const char* type;
        std::vector<const char*> fields;
    };
    // The names are spelled out by hand because they are the interface for looking fields up by
    // text; renaming a field in the code without its registered name, or the other way round,
    // shows up here.
    const Case cases[] = {
        {"BoxCollider", {"enabled", "center", "is_trigger", "size"}},
        {"SphereCollider", {"radius"}},
        {"CapsuleCollider", {"radius", "height", "direction"}},
        {"TerrainCollider", {"size", "resolution", "heights"}},
        {"RigidBody",
         {"mass", "use_gravity", "is_kinematic", "drag", "angular_drag", "max_angular_velocity", "freeze_rotation"}},
        {"CharacterMover", {"center", "height", "radius", "slope_limit", "step_offset", "skin"}},
    };
    for (const Case& c : cases) {
        const TypeInfo* info = type_registry().find(c.type);
        ASSERT_NE(info, nullptr) << c.type;
        // A registered type must also carry a way to create it, or it could be looked up but not
        // built from its name.
        ASSERT_TRUE(info->create) << c.type;
        for (const char* f : c.fields) EXPECT_NE(info->find_field(f), nullptr) << c.type << "." << f;
    }
    const TypeInfo* capsule = type_registry().find("CapsuleCollider");
    auto& bad = engine().create_object("Bad").add_component<CapsuleCollider>();
    bad.direction = 3;
    std::vector<std::string> problems;
    // Checks are kept with the type that declares them, so the walk goes up through the base types
    // to run the inherited ones too. Exactly one message may come out: the other fields have their
    // defaults, which must pass.
    for (const TypeInfo* t = capsule; t; t = t->base)
        for (const auto& check : t->invariants)
            for (const std::string& p : check(bad)) problems.push_back(p);
    ASSERT_EQ(problems.size(), 1u);
    // The message has to state the offending value. Directions used elsewhere go up to 2, the z
    // axis, so 3 names no axis.
    EXPECT_NE(problems[0].find("direction 3"), std::string::npos);
}

}  // namespace
}  // namespace engine
