/*
 * Checks the animation that is computed from names and numbers instead of clips. Object names give
 * a part's role and side, state names give a motion, and these with speed, phase and normalized
 * time go into pose_part and pose_root. The resulting poses are compared as angles in degrees or
 * as offsets, and pose_matrix is checked for turning a part about its pivot. No engine world is
 * built, so each case depends only on the values it passes in.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "app/window/procedural_animation.h"

namespace {

using app::Motion;
using app::PartRole;

/// Degrees the pose pitches about x (forward swing positive).
float pitch_of(const app::PartPose& pose) { return glm::degrees(glm::pitch(pose.rotation)); }

TEST(ProceduralAnimation, NamesMapToRolesSidesAndMotions) {
    struct RoleCase {
        const char* name;
        PartRole role;
        float side;
    };
    // Side is -1 for left, 1 for right and 0 for a name that tells neither. Case, separators and
    // trailing digits vary on purpose: "leg_r" must match as "RightArm" does.
    for (const RoleCase c : {RoleCase{"Head", PartRole::Head, 0.0f}, RoleCase{"neck_1", PartRole::Head, 0.0f},
                             RoleCase{"LeftLeg", PartRole::Leg, -1.0f}, RoleCase{"leg_r", PartRole::Leg, 1.0f},
                             RoleCase{"Tail2", PartRole::Tail, 0.0f}, RoleCase{"RightArm", PartRole::Arm, 1.0f},
                             RoleCase{"Spine", PartRole::Body, 0.0f}}) {
        EXPECT_EQ(app::part_role(c.name), c.role) << c.name;
        EXPECT_EQ(app::part_side(c.name), c.side) << c.name;
    }
    struct MotionCase {
        const char* state;
        Motion motion;
    };
    // Running shares the Walk motion, and "graze", which names no walk, attack or death, comes out
    // as Idle.
    for (const MotionCase c : {MotionCase{"Walk", Motion::Walk}, MotionCase{"run_fast", Motion::Walk},
                               MotionCase{"Attack1", Motion::Attack}, MotionCase{"Death", Motion::Death},
                               MotionCase{"dead", Motion::Death}, MotionCase{"Idle", Motion::Idle},
                               MotionCase{"graze", Motion::Idle}})
        EXPECT_EQ(app::motion_for_state(c.state), c.motion) << c.state;
}

TEST(ProceduralAnimation, WalkingSwingsLegsInOppositePairsScaledBySpeed) {
    app::AnimationInput walk;
    walk.motion = Motion::Walk;
    walk.speed = 4.0f;
    walk.phase = 3.14159265f / 2.0f;  // the swing's peak
    const float left = pitch_of(app::pose_part(PartRole::Leg, -1.0f, walk));
    const float right = pitch_of(app::pose_part(PartRole::Leg, 1.0f, walk));
    EXPECT_NEAR(right, 30.0f, 0.1f);
    EXPECT_NEAR(left, -30.0f, 0.1f);

    // The stride follows speed, not the motion: even in Idle, speed 2 swings the leg 30 * 2 / 4 =
    // 15 degrees.
    app::AnimationInput standing = walk;
    standing.motion = Motion::Idle;
    standing.speed = 0.0f;
    EXPECT_NEAR(pitch_of(app::pose_part(PartRole::Leg, 1.0f, standing)), 0.0f, 1e-3f) << "standing still: no stride";
    standing.speed = 2.0f;
    EXPECT_NEAR(pitch_of(app::pose_part(PartRole::Leg, 1.0f, standing)), 15.0f, 0.1f) << "half speed, half stride";
}

TEST(ProceduralAnimation, AttackLungesTheHeadForwardAtMidState) {
    app::AnimationInput attack;
    attack.motion = Motion::Attack;
    attack.normalized_time = 0.5;
    EXPECT_NEAR(app::pose_part(PartRole::Head, 0.0f, attack).offset.z, 0.5f, 1e-4f);
    attack.normalized_time = 1.0;
    EXPECT_NEAR(app::pose_part(PartRole::Head, 0.0f, attack).offset.z, 0.0f, 1e-4f) << "back at the end of a pass";
}

// The fall is 90 degrees times the normalized time, held at one pass: 0.5 gives 45, and 3.0 still
// gives 90. The speed and phase set here would swing a leg in other motions, so a zero pitch shows
// that Death overrides them.
TEST(ProceduralAnimation, DeathFallsTheRootOntoItsSideAndStillsTheParts) {
    app::AnimationInput death;
    death.motion = Motion::Death;
    death.speed = 5.0f;
    death.phase = 1.0f;
    const auto roll = [](double t) {
        app::AnimationInput d;
        d.motion = Motion::Death;
        d.normalized_time = t;
        return glm::degrees(glm::roll(app::pose_root(d).rotation));
    };
    EXPECT_NEAR(roll(0.0), 0.0f, 1e-3f);
    EXPECT_NEAR(roll(0.5), 45.0f, 0.1f);
    EXPECT_NEAR(roll(3.0), 90.0f, 0.1f) << "stays down past the first pass";
    EXPECT_NEAR(pitch_of(app::pose_part(PartRole::Leg, 1.0f, death)), 0.0f, 1e-3f);

    // The pivot stays where it is under the pose.
    app::PartPose swing;
    // Turned about the origin instead, a point 1.2 above the axis would move about 0.82 units at
    // 40 degrees.
    swing.rotation = glm::angleAxis(glm::radians(40.0f), engine::kRight);
    const engine::vec3 pivot{0.4f, 1.2f, 0.0f};
    const engine::vec4 moved = app::pose_matrix(swing, pivot) * engine::vec4(pivot, 1.0f);
    EXPECT_NEAR(glm::length(engine::vec3(moved) - pivot), 0.0f, 1e-5f);
}

}  // namespace
