#pragma once

#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/assets/internal/model.h"

namespace engine {

class Animator;

/// The clip of a model an animator state plays: the clip of the state's own name, else the
/// one its name suggests ("Die", "Dead" -> "Die"; "Chase", "Hunt" -> "Run"; "Bite" ->
/// "Attack"; "Hurt" -> "Hit"), else "Idle"; null when the model has none of them.
[[nodiscard]] const AnimationClip* clip_for_state(const Model& model, std::string_view state);

/// Poses one object's model from its animator: the pose follows the animator's current
/// state and normalised time (a looping state repeats its clip, others hold the last
/// frame), and a change of state blends from the old pose over `kBlendSeconds`.
class ModelAnimator {
public:
    static constexpr double kBlendSeconds = 0.25;
    /// A flinch plays the "Hit" clip over this long, laid over the state's pose.
    static constexpr double kFlinchSeconds = 0.5;

    /// Advances by `dt` real seconds and poses `model`. Without an animator the model loops
    /// its "Walk" clip (else "Idle", else its first) in `dt` time.
    void update(const Model& model, const Animator* animator, double dt);

    /// Starts a flinch (the object was hurt); ignored while dying.
    void flinch() { flinch_elapsed_ = 0.0; }

    /// The node pose after the last update (the rest pose before the first).
    [[nodiscard]] const std::vector<NodePose>& pose() const { return pose_; }
    /// Model-space matrices per node.
    [[nodiscard]] const std::vector<glm::mat4>& node_matrices() const { return nodes_; }
    /// The matrices a skin's vertices move by (joint matrix times inverse bind), into `out`
    /// (emptied first; none for a model without that skin), so a caller drawing every frame
    /// reuses one buffer.
    void joint_matrices(const Model& model, int skin, std::vector<glm::mat4>& out) const;
    /// The state being shown and how far the blend into it has come (1 when done).
    [[nodiscard]] const std::string& state() const { return state_; }
    [[nodiscard]] float blend_weight() const;

private:
    /// The flinch laid over `pose`, strongest halfway through it.
    void apply_flinch(const Model& model, std::vector<NodePose>& pose, double dt);
    [[nodiscard]] std::vector<NodePose> sample(const Model& model, double normalized, bool loops) const;

    std::string state_;
    // The clip `state_` plays on `clip_model_`, looked up when either changes rather than
    // by name every frame.
    const Model* clip_model_ = nullptr;
    const AnimationClip* clip_ = nullptr;
    std::vector<NodePose> from_;   // the pose the blend starts from
    double blend_elapsed_ = kBlendSeconds;
    double free_time_ = 0.0;       // for models without an animator
    double flinch_elapsed_ = kFlinchSeconds;
    std::vector<NodePose> pose_;
    std::vector<glm::mat4> nodes_;
};

}  // namespace engine
