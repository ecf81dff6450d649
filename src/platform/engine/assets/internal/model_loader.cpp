/*
 * Turns glTF bytes into an engine Model and shares the result per file. cached_model compares the
 * file's time and size with its cache, read_gltf_model loads the bytes, parse lets tinygltf decode
 * them with file access shut off, and convert builds the Model. On the way convert reads numbers
 * through Reader, which checks them against their buffers, mirrors x, and renumbers nodes so that
 * parents come first; skins, levels of detail and clips are rewritten to those new numbers. Data
 * that fails a check throws AssetError carrying the label.
 */
#include "platform/engine/assets/internal/model_loader.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <iterator>
#include <limits>

#include <tiny_gltf.h>

#include "platform/engine/assets/internal/asset_library.h"

namespace engine {

namespace {

/// glTF is right-handed, the engine left-handed: x is mirrored on the way in.
vec3 mirror(const vec3& v) { return {-v.x, v.y, v.z}; }
// Mirroring x keeps a turn about the x axis and reverses turns about y and z, hence the two
// negated parts.
quat mirror(const quat& q) { return {q.w, q.x, -q.y, -q.z}; }
// Flips x on both the input and the output side. Since flip is its own inverse, mirror(a) *
// mirror(b) equals mirror(a * b), so mirrored local matrices still chain correctly down the tree.
glm::mat4 mirror(const glm::mat4& m) {
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), vec3(-1.0f, 1.0f, 1.0f));
    return flip * m * flip;
}

// Checked access to accessor data. It keeps references to the glTF model and the label, so both
// must outlive it; convert uses one only while its own arguments are alive.
class Reader {
public:
    Reader(const tinygltf::Model& gltf, const std::string& label) : gltf_(gltf), label_(label) {}

    // Being noreturn, it lets callers go on after a failed check as if the condition held.
    [[noreturn]] void fail(const std::string& what) const { throw AssetError(label_ + ": " + what); }

    /// Accessor `index` as `width` floats per element (integers and normalised integers
    /// converted), checked against its buffer.
    std::vector<float> floats(int index, int width) const {
        // The result is flat: an accessor of 10 three-part elements gives 30 floats, and callers
        // divide by the width to get the element count.
        const tinygltf::Accessor& a = accessor(index);
        if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != width)
            fail("accessor " + std::to_string(index) + " has " +
                 std::to_string(tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type))) +
                 " components, expected " + std::to_string(width));
        std::vector<float> out;
        each_component(a, index, width, [&](double v) { out.push_back(static_cast<float>(v)); });
        return out;
    }

    std::vector<std::uint32_t> integers(int index, int width) const {
        const tinygltf::Accessor& a = accessor(index);
        if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)) != width)
            fail("accessor " + std::to_string(index) + " has the wrong element type");
        // Floats are refused because the cast below would silently drop their fractions;
        // normalised integers are refused for the same reason, as they arrive as fractions of 1.
        if (a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) fail("accessor " + std::to_string(index) + " is not integer");
        std::vector<std::uint32_t> out;
        if (a.normalized) fail("accessor " + std::to_string(index) + " is normalised where integers are needed");
        // Values pass through double, which holds every 32-bit integer exactly, so large indices
        // survive the trip. Signed component types can yield negatives, which must be caught
        // before the unsigned cast.
        each_component(a, index, width, [&](double v) {
            if (v < 0.0) fail("accessor " + std::to_string(index) + " holds a negative index");
            out.push_back(static_cast<std::uint32_t>(v));
        });
        return out;
    }

    int width(int index) const {
        // Lets a caller accept more than one width, as COLOR_0 needs, before calling floats with
        // the width it found. A bad index throws here as well.
        return tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor(index).type));
    }

private:
    const tinygltf::Accessor& accessor(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= gltf_.accessors.size())
            fail("accessor " + std::to_string(index) + " does not exist");
        return gltf_.accessors[static_cast<std::size_t>(index)];
    }

    // Calls `emit` once per component, element by element. All range checks run before the first
    // call, so the loop at the end can read without testing each access.
    template <class F>
    void each_component(const tinygltf::Accessor& a, int index, int width, F&& emit) const {
        if (a.sparse.isSparse) fail("accessor " + std::to_string(index) + " is sparse, which models here never are");
        if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= gltf_.bufferViews.size())
            fail("accessor " + std::to_string(index) + " has no buffer view");
        const tinygltf::BufferView& view = gltf_.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= gltf_.buffers.size())
            fail("buffer view " + std::to_string(a.bufferView) + " has no buffer");
        const std::vector<unsigned char>& data = gltf_.buffers[static_cast<std::size_t>(view.buffer)].data;
        const int component = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
        if (component <= 0) fail("accessor " + std::to_string(index) + " has an unknown component type");
        const std::size_t element = static_cast<std::size_t>(component) * static_cast<std::size_t>(width);
        // A stride of 0 means tightly packed elements. Otherwise the elements are interleaved with
        // other data and the stride is the distance between their starts.
        const std::size_t stride = view.byteStride ? view.byteStride : element;
        const std::size_t start = view.byteOffset + a.byteOffset;
        const auto limit = std::numeric_limits<std::size_t>::max() / 4;
        // Holding start and count * stride to a quarter of size_t keeps the sum for `needed` from
        // wrapping round to a small number that would pass the check. A stride below the element
        // size would make elements overlap.
        if (a.count > limit / std::max<std::size_t>(stride, 1) || start > limit || view.byteLength > limit ||
            stride < element)
            fail("accessor " + std::to_string(index) + " has impossible sizes");
        // The last element needs no padding after it: 3 elements of 12 bytes with stride 16 from
        // start 0 need 16 * 2 + 12 = 44 bytes, not 48. An empty accessor needs nothing.
        const std::size_t needed = a.count == 0 ? 0 : start + stride * (a.count - 1) + element;
        // Both ends count: the view's declared end, and the bytes the buffer really holds, which
        // the view may overstate.
        if (a.count && (needed > view.byteOffset + view.byteLength || needed > data.size()))
            fail("accessor " + std::to_string(index) + " reads past the end of its buffer");
        for (std::size_t e = 0; e < a.count; ++e) {
            const unsigned char* p = data.data() + start + e * stride;
            for (int c = 0; c < width; ++c) emit(component_value(p + c * component, a.componentType, a.normalized));
        }
    }

    static double component_value(const unsigned char* p, int type, bool normalized) {
        // The argument only picks the type to read. memcpy is used because the bytes in the buffer
        // need not be aligned for that type.
        auto read = [p](auto value) {
            std::memcpy(&value, p, sizeof(value));
            return value;
        };
        // Normalised integers are divided by the largest value of their type, so an unsigned byte
        // of 51 becomes 51 / 255 = 0.2; without the flag it stays 51.
        switch (type) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: return read(float{});
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return read(std::uint8_t{}) / (normalized ? 255.0 : 1.0);
            case TINYGLTF_COMPONENT_TYPE_BYTE: return read(std::int8_t{}) / (normalized ? 127.0 : 1.0);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return read(std::uint16_t{}) / (normalized ? 65535.0 : 1.0);
            case TINYGLTF_COMPONENT_TYPE_SHORT: return read(std::int16_t{}) / (normalized ? 32767.0 : 1.0);
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return read(std::uint32_t{});
            default: return 0.0;
        }
    }

    const tinygltf::Model& gltf_;
    const std::string& label_;
};

// The sign is tested first because glTF indices are signed here and -1 stands for "none"; cast
// straight to size_t it would become a huge number.
template <class T>
bool in_range(int index, const std::vector<T>& list) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// Returns the accessor index of a vertex attribute, or -1 when the primitive lacks it, so callers
// test for >= 0.
int attribute(const tinygltf::Primitive& p, const char* name) {
    const auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
}

// Reads one primitive into parallel per-vertex lists. POSITION sets the vertex count n that the
// other attributes are held to, and optional attributes that are absent leave their lists empty.
// `materials` is the number of materials already converted.
ModelPrimitive read_primitive(const Reader& r, const tinygltf::Primitive& p, std::size_t materials) {
    // A mode of -1 is one that was not set, and triangles are the glTF default.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) r.fail("a primitive is not made of triangles");
    const int position = attribute(p, "POSITION");
    if (position < 0) r.fail("a primitive has no POSITION");
    ModelPrimitive out;
    const std::vector<float> pos = r.floats(position, 3);
    const std::size_t n = pos.size() / 3;
    for (std::size_t i = 0; i < n; ++i) out.positions.push_back(mirror(vec3(pos[3 * i], pos[3 * i + 1], pos[3 * i + 2])));
    if (const int normal = attribute(p, "NORMAL"); normal >= 0) {
        const std::vector<float> v = r.floats(normal, 3);
        if (v.size() != pos.size()) r.fail("NORMAL and POSITION differ in count");
        for (std::size_t i = 0; i < n; ++i) out.normals.push_back(mirror(vec3(v[3 * i], v[3 * i + 1], v[3 * i + 2])));
    }
    if (const int color = attribute(p, "COLOR_0"); color >= 0) {
        // Any width other than 3 is asked for as 4, so floats rejects an odd one with a clear
        // message. Three-part colours get an alpha of 1 below.
        const int width = r.width(color) == 3 ? 3 : 4;
        const std::vector<float> v = r.floats(color, width);
        // The second condition stops the loop before it reads past a short list; the count check
        // after it then reports the shortage.
        for (std::size_t i = 0; i < n && (i + 1) * static_cast<std::size_t>(width) <= v.size(); ++i) {
            const float* c = v.data() + i * static_cast<std::size_t>(width);
            out.colors.emplace_back(c[0], c[1], c[2], width == 4 ? c[3] : 1.0f);
        }
        if (out.colors.size() != n) r.fail("COLOR_0 and POSITION differ in count");
    }
    const int joints = attribute(p, "JOINTS_0"), weights = attribute(p, "WEIGHTS_0");
    // Joints and weights only make sense together: skinned() looks at joints alone, so one without
    // the other would leave a skinned piece with no weights.
    if ((joints >= 0) != (weights >= 0)) r.fail("a primitive has JOINTS_0 without WEIGHTS_0 or the reverse");
    if (joints >= 0) {
        const std::vector<std::uint32_t> j = r.integers(joints, 4);
        const std::vector<float> w = r.floats(weights, 4);
        if (j.size() != 4 * n || w.size() != 4 * n) r.fail("JOINTS_0/WEIGHTS_0 and POSITION differ in count");
        for (std::size_t i = 0; i < n; ++i) {
            out.joints.emplace_back(j[4 * i], j[4 * i + 1], j[4 * i + 2], j[4 * i + 3]);
            out.weights.emplace_back(w[4 * i], w[4 * i + 1], w[4 * i + 2], w[4 * i + 3]);
        }
    }
    if (p.indices >= 0) {
        out.indices = r.integers(p.indices, 1);
    } else {
        // Without an index list the vertices are used in order, three per triangle, so later code
        // can rely on indices being there.
        for (std::size_t i = 0; i < n; ++i) out.indices.push_back(static_cast<std::uint32_t>(i));
    }
    if (out.indices.size() % 3 != 0) r.fail("a primitive's index count is not a multiple of three");
    // Checked once here so that users of the model can index the vertex lists directly. With 24
    // vertices the highest index accepted is 23.
    for (std::uint32_t i : out.indices)
        if (i >= n) r.fail("an index (" + std::to_string(i) + ") is past the primitive's " + std::to_string(n) + " vertices");
    // Mirroring into a left-handed space leaves the triangles looking counter-clockwise from the
    // front, as in glTF. Swapping two corners, (0, 1, 2) to (0, 2, 1), gives the clockwise winding
    // engine meshes have.
    for (std::size_t i = 0; i + 2 < out.indices.size(); i += 3) std::swap(out.indices[i + 1], out.indices[i + 2]);
    // A missing or unknown material becomes -1 instead of an error. The temporary vector only
    // lends its size to in_range.
    out.material = in_range(p.material, std::vector<char>(materials)) ? p.material : -1;
    return out;
}

// glTF gives a node either one matrix or separate parts. A matrix is split into parts here,
// because animation sets translation, rotation and scale one at a time; parts left out keep the
// NodePose defaults.
NodePose read_node_pose(const Reader& r, const tinygltf::Node& node) {
    NodePose pose;
    if (node.matrix.size() == 16) {
        glm::mat4 m;
        // The 16 numbers are stored column by column, as glm keeps them, so number 13 goes to
        // m[3][1], the y of the translation.
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) m[c][row] = static_cast<float>(node.matrix[static_cast<std::size_t>(4 * c + row)]);
        m = mirror(m);
        pose.translation = vec3(m[3]);
        // The length of each of the first three columns is the scale along that axis. The columns
        // are divided by it to leave a pure rotation, so a zero length has to be refused first.
        pose.scale = {glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))};
        if (pose.scale.x <= 0.0f || pose.scale.y <= 0.0f || pose.scale.z <= 0.0f) r.fail("node \"" + node.name + "\" has a degenerate matrix");
        pose.rotation = glm::normalize(glm::quat_cast(glm::mat3(vec3(m[0]) / pose.scale.x, vec3(m[1]) / pose.scale.y,
                                                                vec3(m[2]) / pose.scale.z)));
        return pose;
    }
    if (node.translation.size() == 3)
        pose.translation = mirror(vec3(node.translation[0], node.translation[1], node.translation[2]));
    // glTF stores a rotation as x, y, z, w while the glm constructor takes w first, hence index 3
    // in front.
    if (node.rotation.size() == 4)
        pose.rotation = glm::normalize(mirror(quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                                   static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]))));
    // Scale is not mirrored: flipping x before and after a scale along the axes cancels out.
    if (node.scale.size() == 3) pose.scale = vec3(node.scale[0], node.scale[1], node.scale[2]);
    return pose;
}

/// The glTF node order with parents first; `order[i]` is the glTF index of engine node i.
std::vector<int> parents_first(const Reader& r, const tinygltf::Model& gltf, std::vector<int>& parent_of) {
    // First fills parent_of (glTF indices, -1 for roots), then walks the tree breadth first from
    // the roots.
    const std::size_t n = gltf.nodes.size();
    parent_of.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        for (int child : gltf.nodes[i].children) {
            if (!in_range(child, gltf.nodes)) r.fail("node " + std::to_string(i) + " has a missing child");
            // A child listed twice fails here too, even under the same parent, because its parent
            // is already set by then.
            if (parent_of[static_cast<std::size_t>(child)] != -1 || static_cast<std::size_t>(child) == i)
                r.fail("node " + std::to_string(child) + " has more than one parent");
            parent_of[static_cast<std::size_t>(child)] = static_cast<int>(i);
        }
    std::vector<int> order;
    std::vector<char> placed(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (parent_of[i] == -1) {
            order.push_back(static_cast<int>(i));
            placed[i] = 1;
        }
    // `order` doubles as the work queue and grows during the loop, so it is walked by index; a
    // push_back could invalidate iterators.
    for (std::size_t k = 0; k < order.size(); ++k)
        for (int child : gltf.nodes[static_cast<std::size_t>(order[k])].children)
            if (!placed[static_cast<std::size_t>(child)]) {
                placed[static_cast<std::size_t>(child)] = 1;
                order.push_back(child);
            }
    // Nodes in a cycle all have a parent, so none is a root and none is reached. With a lone root
    // 0 and nodes 1 and 2 as each other's child, order holds 1 entry against n = 3.
    if (order.size() != n) r.fail("the node tree has a cycle");
    return order;
}

/// The node indices of a glTF node's MSFT_lod extension (none without one).
std::vector<int> lod_ids(const Reader& r, const tinygltf::Node& n) {
    const auto found = n.extensions.find("MSFT_lod");
    if (found == n.extensions.end()) return {};
    const tinygltf::Value& ids = found->second.Get("ids");
    // Covers both a missing `ids` entry and one of another type. The indices returned are glTF
    // ones and are not range-checked here; link_lods does that.
    if (!ids.IsArray()) r.fail("node \"" + n.name + "\" has an MSFT_lod extension without an ids list");
    std::vector<int> out;
    for (std::size_t i = 0; i < ids.ArrayLen(); ++i) {
        const tinygltf::Value& id = ids.Get(static_cast<int>(i));
        if (!id.IsNumber() && !id.IsInt()) r.fail("node \"" + n.name + "\" has a level of detail that is not a node index");
        out.push_back(id.GetNumberAsInt());
    }
    return out;
}

/// Links each node to its lower levels of detail, checked: existing nodes with meshes and
/// the same skin, each standing in for one node only, never for a stand-in.
void link_lods(const Reader& r, const tinygltf::Model& gltf, const std::vector<int>& engine_index, Model& model) {
    for (std::size_t g = 0; g < gltf.nodes.size(); ++g) {
        const tinygltf::Node& n = gltf.nodes[g];
        ModelNode& base = model.nodes[static_cast<std::size_t>(engine_index[g])];
        for (int id : lod_ids(r, n)) {
            if (!in_range(id, gltf.nodes) || static_cast<std::size_t>(id) == g)
                r.fail("node \"" + n.name + "\" names a missing level of detail");
            const int lod = engine_index[static_cast<std::size_t>(id)];
            ModelNode& stand_in = model.nodes[static_cast<std::size_t>(lod)];
            if (stand_in.mesh < 0 || base.mesh < 0) r.fail("node \"" + n.name + "\" has a level of detail without a mesh");
            if (stand_in.skin != base.skin) r.fail("node \"" + n.name + "\" has a level of detail with another skin");
            if (stand_in.lod_of >= 0 || !stand_in.lods.empty())
                r.fail("node \"" + stand_in.name + "\" is a level of detail of more than one node");
            stand_in.lod_of = engine_index[g];
            base.lods.push_back(lod);
        }
    }
    // A second pass is needed because a chain can form in the other order: if node 0 names 1 and
    // then node 1 names 2, node 1 had no levels yet when it was linked.
    for (const ModelNode& node : model.nodes)
        if (node.lod_of >= 0 && !node.lods.empty()) r.fail("node \"" + node.name + "\" is a level of detail with levels of its own");
}

// Builds one clip with its channels pointing at engine nodes. A clip without a name is called
// after its position, so the first becomes "clip0".
AnimationClip read_clip(const Reader& r, const tinygltf::Animation& animation, const std::vector<int>& engine_index,
                        std::size_t index) {
    AnimationClip clip;
    clip.name = animation.name.empty() ? "clip" + std::to_string(index) : animation.name;
    for (const tinygltf::AnimationChannel& c : animation.channels) {
        if (!in_range(c.sampler, animation.samplers)) r.fail("clip \"" + clip.name + "\" has a channel without sampler");
        if (!in_range(c.target_node, engine_index)) r.fail("clip \"" + clip.name + "\" animates a missing node");
        const tinygltf::AnimationSampler& s = animation.samplers[static_cast<std::size_t>(c.sampler)];
        AnimationChannel channel;
        channel.node = engine_index[static_cast<std::size_t>(c.target_node)];
        int width = 3;
        if (c.target_path == "translation") channel.path = AnimationChannel::Path::Translation;
        else if (c.target_path == "scale") channel.path = AnimationChannel::Path::Scale;
        else if (c.target_path == "rotation") { channel.path = AnimationChannel::Path::Rotation; width = 4; }
        else continue;  // morph weights: not used by this renderer
        channel.times = r.floats(s.input, 1);
        const std::vector<float> v = r.floats(s.output, width);
        // A cubic spline key holds three elements: in-tangent, value, out-tangent. Only the value
        // is kept, since channels are interpolated linearly.
        const std::size_t per_key = s.interpolation == "CUBICSPLINE" ? 3 : 1;
        if (v.size() != channel.times.size() * per_key * static_cast<std::size_t>(width))
            r.fail("clip \"" + clip.name + "\" has keyframe times and values of different counts");
        for (std::size_t k = 0; k < channel.times.size(); ++k) {
            // Sampling finds the key pair by binary search, which needs sorted times. Equal
            // neighbours are allowed.
            if (k && channel.times[k] < channel.times[k - 1]) r.fail("clip \"" + clip.name + "\" has keyframes out of order");
            // Points at the value of key k. For a cubic spline translation, key 2 starts at float
            // (2 * 3 + 1) * 3 = 21; for plain keys it is 2 * 3 = 6.
            const float* e = v.data() + (k * per_key + (per_key == 3 ? 1 : 0)) * static_cast<std::size_t>(width);
            if (width == 4) {
                // The parts go from file order x, y, z, w to glm's w-first constructor and back to
                // x, y, z, w, the layout sample_clip expects in `values`.
                const quat q = glm::normalize(mirror(quat(e[3], e[0], e[1], e[2])));
                channel.values.emplace_back(q.x, q.y, q.z, q.w);
            } else {
                vec3 t(e[0], e[1], e[2]);
                // Scale shares this branch but must stay unmirrored, like the rest scale.
                if (channel.path == AnimationChannel::Path::Translation) t = mirror(t);
                channel.values.emplace_back(t, 0.0f);
            }
            // The duration is the latest key time over all channels, so shorter channels hold
            // their last value until the clip ends.
            clip.duration = std::max(clip.duration, channel.times[k]);
        }
        if (!channel.times.empty()) clip.channels.push_back(std::move(channel));
    }
    return clip;
}

// Builds the whole Model in dependency order: materials before meshes, which check against their
// count; node numbering before anything that refers to nodes; skins before the joint check. An
// exception on the way discards the half-built model.
std::shared_ptr<Model> convert(const tinygltf::Model& gltf, const std::string& label) {
    const Reader r(gltf, label);
    auto model = std::make_shared<Model>();
    for (const tinygltf::Material& m : gltf.materials) {
        ModelMaterial material{m.name, {}};
        const auto& f = m.pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4)
            material.base_color = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                                   static_cast<float>(f[3])};
        model->materials.push_back(material);
    }
    for (const tinygltf::Mesh& m : gltf.meshes) {
        ModelMesh mesh{m.name, {}};
        for (const tinygltf::Primitive& p : m.primitives) mesh.primitives.push_back(read_primitive(r, p, model->materials.size()));
        model->meshes.push_back(std::move(mesh));
    }
    std::vector<int> parent_of;
    const std::vector<int> order = parents_first(r, gltf, parent_of);
    std::vector<int> engine_index(order.size());
    // Inverts `order`, mapping glTF index to engine index. An order of 2, 0, 1 gives
    // engine_index[2] = 0, engine_index[0] = 1 and engine_index[1] = 2.
    for (std::size_t i = 0; i < order.size(); ++i) engine_index[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    for (int g : order) {
        const tinygltf::Node& n = gltf.nodes[static_cast<std::size_t>(g)];
        ModelNode node;
        node.name = n.name;
        // Parents were placed first, so the result is smaller than this node's own index, which
        // node_matrices depends on.
        node.parent = parent_of[static_cast<std::size_t>(g)] < 0 ? -1 : engine_index[static_cast<std::size_t>(parent_of[static_cast<std::size_t>(g)])];
        node.rest = read_node_pose(r, n);
        if (n.mesh >= 0 && !in_range(n.mesh, gltf.meshes)) r.fail("node \"" + n.name + "\" names a missing mesh");
        if (n.skin >= 0 && !in_range(n.skin, gltf.skins)) r.fail("node \"" + n.name + "\" names a missing skin");
        // Meshes and skins keep their glTF order, so these indices carry over unchanged; only node
        // indices are renumbered.
        node.mesh = n.mesh;
        node.skin = n.skin;
        model->nodes.push_back(std::move(node));
    }
    link_lods(r, gltf, engine_index, *model);
    for (const tinygltf::Skin& s : gltf.skins) {
        ModelSkin skin;
        for (int joint : s.joints) {
            if (!in_range(joint, gltf.nodes)) r.fail("skin \"" + s.name + "\" names a missing joint");
            skin.joints.push_back(engine_index[static_cast<std::size_t>(joint)]);
        }
        if (s.inverseBindMatrices >= 0) {
            const std::vector<float> m = r.floats(s.inverseBindMatrices, 16);
            // One matrix per joint, in the same order as the joint list. The loop below relies on
            // this when it slices the flat array in steps of 16.
            if (m.size() != 16 * skin.joints.size()) r.fail("skin \"" + s.name + "\" has the wrong count of bind matrices");
            for (std::size_t j = 0; j < skin.joints.size(); ++j) {
                glm::mat4 bind;
                for (int k = 0; k < 16; ++k) bind[k / 4][k % 4] = m[16 * j + static_cast<std::size_t>(k)];
                // Mirrored like the vertices and nodes, so that all three agree on the same space.
                skin.inverse_bind.push_back(mirror(bind));
            }
        } else {
            // Without matrices glTF takes each as the identity, and the list still has one entry
            // per joint.
            skin.inverse_bind.assign(skin.joints.size(), glm::mat4(1.0f));
        }
        model->skins.push_back(std::move(skin));
    }
    // Checked per node because the node, not the mesh, picks the skin, and one mesh may be shown
    // with different skins. A skin of 20 joints allows indices 0 to 19.
    for (const ModelNode& node : model->nodes) {
        if (node.mesh < 0 || node.skin < 0) continue;
        const std::size_t joints = model->skins[static_cast<std::size_t>(node.skin)].joints.size();
        for (const ModelPrimitive& p : model->meshes[static_cast<std::size_t>(node.mesh)].primitives)
            for (const glm::u16vec4& j : p.joints)
                if (j.x >= joints || j.y >= joints || j.z >= joints || j.w >= joints)
                    r.fail("mesh \"" + model->meshes[static_cast<std::size_t>(node.mesh)].name +
                           "\" bends with a joint its skin does not have");
    }
    for (std::size_t i = 0; i < gltf.animations.size(); ++i)
        model->clips.push_back(read_clip(r, gltf.animations[i], engine_index, i));
    return model;
}

// Decodes binary or text glTF from memory. `label` only serves error messages.
std::shared_ptr<Model> parse(const unsigned char* bytes, std::size_t size, const std::string& label) {
    tinygltf::TinyGLTF loader;
    // Models carry their colours in vertices and materials; images are neither read nor fetched.
    loader.SetImageLoader(
        [](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
            return true;
        },
        nullptr);
    // Every file callback refuses, so a model must carry its buffers inside itself. A reference to
    // an outside buffer fails with the message set below.
    tinygltf::FsCallbacks no_files{};
    no_files.FileExists = [](const std::string&, void*) { return false; };
    no_files.ExpandFilePath = [](const std::string& path, void*) { return path; };
    no_files.ReadWholeFile = [](std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
        if (err) *err = "external file \"" + path + "\" is not read; buffers must be embedded";
        return false;
    };
    no_files.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
        return false;
    };
    loader.SetFsCallbacks(no_files);
    tinygltf::Model gltf;
    std::string error, warning;
    // Binary files begin with these four bytes; everything else is tried as JSON text. The size
    // test comes first so that a shorter input is not read past its end.
    const bool binary = size >= 4 && std::memcmp(bytes, "glTF", 4) == 0;
    // tinygltf takes the length as unsigned int, so a larger size would be cut down by the casts
    // below.
    if (size > std::numeric_limits<unsigned int>::max()) throw AssetError(label + ": file too large");
    const bool ok = binary ? loader.LoadBinaryFromMemory(&gltf, &error, &warning, bytes, static_cast<unsigned>(size))
                           : loader.LoadASCIIFromString(&gltf, &error, &warning, reinterpret_cast<const char*>(bytes),
                                                        static_cast<unsigned>(size), "");
    if (!ok) throw AssetError(label + ": not a readable glTF 2.0 model (" + (error.empty() ? "no detail" : error) + ")");
    return convert(gltf, label);
}

}  // namespace

std::shared_ptr<Model> read_gltf_model(const unsigned char* bytes, std::size_t size, const std::string& label) {
    return parse(bytes, size, label);
}

std::shared_ptr<Model> read_gltf_model(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AssetError("cannot read " + file);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(bytes.data(), bytes.size(), file);
}

// Callers receive the cached object itself, not a copy, so a change made to it shows everywhere
// the model is used.
std::shared_ptr<Model> cached_model(const std::string& file) {
    // Models are read once per process: every engine and every level load shares them while
    // the file on disk is unchanged.
    struct Entry {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        std::shared_ptr<Model> model;
    };
    static std::mutex guard;
    static std::map<std::string, Entry> cache;
    std::error_code error;
    // Time and size are taken before the file is read. If it changes during the read, the entry
    // holds the older stamp and the next call reads it again.
    const auto written = std::filesystem::last_write_time(file, error);
    // file_size is skipped after a failure because a successful call would clear `error` and hide
    // it.
    const auto size = error ? 0 : std::filesystem::file_size(file, error);
    if (error) throw AssetError("cannot read " + file);
    {
        // The lock covers only the map, not the slow read below. Two threads that miss together
        // both read the file, and the later one's entry stays; each still returns a complete
        // model.
        const std::lock_guard lock(guard);
        if (const auto it = cache.find(file); it != cache.end() && it->second.written == written && it->second.size == size)
            return it->second.model;
    }
    auto model = read_gltf_model(file);
    const std::lock_guard lock(guard);
    // Replaces a stale entry. Holders of the old model keep it alive through their shared_ptr.
    cache[file] = Entry{written, size, model};
    return model;
}

void register_model_asset() {
    // The asset name goes unused because the file path is both the cache key and the label in
    // errors.
    AssetLibrary::register_file_kind(Model::kKind, "models", ".glb",
                                     [](const std::string&, const std::string& file) { return cached_model(file); });
}

}  // namespace engine
