#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/core/internal/math.h"

namespace engine {

/// One drawable piece of a mesh: indexed triangles in the engine's left-handed space, wound
/// clockwise seen from the front like every engine mesh. `joints`/`weights` are empty for a
/// rigid piece; else one entry per vertex, four influences each, indexing the skin's joints.
struct ModelPrimitive {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<vec4> colors;
    std::vector<glm::u16vec4> joints;
    std::vector<vec4> weights;
    std::vector<std::uint32_t> indices;
    int material = -1;

    [[nodiscard]] bool skinned() const { return !joints.empty(); }
};

struct ModelMesh {
    std::string name;
    std::vector<ModelPrimitive> primitives;
};

struct ModelMaterial {
    std::string name;
    Color base_color;
};

/// A node's place relative to its parent.
struct NodePose {
    vec3 translation{0.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec3 scale{1.0f};
};

/// A node of the model's tree; parents come before their children in `Model::nodes`.
struct ModelNode {
    std::string name;
    int parent = -1;
    NodePose rest;
    int mesh = -1;
    int skin = -1;
    /// Nodes whose meshes stand in for this one's when it shows small, coarsest last (glTF's
    /// MSFT_lod); they bend with the same skin.
    std::vector<int> lods;
    /// The node this one is a lower level of detail of, or -1: such a node is drawn only in
    /// that node's place.
    int lod_of = -1;
};

/// The joints (node indices) a skinned mesh bends with and their inverse bind matrices.
struct ModelSkin {
    std::vector<int> joints;
    std::vector<glm::mat4> inverse_bind;
};

/// Keyframes of one property of one node, linearly interpolated (rotations by slerp).
struct AnimationChannel {
    enum class Path { Translation, Rotation, Scale };
    int node = 0;
    Path path = Path::Rotation;
    std::vector<float> times;
    /// xyz for translation and scale; a quaternion as (x, y, z, w) for rotation.
    std::vector<vec4> values;
};

struct AnimationClip {
    std::string name;
    float duration = 0.0f;
    std::vector<AnimationChannel> channels;
};

/// A model read from a glTF 2.0 file (`data/assets/models/<name>.glb`): meshes, materials,
/// a node tree with skins, and animation clips. Shared by every object that shows it.
class Model : public Asset {
public:
    static constexpr const char* kKind = "model";

    std::vector<ModelNode> nodes;
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelSkin> skins;
    std::vector<AnimationClip> clips;

    /// The clip of that name, compared without case; null when there is none.
    [[nodiscard]] const AnimationClip* find_clip(std::string_view name) const;
    /// Every node at its rest place.
    [[nodiscard]] std::vector<NodePose> rest_pose() const;
    /// Model-space matrices of every node for `pose` (one entry per node).
    [[nodiscard]] std::vector<glm::mat4> node_matrices(const std::vector<NodePose>& pose) const;
    [[nodiscard]] std::size_t triangle_count() const;
    /// Levels of detail of the model: 1 plus the most lower levels any node has.
    [[nodiscard]] int lod_count() const;
};

/// Sets the nodes `clip` animates to their values at `time` seconds (clamped to the clip).
void sample_clip(const AnimationClip& clip, float time, std::vector<NodePose>& pose);
/// `a` moved toward `b` by `weight` (0 keeps `a`, 1 gives `b`), node by node.
[[nodiscard]] std::vector<NodePose> blend_poses(const std::vector<NodePose>& a, const std::vector<NodePose>& b,
                                                float weight);
[[nodiscard]] glm::mat4 pose_matrix(const NodePose& pose);

}  // namespace engine
