/*
 * Plays clips on a single joint and reads back its turn about y, so that one angle tells which
 * clip is showing and how far through it is. The fixture steps a world whose Animator runs the
 * game's dinosaur state machine, then hands that animator to the ModelAnimator, which blends and
 * holds poses. The last tests do without an animator.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/engine/animation/animation.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/core/json.h"
#include "support/test_world.h"

namespace {

using engine::AnimationChannel;
using engine::AnimationClip;
using engine::Animator;
using engine::Model;
using engine::ModelAnimator;

constexpr double kFrame = 1.0 / 60.0;

/// One joint that a clip per state turns about y to its own angle: "Walk" sweeps 0 to 90
/// degrees over a pass, "Run" holds 180, "Die" sweeps 0 to -90.
std::shared_ptr<Model> one_joint_model() {
    auto model = std::make_shared<Model>();
    model->nodes.push_back({"joint", -1, {}, -1, -1, {}, -1});
    // Two keys one second apart make the angle linear in time: Walk at 0.25 stands at 22.5
    // degrees.
    auto clip = [](const char* name, float from, float to) {
        AnimationChannel channel{0, AnimationChannel::Path::Rotation, {0.0f, 1.0f}, {}};
        for (float degrees : {from, to}) {
            const engine::quat q = glm::angleAxis(glm::radians(degrees), engine::kUp);
            channel.values.emplace_back(q.x, q.y, q.z, q.w);
        }
        return AnimationClip{name, 1.0f, {channel}};
    };
    model->clips = {clip("Walk", 0.0f, 90.0f), clip("Run", 180.0f, 180.0f), clip("Die", 0.0f, -90.0f)};
    return model;
}

float yaw_degrees(const ModelAnimator& animator) {
    const engine::quat q = animator.pose().at(0).rotation;
    // For a turn by a about y, q.y is sin(a/2) and q.w is cos(a/2), so 90 degrees gives
    // atan2(0.707, 0.707) = 45, doubled. A quaternion and its negation are the same turn but may
    // read 360 apart, such as 180 and -180.
    return glm::degrees(2.0f * std::atan2(q.y, q.w));
}

class ModelAnimatorTest : public ::testing::Test {
protected:
    ModelAnimatorTest() {
        engine::register_animation_types();
        std::ifstream in(std::string(DINOHUNT_SOURCE_DIR) + "/data/assets/animators/dinosaur.json");
        auto controller = engine::AnimatorController::from_json(engine::Json::parse(in));
        controller->set_name("dinosaur");
        animator.controller = controller;
    }

    /// Steps the world a frame and poses the model as the window does.
    void frame() {
        // The world goes first, so the pose is made from the state and time the animator reached
        // in this same frame.
        world.frames(1, kFrame);
        posed.update(*model, &animator, kFrame);
    }

    test::TestWorld world;
    engine::GameObject& dino = world.engine().create_object("Raptor");
    Animator& animator = dino.add_component<Animator>();
    std::shared_ptr<Model> model = one_joint_model();
    ModelAnimator posed;
};

TEST_F(ModelAnimatorTest, PoseFollowsTheStateAndItsNormalisedTime) {
    // The dinosaur animator starts walking: a pass of 1.2 s sweeps the joint 0 -> 90 degrees.
    for (int i = 0; i < 36; ++i) frame();
    ASSERT_EQ(animator.current_state_name(), "Walk");
    EXPECT_EQ(posed.state(), "Walk");
    const double t = animator.normalized_time();
    // Taking off the floor drops whole passes: 0.5 expects 45 degrees, and 1.25 would expect 22.5.
    EXPECT_NEAR(yaw_degrees(posed), 90.0 * (t - std::floor(t)), 0.5) << "normalised time " << t;

    // Hunting makes it run; the pose blends over a quarter second, then holds Run's 180.
    animator.set_bool("AlertHunt", true);
    frame();
    ASSERT_EQ(animator.current_state_name(), "Run");
    const float start = yaw_degrees(posed);
    // One frame is a fifteenth of the quarter-second blend, a weight of about 0.07.
    EXPECT_LT(posed.blend_weight(), 0.1f);
    EXPECT_LT(std::abs(start), 60.0f) << "the first frame of the new state still shows the old pose";
    for (int i = 0; i < 6; ++i) frame();
    const float midway = yaw_degrees(posed);
    EXPECT_GT(midway, start + 20.0f);
    EXPECT_LT(midway, 175.0f) << "still blending";
    for (int i = 0; i < 12; ++i) frame();
    EXPECT_FLOAT_EQ(posed.blend_weight(), 1.0f);
    // Half a turn may read as 180 or -180, hence the absolute value.
    EXPECT_NEAR(std::abs(yaw_degrees(posed)), 180.0f, 0.5f);
}

TEST_F(ModelAnimatorTest, DeathPlaysOnceAndHoldsItsLastFrame) {
    frame();
    animator.set_integer("AnimState", 5);
    for (int i = 0; i < 240; ++i) frame();  // four seconds: well past Die's 1.5 s pass
    ASSERT_EQ(animator.current_state_name(), "Die");
    // Normalised time runs on past 1 while the pose stays clamped. Four seconds over 1.5 is about
    // 2.67, which would show -60 degrees if the clip wrapped.
    EXPECT_GT(animator.normalized_time(), 2.0);
    EXPECT_NEAR(yaw_degrees(posed), -90.0f, 0.5f) << "a state that does not loop holds its end";
}

TEST_F(ModelAnimatorTest, AHitFlinchesAndRecovers) {
    // Both keys hold the joint one unit up, so its height above rest reads directly as the
    // strength of the flinch.
    model->clips.push_back({"Hit", 1.0f, {{0, AnimationChannel::Path::Translation, {0.0f, 1.0f}, {{0, 1, 0, 0}, {0, 1, 0, 0}}}}});
    animator.speed = 0.0f;  // the walk pose holds still at 0 degrees
    frame();
    const engine::vec3 rest = posed.pose().at(0).translation;
    posed.flinch();
    for (int i = 0; i < 15; ++i) frame();  // a quarter second: the flinch at its strongest
    EXPECT_GT(posed.pose().at(0).translation.y, rest.y + 0.5f);
    for (int i = 0; i < 30; ++i) frame();
    // 45 frames are 0.75 s, when Hit's own keys would still hold the joint up; the flinch has to
    // fade by itself.
    EXPECT_NEAR(posed.pose().at(0).translation.y, rest.y, 1e-4f) << "the flinch is over";
}

TEST(ModelAnimatorClips, WithoutAnAnimatorTheWalkLoops) {
    const auto model = one_joint_model();
    ModelAnimator posed;
    for (int i = 0; i < 75; ++i) posed.update(*model, nullptr, 0.01);  // 0.75 s into a 1 s pass
    EXPECT_EQ(posed.state(), "Walk");
    // One update moves the joint 0.9 degrees, so the tolerance of 0.5 catches a single step too
    // many or too few.
    EXPECT_NEAR(yaw_degrees(posed), 67.5f, 0.5f);
    for (int i = 0; i < 50; ++i) posed.update(*model, nullptr, 0.01);  // round again to 0.25
    EXPECT_NEAR(yaw_degrees(posed), 22.5f, 0.5f);
}

TEST(ModelAnimatorClips, StatesFindTheirClips) {
    const auto model = one_joint_model();
    // Clips without channels are enough here, since the lookup is checked by name alone: without
    // regard to case, and through other words for the same action.
    model->clips.push_back({"Attack", 1.0f, {}});
    model->clips.push_back({"Idle", 1.0f, {}});
    struct Case {
        const char* state;
        const char* clip;
    };
    for (const Case& c : {Case{"Walk", "Walk"}, Case{"run", "Run"}, Case{"Chase", "Run"}, Case{"Dead", "Die"},
                          Case{"Bite", "Attack"}, Case{"Sleep", "Idle"}}) {
        const AnimationClip* clip = engine::clip_for_state(*model, c.state);
        ASSERT_NE(clip, nullptr) << c.state;
        EXPECT_EQ(clip->name, c.clip) << c.state;
    }
}

}  // namespace
