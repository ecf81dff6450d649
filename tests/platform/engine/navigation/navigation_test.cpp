#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/physics/physics.h"
#include "platform/engine/navigation/navigation.h"
#include "support/test_world.h"

namespace {

using engine::NavAgent;
using engine::NavGeometry;
using engine::Navigation;
using engine::vec3;

/// A square of ground at y = 0, `half` metres each way from the origin.
NavGeometry flat_ground(float half) {
    NavGeometry g;
    g.vertices = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

/// Appends a box turned `yaw` degrees about y as a solid, its faces wound outward.
void add_box(NavGeometry& g, const vec3& center, const vec3& half, float yaw = 0.0f) {
    const engine::quat turn = engine::quat_from_euler({0, yaw, 0});
    const int base = static_cast<int>(g.vertices.size());
    for (int i = 0; i < 8; ++i)
        g.vertices.push_back(center + turn * vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                                                  i & 4 ? half.z : -half.z));
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const int first = static_cast<int>(g.indices.size());
    for (const auto& q : quads) {
        for (const std::array<int, 3>& tri : {std::array{q[0], q[1], q[2]}, std::array{q[0], q[2], q[3]}}) {
            const vec3 a = g.vertices[base + tri[0]], b = g.vertices[base + tri[1]], c = g.vertices[base + tri[2]];
            const bool outward = glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - center) > 0.0f;
            g.indices.insert(g.indices.end(), {base + tri[0], base + (outward ? tri[1] : tri[2]),
                                               base + (outward ? tri[2] : tri[1])});
        }
    }
    g.solids.push_back({first, static_cast<int>(g.indices.size()) - first});
}

/// The box every path must walk around: 6 m square, 3 m tall, in the middle of 40 m of ground.
constexpr float kBoxHalf = 3.0f;
bool inside_box_footprint(const vec3& p) { return std::abs(p.x) < kBoxHalf && std::abs(p.z) < kBoxHalf; }

NavGeometry ground_with_box() {
    NavGeometry g = flat_ground(20.0f);
    add_box(g, {0, 1.5f, 0}, {kBoxHalf, 1.5f, kBoxHalf});
    return g;
}

/// Rolling ground over `half` metres each way: y = 3 sin(x / 6) cos(z / 6), sampled every 2 m,
/// so no slope is steeper than about 27 degrees.
float hill_height(float x, float z) { return 3.0f * std::sin(x / 6.0f) * std::cos(z / 6.0f); }

NavGeometry hills(float half) {
    NavGeometry g;
    constexpr float kStep = 2.0f;
    const int n = static_cast<int>(2.0f * half / kStep) + 1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float px = -half + kStep * static_cast<float>(x), pz = -half + kStep * static_cast<float>(z);
            g.vertices.push_back({px, hill_height(px, pz), pz});
        }
    for (int z = 0; z + 1 < n; ++z)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = z * n + x;
            g.indices.insert(g.indices.end(), {a, a + n, a + 1, a + 1, a + n, a + n + 1});
        }
    return g;
}

/// Makes `point` the navigation's focus every frame, as the player's controller does.
class FocusHolder : public engine::Behaviour {
public:
    vec3 point{0.0f};
    static void describe(engine::TypeBuilder<FocusHolder>& t) { t.base<engine::Behaviour>(); }
    void update() override { engine().service<Navigation>().set_focus(point); }
};

class NavigationTest : public ::testing::Test {
protected:
    NavigationTest() { engine::register_navigation_types(); }

    Navigation& nav() { return world.engine().service<Navigation>(); }

    NavAgent& spawn_agent(const vec3& at, const std::string& name = "agent") {
        auto& o = world.engine().create_object(name);
        o.transform().set_position(at);
        return o.add_component<NavAgent>();
    }

    /// Steps frames until `done` or `seconds` of game time passed; returns whether `done`.
    template <class F>
    bool run_until(double seconds, F done) {
        for (int i = 0; i < static_cast<int>(seconds / test::TestWorld::kFrame); ++i) {
            world.frames(1);
            if (done()) return true;
        }
        return false;
    }

    test::TestWorld world;
};

TEST_F(NavigationTest, PathGoesAroundABoxAndReachesTheGoal) {
    const auto report = nav().build(ground_with_box(), {});
    ASSERT_TRUE(report.built) << report.error;
    EXPECT_TRUE(world.log().contains("NAV: built navigation mesh from 14 triangles: "));
    EXPECT_GT(report.polygons, 1);

    const vec3 from{0, 0, -10}, to{0, 0, 10};
    const std::vector<vec3> path = nav().find_path(from, to);
    ASSERT_GE(path.size(), 3u) << "a straight line would cross the box";
    EXPECT_LT(glm::distance(path.front(), from), 0.1f);
    EXPECT_LT(glm::distance(path.back(), to), 0.1f);
    for (std::size_t i = 1; i < path.size(); ++i)
        for (float t = 0.0f; t <= 1.0f; t += 0.02f) {
            const vec3 p = glm::mix(path[i - 1], path[i], t);
            ASSERT_FALSE(inside_box_footprint(p)) << "segment " << i << " crosses the box at " << p.x << "," << p.z;
        }
}

// Builds remember their meshes (a level scene reloads per level): a rebuild of the same
// geometry must give the same mesh, and any change of geometry or settings its own.
TEST_F(NavigationTest, RebuildsGiveEachGeometryAndSettingsTheirOwnMesh) {
    const vec3 from{0, 0, -10}, to{0, 0, 10};
    auto path_over = [&](const NavGeometry& g, const engine::NavBuildSettings& s) {
        const auto report = nav().build(g, s);
        EXPECT_TRUE(report.built) << report.error;
        return std::pair{nav().find_path(from, to), report.polygons};
    };
    const engine::NavBuildSettings defaults;
    const auto around_box = path_over(ground_with_box(), defaults);
    ASSERT_GE(around_box.first.size(), 3u);

    EXPECT_EQ(path_over(flat_ground(20.0f), defaults).first.size(), 2u) << "no box: a straight path";
    NavGeometry moved = flat_ground(20.0f);
    add_box(moved, {4.0f, 1.5f, 0}, {kBoxHalf, 1.5f, kBoxHalf});
    EXPECT_NE(path_over(moved, defaults).first, around_box.first);
    engine::NavBuildSettings wider = defaults;
    wider.agent_radius = 1.5f;
    EXPECT_NE(path_over(ground_with_box(), wider).first, around_box.first);

    EXPECT_EQ(path_over(ground_with_box(), defaults), around_box);
}

TEST_F(NavigationTest, GroundInsideASolidIsNotWalkableAndBlocksRaycasts) {
    NavGeometry g = ground_with_box();
    add_box(g, {-12, 1, 12}, {2, 1, 2}, 45.0f);
    ASSERT_TRUE(nav().build(g, {}).built);
    EXPECT_FALSE(nav().sample_position({0, 0, 0}, 0.5f).has_value()) << "an island was left inside the box";
    EXPECT_FALSE(nav().sample_position({-12, 0, 12}, 0.5f).has_value()) << "inside the turned box";
    EXPECT_TRUE(nav().sample_position({-14.6f, 0, 14.6f}, 0.3f).has_value())
        << "ground beside the turned box, within its axis-aligned bounds, stays walkable";
    const auto on_ground = nav().sample_position({10, 0.3f, 10}, 0.5f);
    ASSERT_TRUE(on_ground.has_value());
    EXPECT_NEAR(on_ground->y, 0.0f, 0.25f);

    const auto blocked = nav().raycast({0, 0, -10}, {0, 0, 10});
    ASSERT_TRUE(blocked.has_value());
    EXPECT_TRUE(blocked->hit);
    EXPECT_LT(blocked->position.z, -kBoxHalf);
    EXPECT_GT(blocked->position.z, -kBoxHalf - 1.5f);
    const auto clear = nav().raycast({10, 0, -10}, {10, 0, 10});
    ASSERT_TRUE(clear.has_value());
    EXPECT_FALSE(clear->hit);
    EXPECT_NEAR(clear->distance, 20.0f, 0.1f);
}

TEST_F(NavigationTest, BadGeometryIsReportedAndLeavesNoMesh) {
    struct Case {
        const char* label;
        void (*spoil)(NavGeometry&);
        const char* message;
    };
    const Case cases[] = {
        {"index out of range", [](NavGeometry& g) { g.indices[4] = 99; }, "triangle 1 uses vertex 99 of 4"},
        {"vertex not finite", [](NavGeometry& g) { g.vertices[2].y = std::nanf(""); }, "vertex 2 is not finite"},
        {"partial triangle", [](NavGeometry& g) { g.indices.pop_back(); }, "index count 5 is not a multiple of 3"},
        {"solid past the end", [](NavGeometry& g) { g.solids.push_back({3, 6}); }, "solid 0 does not cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(nav().build(flat_ground(10.0f), {}).built);
        NavGeometry g = flat_ground(10.0f);
        c.spoil(g);
        const std::size_t before = world.log().lines().size();
        const auto report = nav().build(g, {});
        EXPECT_FALSE(report.built);
        EXPECT_FALSE(nav().has_mesh());
        EXPECT_TRUE(world.log().contains(std::string("NAV: bad geometry: ") + c.message, before));
    }
}

TEST_F(NavigationTest, AgentWalksAroundTheBoxToWithinItsStoppingDistance) {
    ASSERT_TRUE(nav().build(ground_with_box(), {}).built);
    NavAgent& agent = spawn_agent({0, 0, -10});
    agent.stopping_distance = 0.5f;
    const vec3 goal{0, 0, 10};
    ASSERT_TRUE(agent.set_destination(goal));
    EXPECT_TRUE(agent.path_pending());

    // Remaining distance along the path, and the straight distance, every half second.
    std::vector<std::pair<float, float>> samples;
    int frame = 0;
    const bool arrived = run_until(20.0, [&] {
        const vec3 p = agent.transform().position();
        EXPECT_FALSE(inside_box_footprint(p)) << "at " << p.x << "," << p.z;
        if (++frame % 30 == 0) samples.emplace_back(agent.remaining_distance(), glm::distance(p, goal));
        if (frame == 45) {
            EXPECT_TRUE(agent.set_destination(goal));
            EXPECT_FALSE(agent.path_pending()) << "asking for the same destination again keeps the path";
        }
        return !agent.path_pending() && agent.remaining_distance() <= agent.stopping_distance;
    });
    ASSERT_TRUE(arrived) << "still " << agent.remaining_distance() << " m to go";
    EXPECT_LT(glm::distance(agent.transform().position(), goal), 0.6f);
    EXPECT_TRUE(agent.has_path());
    ASSERT_GE(samples.size(), 4u);
    EXPECT_GT(samples.front().first, samples.front().second + 1.0f) << "measured along the detour, not straight";
    for (std::size_t i = 1; i < samples.size(); ++i) EXPECT_LT(samples[i].first, samples[i - 1].first) << i;

    // Arrived: it stays there.
    const vec3 rest = agent.transform().position();
    world.frames(60);
    EXPECT_LT(glm::distance(agent.transform().position(), rest), 0.3f);
}

TEST_F(NavigationTest, AgentTurnsTowardItsTravelAtItsAngularSpeed) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    NavAgent& agent = spawn_agent({-10, 0, 0});  // facing +z, walking toward +x
    ASSERT_TRUE(agent.set_destination({10, 0, 0}));
    const auto yaw = [&] {
        const vec3 f = agent.transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    };
    world.frames(15);
    EXPECT_GT(yaw(), 20.0f);
    EXPECT_LE(yaw(), agent.angular_speed * 15 * test::TestWorld::kFrame + 0.01f) << "turns no faster than allowed";
    world.frames(45);
    EXPECT_NEAR(yaw(), 90.0f, 1.0f);
}

TEST_F(NavigationTest, StopPauseAndResetHoldAnAgentStill) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    NavAgent& agent = spawn_agent({-10, 0, 0});
    ASSERT_TRUE(agent.set_destination({10, 0, 0}));
    world.frames(30);
    ASSERT_GT(agent.transform().position().x, -9.5f) << "walking before the stop";

    agent.stop();
    const vec3 held = agent.transform().position();
    world.frames(60);
    EXPECT_EQ(agent.transform().position(), held);
    EXPECT_EQ(agent.velocity(), vec3(0.0f));
    EXPECT_TRUE(agent.has_path());

    // The same through the operation scripts use, and the field scene data writes.
    world.engine().call(agent, "set_is_stopped", false);
    world.frames(1);
    EXPECT_GT(glm::length(agent.velocity()), 0.0f) << "a halted agent sets off in the first frame";
    world.frames(29);
    EXPECT_GT(agent.transform().position().x, held.x + 0.5f);
    agent.is_stopped = true;
    world.frames(1);
    const vec3 held_again = agent.transform().position();
    world.frames(10);
    EXPECT_EQ(agent.transform().position(), held_again);

    agent.resume();
    world.frames(30);
    world.engine().time().set_scale(0.0);
    const vec3 paused = agent.transform().position();
    world.frames(30);
    EXPECT_EQ(agent.transform().position(), paused) << "no game time, no walking";
    world.engine().time().set_scale(1.0);

    agent.reset_path();
    EXPECT_FALSE(agent.has_path());
    EXPECT_EQ(agent.remaining_distance(), std::numeric_limits<float>::infinity());
    world.frames(60);
    EXPECT_LT(glm::length(agent.velocity()), 0.01f) << "brakes to a halt without a path";
    const vec3 halted = agent.transform().position();
    world.frames(30);
    EXPECT_LT(glm::distance(agent.transform().position(), halted), 0.01f);
}

TEST_F(NavigationTest, AutoBrakingDecidesTheSpeedOnArrival) {
    for (const bool braking : {true, false}) {
        SCOPED_TRACE(braking ? "auto braking" : "no braking");
        test::TestWorld w;
        auto& n = w.engine().service<Navigation>();
        ASSERT_TRUE(n.build(flat_ground(20.0f), {}).built);
        auto& o = w.engine().create_object("agent");
        o.transform().set_position({-10, 0, 0});
        auto& agent = o.add_component<NavAgent>();
        agent.auto_braking = braking;
        ASSERT_TRUE(agent.set_destination({5, 0, 0}));
        float speed_near_goal = -1.0f;
        for (int i = 0; i < 600 && speed_near_goal < 0.0f; ++i) {
            w.frames(1);
            if (!agent.path_pending() && agent.remaining_distance() < 0.3f)
                speed_near_goal = glm::length(agent.velocity());
        }
        ASSERT_GE(speed_near_goal, 0.0f) << "never got near the goal";
        if (braking) EXPECT_LT(speed_near_goal, 0.4f * agent.speed);
        else EXPECT_GT(speed_near_goal, 0.8f * agent.speed);
        w.frames(120);
        EXPECT_LT(glm::length(agent.velocity()), 0.05f) << "comes to rest after arriving";
    }
}

TEST_F(NavigationTest, WarpAndOutsideMovesReplaceTheAgent) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    NavAgent& agent = spawn_agent({-10, 1.0f, 0});
    EXPECT_TRUE(agent.is_on_nav_mesh());
    world.frames(1);
    EXPECT_NEAR(agent.transform().position().y, 0.0f, 0.01f) << "the object stands on the mesh";

    ASSERT_TRUE(agent.set_destination({10, 0, 0}));
    world.frames(10);
    // Someone else puts the object elsewhere: the agent walks on from there.
    agent.transform().set_position({0, 0, 12});
    world.frames(2);
    EXPECT_NEAR(agent.transform().position().z, 12.0f, 0.5f);
    ASSERT_TRUE(run_until(15.0, [&] { return agent.remaining_distance() < 0.1f; }));
    EXPECT_LT(glm::distance(agent.transform().position(), vec3(10, 0, 0)), 0.2f);

    EXPECT_FALSE(agent.warp({100, 0, 100})) << "far off the mesh";
    EXPECT_TRUE(agent.has_path()) << "a failed warp changes nothing";
    ASSERT_TRUE(agent.warp({-5, 0, -5}));
    EXPECT_LT(glm::distance(agent.transform().position(), vec3(-5, 0, -5)), 0.1f);
    EXPECT_FALSE(agent.has_path());
    EXPECT_EQ(agent.remaining_distance(), std::numeric_limits<float>::infinity());
    world.frames(30);
    EXPECT_LT(glm::distance(agent.transform().position(), vec3(-5, 0, -5)), 0.1f) << "no path, no walking";
}

// Solids are cut out by their own outline grown by the agent radius, so a post thinner than
// a voxel keeps agents as far off as a big rock does, wherever it stands against the grid.
TEST_F(NavigationTest, TheMeshKeepsTheAgentRadiusFromEverySolid) {
    struct Case {
        const char* label;
        vec3 center;
        vec3 half;
        float yaw;
        float agent_radius;
    };
    const Case cases[] = {
        {"thin post", {0.37f, 1.5f, -0.21f}, {0.2f, 1.5f, 0.2f}, 30.0f, 0.5f},
        {"rock", {0, 1.0f, 0}, {2.0f, 1.0f, 1.2f}, 10.0f, 0.5f},
        {"thin post, wide agents", {0.37f, 1.5f, -0.21f}, {0.2f, 1.5f, 0.2f}, 30.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NavGeometry g = flat_ground(20.0f);
        add_box(g, c.center, c.half, c.yaw);
        engine::NavBuildSettings settings;
        settings.agent_radius = c.agent_radius;
        ASSERT_TRUE(nav().build(g, settings).built);
        // Around the outline: every 5 degrees, at 0.1 m less than the radius (off the mesh)
        // and at the radius plus two cells (on it).
        const engine::quat turn = engine::quat_from_euler({0, c.yaw, 0});
        for (int step = 0; step < 72; ++step) {
            const float a = glm::radians(5.0f * static_cast<float>(step));
            const vec3 dir = glm::inverse(turn) * vec3(std::cos(a), 0, std::sin(a));
            // Distance from the centre to the box's side along `dir`, in the box's own frame.
            const float to_side = std::min(c.half.x / std::max(std::abs(dir.x), 1e-6f),
                                           c.half.z / std::max(std::abs(dir.z), 1e-6f));
            const vec3 out = turn * (dir * to_side);
            const vec3 side{c.center.x + out.x, 0, c.center.z + out.z};
            const vec3 away = glm::normalize(vec3(out.x, 0, out.z));
            EXPECT_FALSE(nav().sample_position(side + away * (c.agent_radius - 0.1f), 0.05f).has_value())
                << "too close at " << 5 * step << " degrees";
            EXPECT_TRUE(nav().sample_position(side + away * (c.agent_radius + 1.2f), 0.05f).has_value())
                << "cut too wide at " << 5 * step << " degrees";
        }
    }
}

// A solid no higher than `max_climb` is stepped onto; one higher is walked round, even though
// the voxel stages take the larger rise of a slope for walkable.
TEST_F(NavigationTest, SolidsUpToTheClimbAreSteppedOverAndTallerOnesWalkedRound) {
    struct Case {
        float height;
        bool stepped_over;
    };
    for (const Case c : {Case{0.3f, true}, Case{0.65f, false}, Case{1.5f, false}}) {
        SCOPED_TRACE(c.height);
        NavGeometry g = flat_ground(20.0f);
        add_box(g, {0, c.height / 2, 0}, {1.5f, c.height / 2, 10.0f});
        ASSERT_TRUE(nav().build(g, {}).built);
        const std::vector<vec3> path = nav().find_path({-8, 0, 0}, {8, 0, 0});
        ASSERT_GE(path.size(), 2u);
        EXPECT_LT(glm::distance(path.back(), vec3(8, 0, 0)), 0.3f);
        bool crosses = false;
        for (const vec3& p : path) crosses = crosses || std::abs(p.z) > 10.0f;
        EXPECT_EQ(!crosses, c.stepped_over) << path.size() << " corners";
    }
}

TEST_F(NavigationTest, TheMeshFollowsRollingGroundAndAllOfItIsWalkable) {
    ASSERT_TRUE(nav().build(hills(30.0f), {}).built);
    float worst = 0.0f;
    float sum = 0.0f;
    int samples = 0;
    for (float z = -26.0f; z <= 26.0f; z += 1.3f)
        for (float x = -26.0f; x <= 26.0f; x += 1.3f) {
            const float ground = hill_height(x, z);
            const auto on_mesh = nav().sample_position({x, ground, z}, 1.0f);
            ASSERT_TRUE(on_mesh.has_value()) << "no mesh over " << x << "," << z;
            worst = std::max(worst, std::abs(on_mesh->y - ground));
            sum += std::abs(on_mesh->y - ground);
            ++samples;
        }
    // The voxels round the surface up, so the mesh floats a little over the ground on average.
    EXPECT_LT(sum / static_cast<float>(samples), 0.35f) << "the mesh strays from the ground";
    EXPECT_LT(worst, 0.8f) << "the mesh strays from the ground";
    const std::vector<vec3> path = nav().find_path({-26, hill_height(-26, -26), -26}, {26, hill_height(26, 26), 26});
    ASSERT_FALSE(path.empty());
    EXPECT_LT(glm::distance(path.back(), vec3(26, hill_height(26, 26), 26)), 0.3f) << "the slopes are cut apart";
}

TEST_F(NavigationTest, AgentsWalkingHeadOnSteerRoundEachOtherAndArrive) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    NavAgent& east = spawn_agent({-8, 0, 0}, "east");
    NavAgent& west = spawn_agent({8, 0, 0.05f}, "west");
    ASSERT_TRUE(east.set_destination({8, 0, 0}));
    ASSERT_TRUE(west.set_destination({-8, 0, 0}));
    float closest = std::numeric_limits<float>::max();
    const bool arrived = run_until(15.0, [&] {
        closest = std::min(closest, glm::distance(east.transform().position(), west.transform().position()));
        return east.remaining_distance() < 0.1f && west.remaining_distance() < 0.1f;
    });
    EXPECT_TRUE(arrived) << east.remaining_distance() << " and " << west.remaining_distance() << " m to go";
    // Without avoidance they would meet and be pushed apart only on contact (exactly the sum of
    // their radii); steering round each other, they pass with room to spare.
    EXPECT_GT(closest, 1.25f * (east.radius + west.radius)) << "they walked into each other";
}

// More agents than the crowd's neighbour search yields at once (32) press toward one point;
// each must still be pushed off the fellows it touches rather than stand inside them.
TEST_F(NavigationTest, APackPressingOnOnePointKeepsItsMembersApart) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    std::vector<NavAgent*> pack;
    for (int i = 0; i < 48; ++i) {
        const float angle = 6.2832f * static_cast<float>(i) / 48.0f;
        const float out = 8.0f + 4.0f * static_cast<float>(i % 3);
        NavAgent& a = spawn_agent({out * std::cos(angle), 0, out * std::sin(angle)}, "agent" + std::to_string(i));
        a.radius = 0.8f;
        a.speed = 6.0f;
        ASSERT_TRUE(a.set_destination({0, 0, 0})) << i;
        pack.push_back(&a);
    }
    world.frames(240);  // closed in and pressing
    float closest = std::numeric_limits<float>::max();
    for (int sample = 0; sample < 12; ++sample) {
        world.frames(10);
        for (std::size_t i = 0; i < pack.size(); ++i)
            for (std::size_t j = i + 1; j < pack.size(); ++j) {
                vec3 apart = pack[i]->transform().position() - pack[j]->transform().position();
                apart.y = 0.0f;
                closest = std::min(closest, glm::length(apart) / (pack[i]->radius + pack[j]->radius));
            }
    }
    EXPECT_GT(closest, 0.5f) << "two agents stood more than half inside each other";
}

// Among company an agent weighs its avoidance only every other frame and holds its velocity in
// between; it must still gain speed as fast as an agent walking alone, and walk as far.
TEST_F(NavigationTest, AnAgentAmongCompanySpeedsUpAsFastAsOneAlone) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    NavAgent& alone = spawn_agent({-10, 0, -12}, "alone");
    NavAgent& left = spawn_agent({-10, 0, 4}, "left");
    NavAgent& right = spawn_agent({-10, 0, 6}, "right");
    for (NavAgent* a : {&alone, &left, &right}) {
        a->speed = 6.0f;
        ASSERT_TRUE(a->set_destination(a->transform().position() + vec3(20, 0, 0)));
    }
    world.frames(2);  // the paths are planned
    const float start = alone.transform().position().x;
    ASSERT_NEAR(left.transform().position().x, start, 0.01f);
    // Half a second at 8 m/s² stays under the top speed: all of it is acceleration.
    for (const int frames : {7, 8, 15}) {
        world.frames(frames);
        SCOPED_TRACE(frames);
        const float speed = glm::length(alone.velocity());
        ASSERT_GT(speed, 0.5f);
        for (const NavAgent* a : {&left, &right}) {
            EXPECT_NEAR(glm::length(a->velocity()), speed, 0.1f * speed) << a->game_object().name();
            EXPECT_NEAR(a->transform().position().x - start, alone.transform().position().x - start, 0.1f)
                << a->game_object().name();
        }
    }
}

// A chased target edging along moves the end of the path; once it has edged 2 m from where the
// path was planned, or when it moves past a wall, the path is planned anew.
// Far from the focus an agent steers once in four frames and glides in between: it must walk as
// far in each moment as one near the focus, and a pack of such agents still closes in on its
// point without standing inside each other.
TEST_F(NavigationTest, AgentsFarFromTheFocusSteerLessOftenYetArriveAndKeepApart) {
    ASSERT_TRUE(nav().build(flat_ground(60.0f), {}).built);
    world.engine().create_object("focus").add_component<FocusHolder>().point = {0, 0, -50};
    NavAgent& near = spawn_agent({-8, 0, -45}, "near");
    NavAgent& far = spawn_agent({-8, 0, 20}, "far");  // 70 m from the focus
    for (NavAgent* a : {&near, &far}) {
        a->speed = 6.0f;
        ASSERT_TRUE(a->set_destination(a->transform().position() + vec3(16, 0, 0)));
    }
    world.frames(2);
    for (const int frames : {9, 20, 30, 60}) {
        world.frames(frames);
        SCOPED_TRACE(frames);
        // Its first turn may come three frames late: a lag of about a frame's walk, no more.
        EXPECT_NEAR(far.transform().position().x, near.transform().position().x, 0.25f);
        EXPECT_NEAR(far.transform().position().z, 20.0f, 0.05f) << "it keeps to its line";
    }
    EXPECT_TRUE(run_until(3.0, [&] { return far.remaining_distance() < 0.1f; })) << far.remaining_distance();
    EXPECT_LT(glm::distance(far.transform().position(), vec3(8, 0, 20)), 0.2f);

    const vec3 point{0, 0, 30};
    std::vector<NavAgent*> pack;
    for (int i = 0; i < 24; ++i) {
        const float angle = 6.2832f * static_cast<float>(i) / 24.0f;
        const float out = 8.0f + 3.0f * static_cast<float>(i % 2);
        NavAgent& a = spawn_agent(point + vec3(out * std::cos(angle), 0, out * std::sin(angle)), "pack" + std::to_string(i));
        a.radius = 0.8f;
        a.speed = 6.0f;
        ASSERT_TRUE(a.set_destination(point)) << i;
        pack.push_back(&a);
    }
    world.frames(240);
    float closest = std::numeric_limits<float>::max();
    float from_point = 0.0f;
    for (int sample = 0; sample < 12; ++sample) {
        world.frames(10);
        for (std::size_t i = 0; i < pack.size(); ++i) {
            from_point += glm::distance(pack[i]->transform().position(), point);
            for (std::size_t j = i + 1; j < pack.size(); ++j) {
                vec3 apart = pack[i]->transform().position() - pack[j]->transform().position();
                apart.y = 0.0f;
                closest = std::min(closest, glm::length(apart) / (pack[i]->radius + pack[j]->radius));
            }
        }
    }
    // They set out 9.5 m away on average; packed round the point (as at the full rate) about 4.
    EXPECT_LT(from_point / (12.0f * static_cast<float>(pack.size())), 4.5f) << "the pack did not close in";
    EXPECT_GT(closest, 0.5f) << "two agents stood more than half inside each other";
}

// A far agent that arrived and is sent on, whichever frame of its turns the new path comes in,
// walks on to the new destination rather than taking the old arrival for the new one.
TEST_F(NavigationTest, AFarAgentSentOnAfterArrivingWalksToItsNewDestination) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    world.engine().create_object("focus").add_component<FocusHolder>().point = {200, 0, 0};
    NavAgent& agent = spawn_agent({-8, 0, 0});
    for (int leg = 0; leg < 4; ++leg) {
        world.frames(61);  // it stands a second at the end; each leg starts a frame further on in its turns
        const vec3 goal{leg % 2 ? -8.0f : 8.0f, 0, 0};
        ASSERT_TRUE(agent.set_destination(goal));
        EXPECT_TRUE(run_until(8.0, [&] { return agent.remaining_distance() < 0.1f; }))
            << "leg " << leg << ": " << agent.remaining_distance() << " m to go";
        EXPECT_LT(glm::distance(agent.transform().position(), goal), 0.2f) << "leg " << leg;
    }
}

// An agent off its steering turn is still where the others meet it: a far agent walking toward a
// fellow standing on its line goes round it, though their turns never fall on the same frame.
TEST_F(NavigationTest, AnAgentOffItsTurnIsStillAnObstacle) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    world.engine().create_object("focus").add_component<FocusHolder>().point = {200, 0, 0};
    NavAgent& walker = spawn_agent({-10, 0, 0}, "walker");
    NavAgent& stander = spawn_agent({0, 0, 0}, "stander");
    ASSERT_TRUE(walker.set_destination({10, 0, 0}));
    float closest = std::numeric_limits<float>::max();
    const bool arrived = run_until(15.0, [&] {
        closest = std::min(closest, glm::distance(walker.transform().position(), stander.transform().position()));
        return walker.remaining_distance() < 0.1f;
    });
    EXPECT_TRUE(arrived) << walker.remaining_distance() << " m to go";
    EXPECT_GT(closest, 0.9f * (walker.radius + stander.radius)) << "it walked through its fellow";
}

TEST_F(NavigationTest, ADestinationEdgingAlongMovesThePathEndUnlessAWallIsBetween) {
    NavGeometry g = flat_ground(20.0f);
    add_box(g, {0, 1.0f, 0}, {6.0f, 1.0f, 0.1f});  // a thin wall along x
    engine::NavBuildSettings fine;
    fine.cell_size = 0.2f;  // the mesh comes close to the wall on both sides
    ASSERT_TRUE(nav().build(g, fine).built);
    NavAgent& agent = spawn_agent({0, 0, -12});
    vec3 goal{-2, 0, -4};
    ASSERT_TRUE(agent.set_destination(goal));
    world.frames(20);
    ASSERT_TRUE(agent.has_path());
    for (int step = 0; step < 4; ++step) {
        goal.x += 0.6f;
        ASSERT_TRUE(agent.set_destination(goal));
        EXPECT_EQ(agent.path_pending(), step == 3) << "step " << step << ": planned anew only past 2 m";
        EXPECT_LT(glm::distance(agent.destination(), goal), 0.05f);
        vec3 to_goal = goal - agent.transform().position();
        to_goal.y = 0.0f;
        if (step < 3) {
            EXPECT_NEAR(agent.remaining_distance(), glm::length(to_goal), 0.1f) << "step " << step;
        }
        world.frames(10);
    }
    ASSERT_TRUE(run_until(10.0, [&] { return agent.remaining_distance() < 0.1f; }));
    EXPECT_LT(glm::distance(agent.transform().position(), goal), 0.2f);

    // Up to the wall, then 1.9 m on, behind it: the way there goes round its end.
    goal = {2, 0, -0.95f};
    ASSERT_TRUE(agent.set_destination(goal));
    ASSERT_TRUE(run_until(10.0, [&] { return agent.remaining_distance() < 0.1f; }));
    goal.z = 0.95f;
    ASSERT_TRUE(agent.set_destination(goal));
    EXPECT_TRUE(agent.path_pending());
    ASSERT_TRUE(run_until(10.0, [&] { return !agent.path_pending(); }));
    EXPECT_GT(agent.remaining_distance(), 8.0f) << "round the wall, not through it";
    ASSERT_TRUE(run_until(15.0, [&] { return agent.remaining_distance() < 0.1f; }))
        << agent.remaining_distance() << " m to go from " << agent.transform().position().x << ","
        << agent.transform().position().z;
    EXPECT_LT(glm::distance(agent.transform().position(), goal), 0.2f);
}

TEST_F(NavigationTest, ManyAgentsAllJoinTheCrowd) {
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    // More agents than the crowd first makes room for.
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 40; ++i) {
        const vec3 at{-15.0f + static_cast<float>(i % 8) * 3.0f, 0, -15.0f + static_cast<float>(i / 8) * 3.0f};
        agents.push_back(&spawn_agent(at, "agent" + std::to_string(i)));
    }
    for (NavAgent* a : agents) {
        EXPECT_TRUE(a->is_on_nav_mesh()) << a->game_object().name();
        EXPECT_TRUE(a->set_destination(a->transform().position() + vec3(0, 0, 12))) << a->game_object().name();
    }
    world.frames(60);
    // One grows wider than the crowd was made for: it is made again, and everyone walks on to the
    // destination they had.
    agents[3]->radius = 1.0f;
    world.frames(60);
    for (NavAgent* a : agents) {
        EXPECT_TRUE(a->is_on_nav_mesh()) << a->game_object().name();
        EXPECT_LT(a->remaining_distance(), 8.0f) << a->game_object().name();
    }

    agents.front()->set_enabled(false);
    EXPECT_FALSE(agents.front()->is_on_nav_mesh());
    EXPECT_EQ(nav().agent_count(), agents.size() - 1);
}

TEST_F(NavigationTest, DestinationAskedBeforeTheMeshIsUsedOnceBuilt) {
    NavAgent& agent = spawn_agent({-10, 0, 0});
    EXPECT_FALSE(agent.set_destination({10, 0, 0}));
    EXPECT_FALSE(agent.is_on_nav_mesh());
    ASSERT_TRUE(nav().build(flat_ground(20.0f), {}).built);
    EXPECT_TRUE(run_until(10.0, [&] { return agent.remaining_distance() < 0.1f; }));
}

TEST_F(NavigationTest, SceneLoadBuildsFromStaticSolidCollidersOnly) {
    constexpr int kIgnoredLayer = 9;
    engine::NavBuildSettings settings;
    settings.layer_mask = ~(1u << kIgnoredLayer);
    nav().set_settings(settings);
    NavAgent* agent = nullptr;
    world.engine().scenes().register_scene(2, "level", [&](engine::Engine& e) {
        auto box_at = [&](const char* name, const vec3& at) -> engine::BoxCollider& {
            auto& o = e.create_object(name);
            o.transform().set_position(at);
            auto& box = o.add_component<engine::BoxCollider>();
            box.size = {4, 3, 4};
            return box;
        };
        auto& ground = e.create_object("Ground");
        ground.transform().set_position({-20, 0, -20});
        ground.add_component<engine::TerrainCollider>().size = {40, 1, 40};
        box_at("Rock", {0, 1.5f, 0}).size = {2 * kBoxHalf, 3, 2 * kBoxHalf};

        // Along z = 12 nothing may block: a falling crate, a trigger, a masked layer, the
        // player's mover and an agent's own hit capsule.
        box_at("Crate", {-8, 1.5f, 12}).game_object().add_component<engine::RigidBody>();
        box_at("Zone", {-3, 1.5f, 12}).is_trigger = true;
        box_at("Decor", {2, 1.5f, 12}).game_object().set_layer(kIgnoredLayer);
        auto& player = e.create_object("Player");
        player.transform().set_position({6, 1, 12});
        player.add_component<engine::CharacterMover>();
        auto& raptor = e.create_object("Raptor");
        raptor.transform().set_position({10, 0, 12});
        agent = &raptor.add_component<NavAgent>();
        auto& hit_box = e.create_object("HitBox", &raptor.transform());
        hit_box.transform().set_local_position({0, 1, 0});
        hit_box.add_component<engine::CapsuleCollider>();
    });
    ASSERT_TRUE(world.engine().scenes().load(2));
    ASSERT_TRUE(nav().has_mesh());
    EXPECT_TRUE(world.log().contains("NAV: built navigation mesh from "));

    const std::vector<vec3> around = nav().find_path({0, 0, -10}, {0, 0, 10});
    ASSERT_GE(around.size(), 3u) << "the static rock is an obstacle";
    const auto lane = nav().raycast({-15, 0, 12}, {15, 0, 12});
    ASSERT_TRUE(lane.has_value());
    EXPECT_FALSE(lane->hit) << "blocked at x = " << lane->position.x;

    ASSERT_TRUE(agent->is_on_nav_mesh());
    EXPECT_TRUE(agent->set_destination({10, 0, -12}));
}

TEST_F(NavigationTest, AgentsOfANewSceneArePlacedOnItsMeshNotThePreviousOne) {
    auto terrain = [](engine::Engine& e, float min_x, float max_x) {
        auto& ground = e.create_object("Ground");
        ground.transform().set_position({min_x, 0, -20});
        ground.add_component<engine::TerrainCollider>().size = {max_x - min_x, 1, 40};
    };
    world.engine().scenes().register_scene(2, "east", [&](engine::Engine& e) { terrain(e, 1, 20); });
    NavAgent* agent = nullptr;
    world.engine().scenes().register_scene(3, "wide", [&](engine::Engine& e) {
        terrain(e, -20, 20);
        auto& o = e.create_object("Raptor");
        agent = &o.add_component<NavAgent>();  // at the origin, a step off the previous mesh
    });
    (void)nav();
    ASSERT_TRUE(world.engine().scenes().load(2));
    ASSERT_TRUE(nav().has_mesh());
    ASSERT_TRUE(world.engine().scenes().load(3));
    world.frames(1);
    EXPECT_LT(glm::length(agent->transform().position()), 0.05f);
}

TEST_F(NavigationTest, ServiceFirstUsedAfterTheSceneLoadedBuildsThatScene) {
    world.engine().scenes().register_scene(2, "level", [](engine::Engine& e) {
        auto& ground = e.create_object("Ground");
        ground.transform().set_position({-20, 0, -20});
        ground.add_component<engine::TerrainCollider>().size = {40, 1, 40};
    });
    ASSERT_TRUE(world.engine().scenes().load(2));
    // A spawner brings the first agent in later.
    NavAgent& agent = spawn_agent({0, 0, 0});
    EXPECT_TRUE(agent.set_destination({5, 0, 5}));
    EXPECT_TRUE(agent.is_on_nav_mesh());
}

TEST_F(NavigationTest, SceneWithoutGeometryLogsAnErrorAndAgentsStandStill) {
    NavAgent* agent = nullptr;
    world.engine().scenes().register_scene(2, "bare", [&](engine::Engine& e) {
        auto& o = e.create_object("Raptor");
        o.transform().set_position({3, 0, 4});
        agent = &o.add_component<NavAgent>();
    });
    ASSERT_TRUE(world.engine().scenes().load(2));
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(world.log().contains("NAV: no geometry to build a navigation mesh from; agents will stand still"));
    EXPECT_FALSE(nav().has_mesh());
    EXPECT_FALSE(agent->set_destination({10, 0, 10}));
    EXPECT_TRUE(nav().find_path({0, 0, 0}, {1, 0, 1}).empty());
    world.frames(60);
    EXPECT_EQ(agent->transform().position(), vec3(3, 0, 4));
    EXPECT_FALSE(agent->is_on_nav_mesh());
    EXPECT_EQ(agent->velocity(), vec3(0.0f));
}

}  // namespace
