/*
 * Turns object and state names into roles and motions by keyword, then computes poses from them
 * with plain sine curves and no stored state. A part's name gives its role and side, the animator
 * state's name gives the motion, and pose_part() combines these with the frame's input.
 * pose_root() moves the creature as a whole and acts on death alone, when pose_part() holds the
 * parts still. pose_matrix() turns either pose into a matrix.
 */
#include "app/window/procedural_animation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace app {

namespace {

constexpr float kPi = 3.14159265f;

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

engine::quat about(const engine::vec3& axis, float degrees) { return glm::angleAxis(glm::radians(degrees), axis); }

}  // namespace

// The first matching group wins, so order matters: "leg_claw" is a Leg, as "leg" is tested before
// "claw". A name with no keyword is Body.
PartRole part_role(std::string_view object_name) {
    const std::string n = lower(object_name);
    if (has_any(n, {"head", "jaw", "neck", "skull"})) return PartRole::Head;
    if (has_any(n, {"tail"})) return PartRole::Tail;
    if (has_any(n, {"leg", "foot", "thigh", "shin", "calf"})) return PartRole::Leg;
    if (has_any(n, {"arm", "hand", "claw"})) return PartRole::Arm;
    return PartRole::Body;
}

float part_side(std::string_view object_name) {
    const std::string n = lower(object_name);
    if (n.find("left") != std::string::npos || n.starts_with("l_") || n.ends_with("_l") || n.ends_with(".l")) return -1.0f;
    if (n.find("right") != std::string::npos || n.starts_with("r_") || n.ends_with("_r") || n.ends_with(".r")) return 1.0f;
    return 0.0f;
}

// Tested from the strongest motion down: "RunAttack" is an Attack although it also contains "run".
Motion motion_for_state(std::string_view state_name) {
    const std::string n = lower(state_name);
    if (has_any(n, {"death", "die", "dead"})) return Motion::Death;
    if (has_any(n, {"attack", "bite", "strike", "lunge"})) return Motion::Attack;
    if (has_any(n, {"walk", "run", "move", "chase", "trot", "hunt"})) return Motion::Walk;
    return Motion::Idle;
}

float walk_amount(const AnimationInput& input) {
    if (input.motion == Motion::Death) return 0.0f;
    const float from_speed = std::clamp(input.speed / 4.0f, 0.0f, 1.0f);
    return input.motion == Motion::Walk ? std::max(0.6f, from_speed) : from_speed;
}

PartPose pose_part(PartRole role, float side, const AnimationInput& input) {
    PartPose pose;
    if (input.motion == Motion::Death) return pose;
    const float amount = walk_amount(input);
    // Half a cycle of shift makes left parts swing against right ones; parts with no side move
    // with the right.
    const float swing = std::sin(input.phase + (side < 0.0f ? kPi : 0.0f));
    // Rises from 0 to 1 at the middle of each pass and falls back; fmod makes a looping attack
    // lunge again on every pass.
    const float lunge =
        input.motion == Motion::Attack ? std::sin(kPi * std::clamp(static_cast<float>(std::fmod(input.normalized_time, 1.0)), 0.0f, 1.0f)) : 0.0f;
    switch (role) {
        case PartRole::Leg: pose.rotation = about(engine::kRight, 30.0f * amount * swing); break;
        // The minus sign swings an arm against the leg on its own side.
        case PartRole::Arm: pose.rotation = about(engine::kRight, -15.0f * amount * swing - 40.0f * lunge); break;
        case PartRole::Head:
            // Doubling the phase gives two bobs per walk cycle, one for each step.
            pose.offset = {0.0f, 0.05f * amount * std::sin(2.0f * input.phase), 0.5f * lunge};
            if (input.motion == Motion::Idle) pose.rotation = about(engine::kRight, 8.0f * std::sin(0.7f * input.time));
            break;
        case PartRole::Tail:
            // The second term does not depend on `amount`, so the tail sways even when standing.
            pose.rotation = about(engine::kUp, 15.0f * amount * std::sin(input.phase) + 5.0f * std::sin(input.time));
            break;
        case PartRole::Body:
            pose.offset = {0.0f, 0.05f * amount * std::abs(swing), 0.15f * lunge};
            break;
    }
    return pose;
}

PartPose pose_root(const AnimationInput& input) {
    PartPose pose;
    if (input.motion != Motion::Death) return pose;
    const float t = std::clamp(static_cast<float>(input.normalized_time), 0.0f, 1.0f);
    // Smoothstep: the fall starts and ends gently. At t = 0.25 it gives 0.15625, about 14 of the
    // 90 degrees; the clamp above keeps the body down once t passes 1.
    const float eased = t * t * (3.0f - 2.0f * t);
    pose.rotation = about(engine::kForward, 90.0f * eased);
    return pose;
}

glm::mat4 pose_matrix(const PartPose& pose, const engine::vec3& pivot) {
    // Read from right to left: the pivot goes to the origin, the part turns, then it moves back
    // with the offset added. The pivot itself therefore lands at pivot + offset.
    return glm::translate(glm::mat4(1.0f), pose.offset + pivot) * glm::mat4_cast(pose.rotation) *
           glm::translate(glm::mat4(1.0f), -pivot);
}

}  // namespace app
