/*
 * Turns a loaded model into drawable poses. rest_pose gives the starting pose, sample_clip
 * overwrites the parts a clip animates, blend_poses mixes two poses, and node_matrices chains the
 * result into model-space matrices. A pose is a plain vector indexed like Model::nodes, so clip,
 * pose and model must belong together.
 */
#include "platform/engine/assets/internal/model.h"

#include <algorithm>
#include <cctype>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

/// The keyframe pair around `time` and how far between them it is.
void bracket(const std::vector<float>& times, float time, std::size_t& i, std::size_t& j, float& f) {
    // With times 0, 1, 2, time 1.5 gives i = 1, j = 2, f = 0.5; time -1 gives i = j = 0 and f = 0;
    // time 5 gives i = 1, j = 2 and f clamped to 1. `times` must not be empty, or size() - 1
    // wraps.
    const auto upper = std::upper_bound(times.begin(), times.end(), time);
    j = std::min(static_cast<std::size_t>(upper - times.begin()), times.size() - 1);
    i = j == 0 ? 0 : j - 1;
    const float span = times[j] - times[i];
    f = span > 1e-6f ? std::clamp((time - times[i]) / span, 0.0f, 1.0f) : 0.0f;
}

}  // namespace

const AnimationClip* Model::find_clip(std::string_view name) const {
    for (const AnimationClip& clip : clips)
        if (same_text(clip.name, name)) return &clip;
    return nullptr;
}

std::vector<NodePose> Model::rest_pose() const {
    std::vector<NodePose> pose;
    pose.reserve(nodes.size());
    for (const ModelNode& node : nodes) pose.push_back(node.rest);
    return pose;
}

std::vector<glm::mat4> Model::node_matrices(const std::vector<NodePose>& pose) const {
    std::vector<glm::mat4> out(nodes.size(), glm::mat4(1.0f));
    // One pass is enough because parents precede children, so out[parent] is already final. Nodes
    // beyond the end of a short pose keep the identity.
    for (std::size_t i = 0; i < nodes.size() && i < pose.size(); ++i) {
        const glm::mat4 local = pose_matrix(pose[i]);
        const int parent = nodes[i].parent;
        out[i] = parent >= 0 ? out[static_cast<std::size_t>(parent)] * local : local;
    }
    return out;
}

std::size_t Model::triangle_count() const {
    std::size_t n = 0;
    for (const ModelMesh& mesh : meshes)
        for (const ModelPrimitive& p : mesh.primitives) n += p.indices.size() / 3;
    return n;
}

int Model::lod_count() const {
    std::size_t most = 0;
    for (const ModelNode& node : nodes) most = std::max(most, node.lods.size());
    return static_cast<int>(most) + 1;
}

void sample_clip(const AnimationClip& clip, float time, std::vector<NodePose>& pose) {
    for (const AnimationChannel& channel : clip.channels) {
        // Skipping empty channels upholds what bracket needs; nodes outside the pose are ignored.
        if (channel.times.empty() || channel.node < 0 || static_cast<std::size_t>(channel.node) >= pose.size())
            continue;
        std::size_t i = 0, j = 0;
        float f = 0.0f;
        bracket(channel.times, time, i, j, f);
        const vec4 a = channel.values[i], b = channel.values[j];
        NodePose& node = pose[static_cast<std::size_t>(channel.node)];
        // Only the channel's own property is written, so the others keep what the caller put in
        // `pose`, usually the rest values.
        switch (channel.path) {
            case AnimationChannel::Path::Translation: node.translation = glm::mix(vec3(a), vec3(b), f); break;
            case AnimationChannel::Path::Scale: node.scale = glm::mix(vec3(a), vec3(b), f); break;
            case AnimationChannel::Path::Rotation:
                node.rotation = glm::normalize(glm::slerp(quat(a.w, a.x, a.y, a.z), quat(b.w, b.x, b.y, b.z), f));
                break;
        }
    }
}

std::vector<NodePose> blend_poses(const std::vector<NodePose>& a, const std::vector<NodePose>& b, float weight) {
    std::vector<NodePose> out = a;
    const float w = std::clamp(weight, 0.0f, 1.0f);
    // Nodes that `b` lacks stay as in `a`, since `out` starts as its copy.
    for (std::size_t i = 0; i < out.size() && i < b.size(); ++i) {
        out[i].translation = glm::mix(a[i].translation, b[i].translation, w);
        out[i].rotation = glm::normalize(glm::slerp(a[i].rotation, b[i].rotation, w));
        out[i].scale = glm::mix(a[i].scale, b[i].scale, w);
    }
    return out;
}

glm::mat4 pose_matrix(const NodePose& pose) {
    // Scale applies first, then rotation, then translation; another order would scale or turn the
    // offset too.
    return glm::translate(glm::mat4(1.0f), pose.translation) * glm::mat4_cast(pose.rotation) *
           glm::scale(glm::mat4(1.0f), pose.scale);
}

}  // namespace engine
