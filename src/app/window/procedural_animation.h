#pragma once

#include <string_view>

#include <glm/mat4x4.hpp>

#include "platform/engine/core/core.h"

namespace app {

/// What a body part is, read from its object's name ("Head", "LeftLeg", "tail_2", ...).
enum class PartRole { Body, Head, Tail, Leg, Arm };
/// The kind of movement an animator state shows, read from the state's name.
enum class Motion { Idle, Walk, Attack, Death };

[[nodiscard]] PartRole part_role(std::string_view object_name);
/// -1 for a left part, +1 for a right one, 0 when the name says neither.
[[nodiscard]] float part_side(std::string_view object_name);
[[nodiscard]] Motion motion_for_state(std::string_view state_name);

/// The animation inputs of one creature this frame.
struct AnimationInput {
    Motion motion = Motion::Idle;
    /// The animator's normalised time in the current state (passes since entry).
    double normalized_time = 0.0;
    /// Ground speed, metres per second.
    float speed = 0.0f;
    /// Radians of the walk cycle (the renderer integrates it from speed and stride).
    float phase = 0.0f;
    /// Seconds of real time, for idle sway.
    float time = 0.0f;
};

/// A change of one part relative to its rest place, in the creature's local space:
/// rotate by `rotation` about `pivot_offset` (from the part's centre), then move by `offset`.
struct PartPose {
    engine::vec3 offset{0.0f};
    engine::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// How much a walk cycle shows at `input` (0 standing .. 1 full stride).
[[nodiscard]] float walk_amount(const AnimationInput& input);
/// The pose of a part: legs swing in opposite pairs, the head bobs and lunges on attack, the
/// tail sways, the body bobs. Parts of a dying creature keep their rest pose (the root falls).
[[nodiscard]] PartPose pose_part(PartRole role, float side, const AnimationInput& input);
/// The creature as a whole: a death falls it onto its side over the first pass of the state.
[[nodiscard]] PartPose pose_root(const AnimationInput& input);
/// The matrix of a pose applied about `pivot` (creature-local).
[[nodiscard]] glm::mat4 pose_matrix(const PartPose& pose, const engine::vec3& pivot);

}  // namespace app
