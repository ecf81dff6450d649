/*
 * Checks the NPC kit in small test worlds: sight and hearing, hunting and grazing, the timed
 * attack step, damage and death, and the registry of live brains. Helpers assemble an NPC from an
 * attack, an animated model, a body collider, a damage receiver and a brain; tests then move the
 * player, deliver hits and run frames. Recording subclasses count strikes and note hook calls,
 * which shows the order inside a hit. Several tests build a separate world for each case so that
 * nothing carries over. The registry links the parts: it finds the player, passes shots on to
 * brains and drops NPCs that die or leave.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/json.h"
#include "platform/engine/animation/animation.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/engine/navigation/navigation.h"
#include "platform/engine/flow/internal/routine_frame_pool.h"
#include "platform/kit/damage_receiver.h"
#include "platform/kit/npc_attack.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_registry.h"
#include "platform/kit/player_controller.h"
#include "support/test_world.h"

namespace {

using engine::vec3;
using kit::DamageReceiver;
using kit::NpcBrain;
using kit::NpcRegistry;
using kit::NpcState;

// Player and NPC body colliders go on different layers. make_npc wraps a body collider around the
// NPC's own eyes, and the sight tests still expect the brain to see past it.
constexpr int kPlayerLayer = 11;
constexpr int kBodyLayer = 13;

/// Counts the strikes the brain asks for.
class CountingAttack : public kit::NpcAttack {
public:
    // Just counts, so a strike has no effect on the target and the player stays a valid one
    // throughout the test.
    void fire() override { ++fired; }
    int fired = 0;
};

/// A brain that records the points the game's subclass hooks into.
class RecordingBrain : public NpcBrain {
public:
    int blocked_reaches = 0;

protected:
    // Runs when the target is within range and angle but the brain may not start a strike, because
    // it is downed or its last step is unfinished.
    void on_reach_without_attack() override { ++blocked_reaches; }
};

/// A receiver that records its hooks, in order, and can refuse the hurt hunt.
class RecordingReceiver : public DamageReceiver {
public:
    // Filled by the hooks in call order. One list for them all lets a test check that "lethal"
    // comes before the kind of death.
    std::vector<std::string> calls;
    int released_bodies = 0;
    bool no_hunt = false;

protected:
    // Forbids just the hunt that follows a hit; the hit points drop and on_hurt runs either way.
    bool may_hunt_when_hurt() const override { return !no_hunt; }
    void on_hurt(const kit::DamageHit&) override { calls.push_back("hurt"); }
    void on_lethal_hit(const kit::DamageHit&) override { calls.push_back("lethal"); }
    void on_body_released(engine::RigidBody&) override { ++released_bodies; }
    void on_plain_death(const kit::DamageHit&) override { calls.push_back("plain"); }
    void on_ragdoll_death(const kit::DamageHit&) override {
        // The brain is still enabled here so the game can read it; it goes right after.
        calls.push_back(brain->enabled() ? "ragdoll(brain on)" : "ragdoll(brain off)");
    }
};

// Builds a new controller on each call, with the parameters that the tests read back. Its single
// state has no transitions, so a changed parameter never moves the animation. AnimState starts at
// 1, which the attack test uses to spot its change to 0.
std::shared_ptr<engine::AnimatorController> npc_controller() {
    return engine::AnimatorController::from_json(engine::Json::parse(R"({
        "parameters": [{"name": "Attack", "type": "bool"}, {"name": "AnimState", "type": "int", "default": 1},
                       {"name": "AlertHunt", "type": "bool"}],
        "layers": [{"name": "Base", "states": [{"name": "Idle", "length": 1.0}]}]})"));
}

// A square of side 2 · half at height 0, split into two triangles along a diagonal. Both are wound
// so that their normals point up (+y).
engine::NavGeometry flat_ground(float half) {
    engine::NavGeometry g;
    g.vertices = {{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
    g.indices = {0, 1, 2, 0, 2, 3};
    return g;
}

// Plain pointers into objects that the engine owns. Copies refer to the same NPC, and the pointers
// are no longer valid once the object has been destroyed and a frame has run.
struct Npc {
    engine::GameObject* object = nullptr;
    RecordingBrain* brain = nullptr;
    RecordingReceiver* receiver = nullptr;
    CountingAttack* attack = nullptr;
    engine::Animator* animator = nullptr;
};

/// What sets one test NPC apart from another besides its place.
struct NpcOptions {
    // Needed just by tests that build a navigation mesh and expect movement; the others keep the
    // NPC where they put it.
    bool agent = false;
    int faction = 1;
    std::string name = "Dino";
};

// Holds one world for a test, with the physics, navigation and kit types registered before the
// test body runs.
class NpcTest : public ::testing::Test {
protected:
    NpcTest() {
        engine::register_physics_types();
        engine::register_navigation_types();
        kit::register_kit_npc_types();
    }

    engine::Engine& eng() { return world.engine(); }
    NpcRegistry& registry() { return eng().service<NpcRegistry>(); }

    // The position is the centre of a box 1.8 tall, so y 0.9 stands it on the ground. The brain
    // and the registry look for the tag "Player".
    engine::GameObject& make_player(const vec3& at) {
        auto& p = eng().create_object("Player");
        p.set_tag("Player");
        p.set_layer(kPlayerLayer);
        p.transform().set_position(at);
        p.add_component<engine::BoxCollider>().size = {0.8f, 1.8f, 0.8f};
        return p;
    }

    void make_wall(const vec3& at, const vec3& size) {
        auto& w = eng().create_object("Wall");
        w.transform().set_position(at);
        w.add_component<engine::BoxCollider>().size = size;
    }

    /// An NPC at `at` facing +z: brain, receiver, attack, a body collider around its eyes and
    /// an animated model child; `agent` adds a NavAgent.
    Npc make_npc(const vec3& at, const NpcOptions& options = {}) {
        Npc n;
        n.object = &eng().create_object(options.name);
        n.object->transform().set_position(at);
        if (options.agent) n.object->add_component<engine::NavAgent>();
        // Attack, model and body are in place before the receiver and the brain are added, so
        // those two come to an object that already has its parts.
        n.attack = &n.object->add_component<CountingAttack>();
        auto& model = eng().create_object("Model", &n.object->transform());
        n.animator = &model.add_component<engine::Animator>();
        n.animator->controller = npc_controller();
        auto& body = eng().create_object("Body", &n.object->transform());
        body.set_layer(kBodyLayer);
        body.transform().set_local_position({0, 1, 0});
        body.add_component<engine::BoxCollider>().size = {1.2f, 1.2f, 1.2f};
        n.receiver = &n.object->add_component<RecordingReceiver>();
        n.brain = &n.object->add_component<RecordingBrain>();
        n.brain->faction = options.faction;
        // With no interval the brain looks in each frame, so tests can count in frames instead of
        // waiting for a period to pass.
        n.brain->perception_interval = 0.0f;
        return n;
    }

    /// Adds `count` kinematic rigid bodies (body parts) under the NPC.
    std::vector<engine::RigidBody*> add_bodies(Npc& n, int count) {
        std::vector<engine::RigidBody*> out;
        for (int i = 0; i < count; ++i) {
            auto& limb = eng().create_object("Limb" + std::to_string(i), &n.object->transform());
            limb.set_layer(kBodyLayer);
            // The limbs stand 1 m apart in height and 2 m ahead of the NPC. With a radius of 0.3
            // they touch neither each other nor the body box.
            limb.transform().set_local_position({0.0f, 1.0f + i, 2.0f});
            limb.add_component<engine::SphereCollider>().radius = 0.3f;
            auto& rb = limb.add_component<engine::RigidBody>();
            // Kinematic and without gravity, so the parts stay where they were put until a death
            // hands them over to physics.
            rb.is_kinematic = true;
            rb.use_gravity = false;
            out.push_back(&rb);
        }
        return out;
    }

    // Delivers a hit flagged as the player's, 1 m above the NPC's origin. The direction is a fixed
    // +z wherever the player stands; the attacker's position is what changes with the player.
    void hit_by_player(Npc& n, float damage, engine::RigidBody* body = nullptr, float force = 0.0f) {
        // Without a player the registry gives null. The hit then has no attacker and comes from a
        // fixed point behind the NPC.
        engine::Transform* player = registry().player();
        const vec3 from = player ? player->position() : vec3(0, 1, -5);
        n.receiver->apply_damage({.position = n.object->transform().position() + vec3(0, 1, 0),
                                  .damage = damage,
                                  .attack_direction = {0, 0, 1},
                                  .attacker_position = from,
                                  .attacker = player,
                                  .is_player = true,
                                  .hit_body = body,
                                  .body_force = force});
    }

    test::TestWorld world;
};

// ---- perception -------------------------------------------------------------------------

TEST_F(NpcTest, SightNeedsRangeViewConeAndAClearRay) {
    struct Case {
        const char* what;
        vec3 player;
        bool wall;
        bool seen;
    };
    // The brain below sees 30 m and 120°, so 60° to either side. The player at (12, 0, 1) stands
    // about 85° off to the side, and the last one is 40 m away. Each failing case breaks one rule
    // and keeps the others.
    const Case cases[] = {
        {"in front, clear", {0, 0, 12}, false, true},
        {"in front, behind a wall", {0, 0, 12}, true, false},
        {"behind the NPC", {0, 0, -12}, false, false},
        {"off to the side beyond half the view", {12, 0, 1}, false, false},
        {"beyond sight range", {0, 0, 40}, false, false},
    };
    for (const Case& c : cases) {
        // A world for each case, so no wall or player of an earlier case can affect the ray.
        test::TestWorld local;
        engine::Engine& e = local.engine();
        auto& p = e.create_object("Player");
        p.set_tag("Player");
        p.set_layer(kPlayerLayer);
        p.transform().set_position(c.player);  // feet on the ground, as the player mover keeps them
        p.add_component<engine::CharacterMover>().center = {0, 1, 0};
        auto& ground = e.create_object("Ground");
        // Shifted by 50 both ways so that the terrain reaches under the whole scene. The player's
        // feet rest on it, so sight must not be stopped by the ground they stand on.
        ground.transform().set_position({-50, 0, -50});
        ground.add_component<engine::TerrainCollider>();
        if (c.wall) {
            auto& w = e.create_object("Wall");
            // Halfway between the two and 3 m tall from the ground, 8 m wide: a straight ray to
            // the player cannot pass over it or beside it.
            w.transform().set_position({0, 1.5f, 6});
            w.add_component<engine::BoxCollider>().size = {8, 3, 0.5f};
        }
        auto& npc = e.create_object("Dino");
        auto& body = e.create_object("Body", &npc.transform());
        body.set_layer(kBodyLayer);
        body.transform().set_local_position({0, 1, 1.2f});
        body.add_component<engine::BoxCollider>().size = {0.6f, 0.6f, 0.6f};  // its head, just ahead of its eyes
        auto& brain = npc.add_component<NpcBrain>();
        brain.sight_range = 30.0f;
        brain.field_of_view = 120.0f;
        // Asked directly before any frame has run, so this tests the sight rule by itself.
        EXPECT_EQ(brain.can_see(p.transform()), c.seen) << c.what;

        // Now the brain has to reach the same answer through its own update and act on it.
        local.frames(2);
        EXPECT_EQ(brain.state() == NpcState::Hunting, c.seen) << c.what;
        EXPECT_EQ(brain.target_is_player(), c.seen) << c.what;
    }
}

TEST_F(NpcTest, UnsilencedShotsWithinHearingRadiusTurnNpcsToTheShooter) {
    // Near is 50 m from the player, within the radius of 60. Far is about 206 m away, by √(200² +
    // 50²). The player is also behind both, since they face +z.
    auto& player = make_player({0, 0.9f, -50});
    Npc near = make_npc({0, 0, 0}, {.name = "Near"});
    Npc far = make_npc({200, 0, 0}, {.name = "Far"});
    near.brain->hearing_radius = far.brain->hearing_radius = 60.0f;
    near.brain->sight_range = far.brain->sight_range = 1.0f;  // hearing only
    world.frames(1);

    // The second argument marks the shot as silenced.
    registry().broadcast_shot(player.transform().position(), true);
    EXPECT_EQ(near.brain->state(), NpcState::Grazing) << "a silenced shot is not heard";

    registry().broadcast_shot(player.transform().position(), false);
    // No frame runs between the shot and this check: the broadcast itself turns the brain to
    // hunting.
    EXPECT_EQ(near.brain->state(), NpcState::Hunting);
    // A brain that merely heard the shot still takes the shooter's place as the last seen
    // position, so it has somewhere to go.
    EXPECT_EQ(near.brain->last_seen_position, player.transform().position());
    EXPECT_EQ(far.brain->state(), NpcState::Grazing) << "out of hearing";
}

/// NPCs in a row along x facing +z, a player 15 m ahead: every NPC has the player in view.
class NpcPerceptionTest : public NpcTest {
protected:
    static constexpr int kFramesPerPeriod = 12;  // 0.2 s at 60 frames a second

    std::vector<Npc> make_row(int count, float perception_interval) {
        std::vector<Npc> row;
        for (int i = 0; i < count; ++i) {
            // Spaces the row 2 m apart and centres it on x 0: with 24 NPCs, x runs from -23 to 23.
            Npc n = make_npc({2.0f * static_cast<float>(i) - static_cast<float>(count - 1), 0, 0},
                             {.name = "Dino" + std::to_string(i)});
            n.brain->perception_interval = perception_interval;
            n.brain->sight_range = 60.0f;
            // The outermost NPC sees a player 15 m ahead at about 57° to the side and 27 m away,
            // well within 85° and 60 m.
            n.brain->field_of_view = 170.0f;
            row.push_back(n);
        }
        return row;
    }
};

TEST_F(NpcPerceptionTest, SightChecksOfManyBrainsAreSpreadEvenlyOverThePeriod) {
    constexpr int kBrains = 24;
    auto& player = make_player({0, 0, 15});
    const std::vector<Npc> row = make_row(kBrains, 0.2f);
    // A brain looked in a frame when its last seen position is where the player moved to.
    std::vector<std::vector<int>> looks(kBrains);
    std::vector<int> looks_per_frame;
    // 48 frames are four periods, enough for at least three looks whatever a brain's place within
    // the period.
    for (int frame = 1; frame <= 4 * kFramesPerPeriod; ++frame) {
        // A small step in each frame gives the player a position not used before, so a stored
        // position tells in which frame it was taken.
        player.transform().set_position(player.transform().position() + vec3(0.01f, 0, 0));
        world.frames(1);
        int looked = 0;
        for (int i = 0; i < kBrains; ++i) {
            // The exact comparison is intended: a brain that last looked a frame earlier holds an
            // x smaller by 0.01.
            if (row[i].brain->last_seen_position != player.transform().position()) continue;
            looks[i].push_back(frame);
            ++looked;
        }
        looks_per_frame.push_back(looked);
    }
    for (int i = 0; i < kBrains; ++i) {
        // Asserted before front() is read, and enough looks to measure at least two gaps.
        ASSERT_GE(looks[i].size(), 3u) << "brain " << i;
        EXPECT_LE(looks[i].front(), kFramesPerPeriod + 1) << "brain " << i << " looks first within a period";
        for (std::size_t k = 1; k < looks[i].size(); ++k) {
            const int gap = looks[i][k] - looks[i][k - 1];
            // One frame of play either way, because 0.2 s is summed from frame times and may round
            // to the frame before or after.
            EXPECT_GE(gap, kFramesPerPeriod - 1) << "brain " << i;
            EXPECT_LE(gap, kFramesPerPeriod + 1) << "brain " << i;
        }
        EXPECT_EQ(row[i].brain->state(), NpcState::Hunting) << "brain " << i;
    }
    // An even spread puts 2 of the 24 looks in each frame of the period; allow twice that.
    EXPECT_LE(*std::max_element(looks_per_frame.begin(), looks_per_frame.end()), 2 * kBrains / kFramesPerPeriod);
}

TEST_F(NpcPerceptionTest, EveryBrainNoticesAnAppearingPlayerWithinOnePeriod) {
    // The frames are the seconds at 60 a second, so 0.2 s is 12.
    struct Period {
        float seconds;
        int frames;
    };
    const Period periods[] = {{0.1f, 6}, {0.2f, 12}, {0.5f, 30}};
    std::vector<Npc> row = make_row(24, 0.0f);
    // Deals the three periods out in turn, so brain 4 gets 0.2 s. It happens before the first
    // frame, so the interval of 0 given above is never used.
    for (std::size_t i = 0; i < row.size(); ++i) row[i].brain->perception_interval = periods[i % 3].seconds;
    world.seconds(0.45);  // the brains' grids are under way; the player comes between two looks

    make_player({0, 0, 15});
    // Holds the frame, counted from 1, in which the brain began to hunt; 0 means not yet.
    std::vector<int> noticed(row.size(), 0);
    // 40 frames cover the longest period, 30, with room for the extra frame allowed below.
    for (int frame = 1; frame <= 40; ++frame) {
        world.frames(1);
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!noticed[i] && row[i].brain->state() == NpcState::Hunting) noticed[i] = frame;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        // Needed next to the upper limit, because a brain that never noticed keeps 0 and would
        // pass that check.
        EXPECT_GE(noticed[i], 1) << "brain " << i << " noticed the player";
        EXPECT_LE(noticed[i], periods[i % 3].frames + 1) << "brain " << i << ", period " << periods[i % 3].seconds;
    }
}

// ---- hunting and grazing ----------------------------------------------------------------

TEST_F(NpcTest, HuntingNpcChasesThePlayerThroughItsAgent) {
    // The mesh has to be built first, since the agent finds its way on it. Without it the rest
    // would fail for an unrelated reason.
    ASSERT_TRUE(eng().service<engine::Navigation>().build(flat_ground(40.0f), {}).built);
    auto& player = make_player({0, 0.9f, 20});
    Npc n = make_npc({0, 0, 0}, {.agent = true});
    n.brain->sight_range = 50.0f;
    n.brain->run_speed = 5.0f;
    world.frames(5);

    ASSERT_EQ(n.brain->state(), NpcState::Hunting);
    engine::NavAgent& agent = *n.brain->agent();
    EXPECT_FLOAT_EQ(agent.speed, 5.0f) << "hunting runs";
    // The destination is compared at ground level, because the player's own position is the centre
    // of its box, 0.9 up.
    EXPECT_LT(glm::distance(agent.destination(), vec3(0, 0, 20)), 1.0f);

    player.transform().set_position({10, 0.9f, 20});
    // Long enough for the brain to look again and hand the agent a new destination, and for the
    // NPC to cover a good metre.
    world.seconds(0.5);
    EXPECT_LT(glm::distance(agent.destination(), vec3(10, 0, 20)), 1.0f) << "the destination follows the player";
    EXPECT_GT(n.object->transform().position().z, 1.0f) << "the NPC moves toward the player";

    // The player is about 22 m from the starting point. At 5 m/s this adds up to 20 m to what the
    // NPC has already run, which brings it within reach.
    world.seconds(4.0);
    EXPECT_EQ(n.brain->state(), NpcState::Attacking) << "reached the player";
    EXPECT_LT(glm::distance(n.object->transform().position(), player.transform().position()), 3.5f);
}

TEST_F(NpcTest, GrazingWandersToPointsOnTheMeshAtWalkSpeed) {
    ASSERT_TRUE(eng().service<engine::Navigation>().build(flat_ground(40.0f), {}).built);
    Npc n = make_npc({0, 0, 0}, {.agent = true});
    n.brain->walk_speed = 2.0f;
    n.brain->wander_radius = 10.0f;
    // Equal bounds make the pause a fixed half second, which leaves the choice of points as the
    // only random part.
    n.brain->graze_pause_min = n.brain->graze_pause_max = 0.5f;
    world.seconds(4.0);
    EXPECT_EQ(n.brain->state(), NpcState::Grazing) << "no player: nothing to hunt";
    EXPECT_FLOAT_EQ(n.brain->agent()->speed, 2.0f);
    const vec3 at = n.object->transform().position();
    EXPECT_GT(glm::length(at), 0.5f) << "it wandered";
    // Height is dropped because the radius is measured on the ground; the half metre allows for
    // the agent's stopping and overshoot.
    EXPECT_LT(glm::length(vec3(at.x, 0, at.z)), 10.5f) << "within its wander radius";
}

// ---- attacking --------------------------------------------------------------------------

TEST_F(NpcTest, AttackStepRunsOncePerFinishedStepWithinReach) {
    // Straight ahead and 2 m away, so range and angle hold from the start and only the timing of
    // the step is under test.
    make_player({0, 0.9f, 2});
    Npc n = make_npc({0, 0, 0});
    n.brain->shoot_range = 3.0f;
    n.brain->shoot_angle = 45.0f;
    n.brain->shot_delay = 0.2f;
    n.brain->shot_duration = 0.3f;
    world.frames(2);
    ASSERT_EQ(n.brain->state(), NpcState::Attacking);
    // The flag is false while a step runs and blocks the next one until the step ends.
    EXPECT_FALSE(n.brain->attack_finished) << "the step started";
    EXPECT_TRUE(n.animator->get_bool("Attack"));
    EXPECT_EQ(n.attack->fired, 0) << "the strike waits the shot delay";

    // Record when strikes land and when the first step ends (AnimState goes from 1 to 0;
    // the next step starts in the same pass, so attack_finished is only briefly set).
    ASSERT_EQ(n.animator->get_integer("AnimState"), 1);
    std::vector<double> strikes, finishes;
    int seen = 0;
    // Stops at the second strike; the 240 frames, 4 s, are a limit for the case where it never
    // comes.
    for (int i = 0; i < 240 && strikes.size() < 2; ++i) {
        world.frames(1);
        const double now = eng().time().time();
        // Notes the frame's time once, even if the count rose by more than one, and then moves the
        // mark up to the new count.
        if (n.attack->fired > seen) strikes.push_back(now), seen = n.attack->fired;
        // Keeps the first end only; later steps set AnimState to 0 again.
        if (finishes.empty() && n.animator->get_integer("AnimState") == 0) finishes.push_back(now);
    }
    ASSERT_EQ(strikes.size(), 2u);
    ASSERT_GE(finishes.size(), 1u);
    EXPECT_NEAR(strikes[0], 0.2, 0.05) << "the strike waits the shot delay";
    // After the strike: shot delay + [duration, duration + 0.75] until the step ends.
    EXPECT_GE(finishes[0] - strikes[0], 0.5 - 0.02);
    EXPECT_LE(finishes[0] - strikes[0], 1.25 + 0.05);
    EXPECT_LT(finishes[0], strikes[1]) << "no second strike before the first step ended";
    // The next step begins as soon as the last one ends, and its strike again waits the full shot
    // delay.
    EXPECT_NEAR(strikes[1] - finishes[0], 0.2, 0.05);
}

TEST_F(NpcTest, APackAttackingAtOnceForTheFirstTimeMakesNoRoutineFrames) {
    make_player({0, 0.9f, 0});
    // One brain attacks first and so names the size of an attack; the others wait out of reach.
    std::vector<Npc> pack;
    for (int i = 0; i < 12; ++i) {
        // 0.5236 rad is 30°, so twelve NPCs fill the circle around the player.
        const float angle = static_cast<float>(i) * 0.5236f;
        const float radius = i == 0 ? 2.0f : 40.0f;
        pack.push_back(make_npc({std::sin(angle) * radius, 0, std::cos(angle) * radius}));
        pack.back().brain->shoot_range = 3.0f;
        // Sets the brains hunting without sight, as most of them do not face the player.
        pack.back().brain->hunt_the_player();
    }
    world.frames(2);
    ASSERT_EQ(pack[0].brain->state(), NpcState::Attacking);
    // Taken after the first attack has begun, so frames made for that one are already in the
    // count.
    const std::size_t made = engine::RoutineFramePool::frames().made();
    for (std::size_t i = 1; i < pack.size(); ++i) {
        const float angle = static_cast<float>(i) * 0.5236f;
        // Puts the other eleven on the circle of 2 m, within the reach of 3, so that they begin to
        // attack at the same time.
        pack[i].object->transform().set_position({std::sin(angle) * 2.0f, 0, std::cos(angle) * 2.0f});
    }
    world.frames(2);
    for (const Npc& n : pack) EXPECT_EQ(n.brain->state(), NpcState::Attacking);
    // Eleven attacks started without the count rising, so their routine frames came from those the
    // pool already held.
    EXPECT_EQ(engine::RoutineFramePool::frames().made(), made);
}

TEST_F(NpcTest, AttackReachNeedsRangeAngleAndAFinishedStep) {
    struct Case {
        const char* what;
        vec3 player;
        bool downed;
        bool unfinished;
        bool fires;
        bool blocked;
    };
    // The second player is in range at about 2 m but 76° to the side, far beyond 30°. It is
    // neither a strike nor a blocked one: the hook is for a target that could be struck if the
    // brain were free.
    const Case cases[] = {
        {"in reach", {0, 0.9f, 2}, false, false, true, false},
        {"too wide an angle", {2, 0.9f, 0.5f}, false, false, false, false},
        {"a downed NPC", {0, 0.9f, 2}, true, false, false, true},
        {"a step still unfinished", {0, 0.9f, 2}, false, true, false, true},
    };
    for (const Case& c : cases) {
        test::TestWorld local;
        engine::Engine& e = local.engine();
        auto& p = e.create_object("Player");
        p.set_tag("Player");
        p.transform().set_position(c.player);
        auto& o = e.create_object("Dino");
        auto& attack = o.add_component<CountingAttack>();
        auto& brain = o.add_component<RecordingBrain>();
        brain.shoot_range = 3.0f;
        brain.shoot_angle = 30.0f;
        brain.turn_speed = 0.0f;  // it may not turn toward the target
        brain.shot_delay = 0.1f;
        brain.downed = c.downed;
        // A false flag stands for a step that is under way. No step is running that could end it,
        // so it stays that way.
        brain.attack_finished = !c.unfinished;
        brain.hunt_the_player();
        // Five times the shot delay, so a strike that was allowed has landed by now.
        local.seconds(0.5);
        // Range alone decides the state, so all four cases attack; angle, downed and the
        // unfinished step decide whether a strike follows.
        EXPECT_EQ(brain.state(), NpcState::Attacking) << c.what;
        EXPECT_EQ(attack.fired > 0, c.fires) << c.what;
        EXPECT_EQ(brain.blocked_reaches > 0, c.blocked) << c.what;
    }
}

TEST_F(NpcTest, NpcTurnsTowardItsTargetAndLeavesTheAttackWhenItGetsAway) {
    // Again about 76° to the side, but this brain keeps its turning speed and can bring the player
    // within its 30°.
    auto& player = make_player({2, 0.9f, 0.5f});
    Npc n = make_npc({0, 0, 0});
    n.brain->shoot_range = 3.0f;
    n.brain->shoot_angle = 30.0f;
    n.brain->hunt_the_player();
    world.seconds(1.0);
    EXPECT_GE(n.attack->fired, 1) << "turned until the angle rule held";

    // Far out of reach, yet in front of the NPC, so the brain returns to hunting instead of losing
    // its target.
    player.transform().set_position({0, 0.9f, 20});
    world.seconds(2.5);
    EXPECT_EQ(n.brain->state(), NpcState::Hunting);
}

// ---- damage and death -------------------------------------------------------------------

TEST_F(NpcTest, HurtNpcHuntsThePlayerUnlessTheGameForbidsIt) {
    make_player({0, 0.9f, -30});
    // Both NPCs live in one world, 50 m apart, each with its own receiver.
    for (bool no_hunt : {false, true}) {
        Npc n = make_npc({no_hunt ? 50.0f : 0.0f, 0, 0});
        // The player is 30 m away and behind, so with 1 m of sight just the hit can start a hunt.
        n.brain->sight_range = 1.0f;
        n.receiver->no_hunt = no_hunt;
        world.frames(1);
        hit_by_player(n, 30.0f);
        // 30 off the initial 100 leaves 70%, still above the 65% below which the NPC would
        // retaliate.
        EXPECT_FLOAT_EQ(n.receiver->hit_points, 70.0f);
        EXPECT_EQ(n.receiver->calls, std::vector<std::string>{"hurt"});
        EXPECT_EQ(n.brain->state() == NpcState::Hunting, !no_hunt) << "no_hunt " << no_hunt;
        EXPECT_EQ(n.animator->get_bool("AlertHunt"), !no_hunt) << "no_hunt " << no_hunt;
        EXPECT_FALSE(n.brain->damaged) << "retaliation waits until below 65% of the hit points";
    }
}

TEST_F(NpcTest, RetaliationTargetsAnAttackingNpcOfAnotherFactionOnly) {
    // The victim belongs to faction 1, so the first attacker is a stranger and the second one of
    // its own.
    for (int attacker_faction : {2, 1}) {
        test::TestWorld local;
        engine::Engine& e = local.engine();
        auto make = [&](const char* name, const vec3& at, int faction) {
            auto& o = e.create_object(name);
            o.transform().set_position(at);
            // The receiver is added before the brain and is what the helper returns; the engine
            // owns it, and the brain is reached through it.
            auto& r = o.add_component<RecordingReceiver>();
            r.no_hunt = true;  // keep the hurt hunt out of the way
            auto& b = o.add_component<NpcBrain>();
            b.faction = faction;
            return &r;
        };
        RecordingReceiver* victim = make("Victim", {0, 0, 0}, 1);
        RecordingReceiver* attacker = make("Attacker", {0, 0, 10}, attacker_faction);
        victim->hit_points = 50.0f;  // 50 of 100: below the retaliation share
        victim->initial_hit_points = 100.0f;
        // Leaves is_player at its default, so the hit counts as an NPC's. The attacker's transform
        // is how the victim finds the brain behind it.
        victim->apply_damage({.position = {0, 1, 0},
                              .damage = 10.0f,
                              .attacker_position = {0, 0, 10},
                              .attacker = &attacker->transform()});
        // 40 of 100 points are left. The mark is set whichever faction attacked; the faction
        // decides just whether the attacker becomes the target.
        EXPECT_TRUE(victim->brain->damaged);
        NpcBrain* attacker_brain = attacker->game_object().get_component<NpcBrain>();
        // Checked without running a frame, since the choice of target is made within apply_damage.
        EXPECT_EQ(victim->brain->target_npc() == attacker_brain, attacker_faction == 2)
            << "attacker faction " << attacker_faction;
    }
}

TEST_F(NpcTest, BackstabDealsDoubleDamageAndMayStartBulletTime) {
    std::vector<float> bullet_times;
    // The hook refers to this local vector, while the fixture's world lives longer, so no hit may
    // follow once the test body has ended.
    registry().player_link().start_bullet_time = [&](float s) { bullet_times.push_back(s); };
    // Ready for the whole test, which leaves the player's position as the one difference between
    // the two hits.
    registry().player_link().melee_ready = [] { return true; };
    auto& player = make_player({0, 0.9f, -2});  // behind an NPC facing +z
    Npc n = make_npc({0, 0, 0});
    n.receiver->slow_mo_backstab = true;
    n.receiver->backstab_time = 0.7f;
    world.frames(1);

    hit_by_player(n, 20.0f);
    // Doubled: 100 - 2 · 20 = 60. The hit from the front below takes the plain 20, down to 40.
    EXPECT_FLOAT_EQ(n.receiver->hit_points, 60.0f);
    EXPECT_EQ(bullet_times, std::vector<float>{0.7f});
    EXPECT_TRUE(n.receiver->calls.empty()) << "a backstab skips the hurt handling";

    player.transform().set_position({0, 0.9f, 2});  // in front now
    world.frames(1);
    hit_by_player(n, 20.0f);
    EXPECT_FLOAT_EQ(n.receiver->hit_points, 40.0f);
    // Still the one entry from the backstab; the hit from the front started no slow motion.
    EXPECT_EQ(bullet_times.size(), 1u);
}

TEST_F(NpcTest, PlainDeathWithOneBodyStopsTheNpcAndReleasesTheBody) {
    std::vector<float> bullet_times;
    registry().player_link().start_bullet_time = [&](float s) { bullet_times.push_back(s); };
    make_player({0, 0.9f, -30});
    Npc n = make_npc({0, 0, 0});
    // A single body makes this a plain death. The ragdoll test below differs by having three.
    const auto bodies = add_bodies(n, 1);
    // A chance of 1 takes the random draw out of the test.
    n.receiver->slow_mo_death_chance = 1.0f;
    n.receiver->slow_mo_death_time = 0.6f;
    world.frames(1);
    ASSERT_TRUE(registry().contains(*n.brain));

    hit_by_player(n, 150.0f);
    // 150 points of damage on 100 stop at 0 and do not go negative.
    EXPECT_FLOAT_EQ(n.receiver->hit_points, 0.0f);
    // The lethal hook comes first, and a killing blow does not also count as a hurt.
    EXPECT_EQ(n.receiver->calls, (std::vector<std::string>{"lethal", "plain"}));
    EXPECT_FALSE(n.brain->enabled());
    EXPECT_FALSE(n.attack->enabled());
    // The dead NPC leaves the registry within the hit itself, so nothing can pick it as a target
    // before the next frame.
    EXPECT_FALSE(registry().contains(*n.brain));
    // Even without a ragdoll the one body is handed over to physics, and the hook reports it.
    EXPECT_FALSE(bodies[0]->is_kinematic);
    EXPECT_EQ(n.receiver->released_bodies, 1);
    EXPECT_FALSE(n.receiver->ragdoll_active());
    EXPECT_EQ(bullet_times, std::vector<float>{0.6f});

    hit_by_player(n, 10.0f);
    // Still "lethal" and "plain" alone: the second hit reached neither the hurt hook nor a second
    // death.
    EXPECT_EQ(n.receiver->calls.size(), 2u) << "a dead NPC ignores further hits";
}

TEST_F(NpcTest, WithoutAHookSlowMotionDeathRunsThePlayersBulletTime) {
    // start_bullet_time is left unset here, so the slow motion has to find the controller on the
    // player object.
    auto& controller = make_player({0, 0.9f, -30}).add_component<kit::PlayerController>();
    Npc n = make_npc({0, 0, 0});
    n.receiver->slow_mo_death_chance = 1.0f;
    world.frames(1);
    // Makes sure that the flag checked at the end was switched on by the death.
    ASSERT_FALSE(controller.bullet_time);
    hit_by_player(n, 500.0f);
    EXPECT_TRUE(controller.bullet_time);
}

TEST_F(NpcTest, RagdollDeathHandsEveryBodyToPhysicsAndPushesTheHitOne) {
    make_player({0, 0.9f, -30});
    Npc n = make_npc({0, 0, 0});
    const auto bodies = add_bodies(n, 3);
    // add_bodies turns gravity off, so it is turned back on here for the parts to fall once they
    // are released.
    for (auto* b : bodies) b->use_gravity = true;
    // Both flags are set by hand so that the death has something to clear.
    n.animator->set_bool("Attack", true);
    n.animator->set_bool("AlertHunt", true);
    world.frames(2);
    // Taken before the hit; the push is measured from here.
    const vec3 pushed_from = bodies[1]->transform().position();

    n.receiver->apply_damage({.position = pushed_from,
                              .damage = 500.0f,
                              .attack_direction = {1, 0, 0},
                              .attacker_position = {-5, 1, 0},
                              .hit_body = bodies[1],
                              .body_force = 5.0f});
    // The hook still sees the brain enabled, while the check after the hit finds it off: it is
    // disabled between the two.
    EXPECT_EQ(n.receiver->calls, (std::vector<std::string>{"lethal", "ragdoll(brain on)"}));
    EXPECT_TRUE(n.receiver->ragdoll_active());
    for (auto* b : bodies) EXPECT_FALSE(b->is_kinematic);
    EXPECT_EQ(n.receiver->released_bodies, 3);
    EXPECT_EQ(n.animator->get_integer("AnimState"), 5);
    EXPECT_FALSE(n.animator->get_bool("Attack"));
    EXPECT_FALSE(n.animator->get_bool("AlertHunt"));
    EXPECT_FALSE(n.brain->enabled());
    // The receiver switches itself off as well, along with the brain and the attack.
    EXPECT_FALSE(n.receiver->enabled());
    EXPECT_FALSE(n.attack->enabled());
    EXPECT_FALSE(registry().contains(*n.brain));

    world.seconds(0.3);
    EXPECT_GT(bodies[1]->transform().position().x - pushed_from.x, 0.3f) << "pushed along the attack direction";
    // This limb started at a height of exactly 1 m, so anything lower means that it fell. It took
    // no push, unlike bodies[1].
    EXPECT_LT(bodies[0]->transform().position().y, 1.0f) << "the other bodies fall under physics";
}

TEST_F(NpcTest, ACreatureWithoutAMeshIsMarkedToBeDrawnFromItsParts) {
    const Npc bare = make_npc({0, 0, 0});
    const Npc meshed = make_npc({5, 0, 0}, {.name = "Meshed"});
    engine::GameObject& skin = eng().create_object("Skin", &meshed.object->transform());
    // The mesh sits on a child, so the search for one has to cover the whole creature and not just
    // its root.
    skin.add_component<engine::MeshRenderer>();
    engine::GameObject& rider = eng().create_object("Rider", &bare.object->transform());
    // A receiver inside another creature, which must not be taken for a creature of its own.
    rider.add_component<DamageReceiver>();
    world.frames(1);

    const auto& bodies = eng().service<engine::Graphics>().bodies();
    ASSERT_EQ(bodies.size(), 1u) << "a meshed creature draws its meshes; a receiver inside a creature is no root";
    EXPECT_EQ(&bodies[0]->game_object(), bare.object);
    // A second frame, to show that the marking is not repeated.
    world.frames(1);
    EXPECT_EQ(bare.object->get_components<engine::BodyModel>().size(), 1u) << "marked once";
}

TEST_F(NpcTest, BodyIsRemovedOrDeactivatedWhenItsTimerRunsOut) {
    for (kit::BodyRemoval mode : {kit::BodyRemoval::Destroy, kit::BodyRemoval::Deactivate}) {
        test::TestWorld local;
        engine::Engine& e = local.engine();
        auto& o = e.create_object("Dino");
        auto& r = o.add_component<DamageReceiver>();
        o.add_component<NpcBrain>();
        r.body_removal_delay = 2.0f;
        r.body_removal = mode;
        // No attacker, direction or body is given; damage beyond the hit points is enough to kill
        // and start the timer.
        r.apply_damage({.damage = 200.0f});
        // Just short of the delay of 2 s. The 0.2 s further on bring the total to 2.1, past it.
        local.seconds(1.9);
        ASSERT_NE(e.find("Dino"), nullptr);
        EXPECT_TRUE(o.active_self());
        local.seconds(0.2);
        if (mode == kit::BodyRemoval::Destroy) {
            // Looked up by name, because the reference o no longer refers to a live object once
            // the body has been destroyed.
            EXPECT_EQ(e.find("Dino"), nullptr);
        } else {
            ASSERT_NE(e.find("Dino"), nullptr);
            EXPECT_FALSE(o.active_self());
        }
    }
}

// ---- registry ---------------------------------------------------------------------------

TEST_F(NpcTest, RegistryTracksLiveNpcsByFactionAndDistance) {
    Npc a = make_npc({0, 0, 0}, {.faction = 1, .name = "A"});
    Npc b = make_npc({10, 0, 0}, {.faction = 1, .name = "B"});
    Npc c = make_npc({4, 0, 0}, {.faction = 2, .name = "C"});
    // No frame has run yet: brains enter the registry when they are added.
    EXPECT_EQ(registry().count(), 3u);
    EXPECT_EQ(registry().count_faction(1), 2u);
    EXPECT_EQ(registry().by_faction(2), std::vector<NpcBrain*>{c.brain});
    // From x 9, B is 1 m away, C 5 and A 9. The next line limits the search to faction 2, which
    // leaves C.
    EXPECT_EQ(registry().nearest({9, 0, 0}), b.brain);
    EXPECT_EQ(registry().nearest({9, 0, 0}, 1e9f, 2), c.brain);
    // A stands on the very point and would win with distance 0, so it is excluded; C at 4 m then
    // beats B at 10. An NPC needs this to look for others than itself.
    EXPECT_EQ(registry().nearest({0, 0, 0}, 1e9f, std::nullopt, a.brain), c.brain);
    // The closest NPC is 40 m away, beyond the limit of 5, so the answer is null and not the
    // nearest one anyway.
    EXPECT_EQ(registry().nearest({50, 0, 0}, 5.0f), nullptr);

    world.frames(1);
    EXPECT_EQ(NpcBrain::instance, c.brain) << "the brain that started last";

    a.brain->set_target_npc(*c.brain);
    b.brain->set_enabled(false);
    // Disabling B takes it out at once, without a frame; destroying C below does need one.
    EXPECT_EQ(registry().count_faction(1), 1u);
    eng().destroy(*c.object);
    world.frames(1);
    EXPECT_EQ(registry().npcs(), std::vector<NpcBrain*>{a.brain});
    EXPECT_EQ(a.brain->target_npc(), nullptr) << "a gone NPC is no target";
    EXPECT_EQ(a.brain->state(), NpcState::Grazing);
    EXPECT_EQ(NpcBrain::instance, nullptr) << "a destroyed brain leaves the class-wide instance";
}

TEST_F(NpcTest, OnlyTheBrainsHuntingALeavingNpcDropIt) {
    Npc a = make_npc({0, 0, 0}, {.faction = 1, .name = "A"});
    Npc b = make_npc({5, 0, 0}, {.faction = 1, .name = "B"});
    Npc c = make_npc({10, 0, 0}, {.faction = 2, .name = "C"});
    Npc d = make_npc({15, 0, 0}, {.faction = 2, .name = "D"});
    // These steps change targets several times over. In the end B hunts C, A hunts D and C hunts
    // nobody, so a record of an earlier hunt that was kept by mistake would show up below.
    a.brain->set_target_npc(*c.brain);
    b.brain->set_target_npc(*c.brain);
    a.brain->set_target_npc(*d.brain);  // C is hunted by B alone now
    c.brain->set_target_npc(*a.brain);
    c.brain->clear_target();

    eng().destroy(*c.object);
    world.frames(1);
    EXPECT_EQ(b.brain->target_npc(), nullptr) << "B hunted C";
    EXPECT_EQ(b.brain->state(), NpcState::Grazing);
    // A once hunted C. If that old link were still kept, C's leaving would wrongly clear A's
    // present target.
    EXPECT_EQ(a.brain->target_npc(), d.brain) << "A had turned to D";

    // Disabling counts as leaving just as destroying does, and A drops its target before another
    // frame runs.
    d.brain->set_enabled(false);
    EXPECT_EQ(a.brain->target_npc(), nullptr) << "A hunted D";
}

}  // namespace
