/*
 * Turns a state name and a normalised time into a node pose and its matrices, once per update().
 * The state picks a clip, the clip is sampled over the rest pose, the result is blended with the
 * pose shown at the last state change, and a flinch is laid on top before the matrices are built.
 * joint_matrices() reads the matrices of the last update, so it has to be called after it.
 */
#include "platform/engine/animation/internal/model_animator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/engine/animation/internal/animator.h"

namespace engine {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) {
    // Matches anywhere in the text, so "running" contains "run"; the words must be lower case, as
    // the text is.
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

}  // namespace

const AnimationClip* clip_for_state(const Model& model, std::string_view state) {
    if (const AnimationClip* own = model.find_clip(state)) return own;
    const std::string n = lower(state);
    const char* suggested = "Idle";
    // The first matching group wins, so order decides names that fit several: "Charge Attack"
    // gives "Attack", not "Run".
    if (has_any(n, {"die", "death", "dead"})) suggested = "Die";
    else if (has_any(n, {"attack", "bite", "strike", "lunge", "melee"})) suggested = "Attack";
    else if (has_any(n, {"hit", "hurt", "flinch"})) suggested = "Hit";
    else if (has_any(n, {"run", "chase", "hunt", "charge", "flee"})) suggested = "Run";
    else if (has_any(n, {"walk", "move", "trot", "wander", "patrol"})) suggested = "Walk";
    if (const AnimationClip* clip = model.find_clip(suggested)) return clip;
    return model.find_clip("Idle");
}

std::vector<NodePose> ModelAnimator::sample(const Model& model, double normalized, bool loops) const {
    std::vector<NodePose> pose = model.rest_pose();
    if (!clip_) return pose;
    // A looping state keeps only the fraction, 2.25 giving 0.25, while others hold at the end, 1.6
    // giving 1.0. Scaling by the clip's duration stretches one pass of the clip over one pass of
    // the state, whatever their lengths.
    const double pass = loops ? normalized - std::floor(normalized) : std::clamp(normalized, 0.0, 1.0);
    sample_clip(*clip_, static_cast<float>(pass * clip_->duration), pose);
    return pose;
}

void ModelAnimator::update(const Model& model, const Animator* animator, double dt) {
    std::string state;
    double normalized = 0.0;
    bool loops = true;
    if (animator && animator->controller) {
        // Only layer 0 of the animator drives the pose.
        state = animator->current_state_name();
        normalized = animator->normalized_time();
        loops = animator->current_state_loops();
    } else {
        // Creatures without a state machine (roaming compys, circling flyers) are on the move.
        const AnimationClip* clip = model.find_clip("Walk");
        if (!clip) clip = model.find_clip("Idle");
        if (!clip && !model.clips.empty()) clip = &model.clips.front();
        state = clip ? clip->name : "";
        free_time_ += dt;
        normalized = clip && clip->duration > 0.0f ? free_time_ / clip->duration : 0.0;
    }
    // Compared before state_ is overwritten below. On the first update there is no pose to blend
    // from, so the model starts directly in its state.
    if (state != state_ && !pose_.empty()) {
        from_ = pose_;  // blend from wherever the last pose was, even mid-blend
        blend_elapsed_ = 0.0;
    } else {
        blend_elapsed_ = std::min(blend_elapsed_ + dt, kBlendSeconds);
    }
    if (state != state_ || clip_model_ != &model) clip_ = clip_for_state(model, state);
    clip_model_ = &model;
    state_ = state;
    // clip_ must be current by now, since sample() reads it.
    std::vector<NodePose> target = sample(model, normalized, loops);
    // A model with another node count cannot be blended node by node with the old pose, so it
    // switches at once. Otherwise 0.1 seconds into the blend gives a weight of 0.4.
    pose_ = blend_weight() < 1.0f && from_.size() == target.size() ? blend_poses(from_, target, blend_weight())
                                                                    : std::move(target);
    apply_flinch(model, pose_, dt);
    nodes_ = model.node_matrices(pose_);
}

void ModelAnimator::apply_flinch(const Model& model, std::vector<NodePose>& pose, double dt) {
    // An elapsed time at or past the limit means that no flinch is running.
    if (flinch_elapsed_ >= kFlinchSeconds) return;
    const AnimationClip* hit = model.find_clip("Hit");
    const AnimationClip* current = clip_for_state(model, state_);
    // Tests the clip rather than the state name, so a state called "Dead" that falls to the "Die"
    // clip also cancels the flinch.
    if (!hit || (current && current->name == "Die")) {
        flinch_elapsed_ = kFlinchSeconds;
        return;
    }
    const double t = flinch_elapsed_ / kFlinchSeconds;
    std::vector<NodePose> flinched = model.rest_pose();
    sample_clip(*hit, static_cast<float>(t * hit->duration), flinched);
    // The half sine eases the flinch in and out: weight 0 at the start, 0.7 at 0.25 seconds and
    // back to 0 at 0.5.
    pose = blend_poses(pose, flinched, static_cast<float>(0.7 * std::sin(3.14159265358979 * t)));
    flinch_elapsed_ += dt;
}

float ModelAnimator::blend_weight() const { return static_cast<float>(std::clamp(blend_elapsed_ / kBlendSeconds, 0.0, 1.0)); }

void ModelAnimator::joint_matrices(const Model& model, int skin, std::vector<glm::mat4>& out) const {
    out.clear();
    if (skin < 0 || static_cast<std::size_t>(skin) >= model.skins.size()) return;
    const ModelSkin& s = model.skins[static_cast<std::size_t>(skin)];
    for (std::size_t j = 0; j < s.joints.size(); ++j) {
        const auto node = static_cast<std::size_t>(s.joints[j]);
        // Identity stands in for a node without a matrix, as before the first update, and for an
        // absent inverse bind, so the output has one matrix per joint.
        const glm::mat4 world = node < nodes_.size() ? nodes_[node] : glm::mat4(1.0f);
        out.push_back(world * (j < s.inverse_bind.size() ? s.inverse_bind[j] : glm::mat4(1.0f)));
    }
}

}  // namespace engine
