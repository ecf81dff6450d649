/*
 * Turns a model into the bytes of one binary glTF container, in memory. write_glb walks materials,
 * meshes, nodes, skins and clips in the model's own order, so the indices the model holds stay
 * valid in the JSON. Vertex, skin and animation data goes through one shared GlbBuilder, which
 * appends it to a binary blob and hands back accessor indices for the JSON to refer to. The finish
 * call has to come last, because it records the blob's length and joins both parts. Geometry,
 * poses and bind matrices are mirrored in x on the way.
 */
#include "app/models/glb_writer.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/core/json.h"

namespace models {

namespace {

using engine::Json;
using engine::vec3;
using engine::vec4;

// glTF reuses OpenGL's enum values for component types and, below, for buffer targets, so these
// numbers go into the file as they are.
constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementBuffer = 34963;

vec3 mirror(const vec3& v) { return {-v.x, v.y, v.z}; }

// Collects the binary blob with the views and accessors that describe it. Entries are only ever
// appended, so an index once returned stays valid until finish.
class GlbBuilder {
public:
    /// Appends raw bytes as a buffer view; returns its index.
    int view(const void* data, std::size_t size, int target) {
        while (bin_.size() % 4) bin_.push_back(0);
        // The offset is taken after padding and before the append: with 6 bytes stored, two zeros
        // are added and the view starts at 8. glTF wants accessor data aligned to its component
        // size, and 4 covers the widest one used here.
        Json v{{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", size}};
        // A target of 0 leaves the key out; skin matrices and animation data use that, as they are
        // neither vertex nor index buffers.
        if (target) v["target"] = target;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bin_.insert(bin_.end(), bytes, bytes + size);
        views_.push_back(std::move(v));
        return static_cast<int>(views_.size() - 1);
    }

    // Describes a view as `count` elements of `type`, starting at the view's first byte. Null
    // bounds are left out of the JSON.
    int accessor(int view_index, int component, std::size_t count, const char* type, bool normalized = false,
                 Json min = nullptr, Json max = nullptr) {
        Json a{{"bufferView", view_index}, {"componentType", component}, {"count", count}, {"type", type}};
        if (normalized) a["normalized"] = true;
        if (!min.is_null()) a["min"] = std::move(min);
        if (!max.is_null()) a["max"] = std::move(max);
        accessors_.push_back(std::move(a));
        return static_cast<int>(accessors_.size() - 1);
    }

    // Stores a flat float list as elements of `width` components: 12 floats at width 3 make 4
    // elements. With `bounds`, each component's minimum and maximum are found by striding through
    // the list; glTF requires them for POSITION and for animation times. An empty list gets no
    // bounds, as there is no first value to start from.
    int floats(const std::vector<float>& values, int width, const char* type, int target, bool bounds = false) {
        const std::size_t count = values.size() / static_cast<std::size_t>(width);
        Json min = nullptr, max = nullptr;
        if (bounds && count) {
            min = Json::array();
            max = Json::array();
            for (int c = 0; c < width; ++c) {
                float lo = values[static_cast<std::size_t>(c)], hi = lo;
                for (std::size_t i = 0; i < count; ++i) {
                    lo = std::min(lo, values[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)]);
                    hi = std::max(hi, values[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)]);
                }
                min.push_back(lo);
                max.push_back(hi);
            }
        }
        return accessor(view(values.data(), values.size() * sizeof(float), target), kFloat, count, type, false, min, max);
    }

    // Adds the buffer tables to the document and packs header, JSON chunk and binary chunk. Both
    // chunks are padded to 4 bytes, the JSON with spaces so that it still parses.
    std::vector<std::uint8_t> finish(Json document) {
        document["asset"] = {{"version", "2.0"}, {"generator", "dinohunt model generator"}};
        // Taken before the final padding, so it may be up to 3 bytes below the chunk length, which
        // glTF allows: 10 bytes of data give 10 here and a chunk of 12.
        document["buffers"] = Json::array({Json{{"byteLength", bin_.size()}}});
        document["bufferViews"] = views_;
        document["accessors"] = accessors_;
        std::string text = document.dump();
        while (text.size() % 4) text.push_back(' ');
        while (bin_.size() % 4) bin_.push_back(0);
        std::vector<std::uint8_t> out;
        // Writes the low byte first whatever the host's byte order, as the format is
        // little-endian.
        auto word = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        word(0x46546C67u);  // "glTF"
        word(2);
        // Whole file length: 12 header bytes, then 8 bytes of chunk header before each chunk. A
        // 400 byte text and a 1000 byte blob give 1428.
        word(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + bin_.size()));
        word(static_cast<std::uint32_t>(text.size()));
        word(0x4E4F534Au);  // "JSON"
        out.insert(out.end(), text.begin(), text.end());
        word(static_cast<std::uint32_t>(bin_.size()));
        word(0x004E4942u);  // "BIN"
        out.insert(out.end(), bin_.begin(), bin_.end());
        return out;
    }

private:
    std::vector<std::uint8_t> bin_;
    Json views_ = Json::array();
    Json accessors_ = Json::array();
};

std::uint8_t unit_byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

/// Weights as bytes that still sum to exactly 255.
std::array<std::uint8_t, 4> weight_bytes(const vec4& w) {
    std::array<std::uint8_t, 4> b{unit_byte(w.x), unit_byte(w.y), unit_byte(w.z), unit_byte(w.w)};
    const int sum = b[0] + b[1] + b[2] + b[3];
    // The rounding error goes to the largest weight, where it shows least. Weights 0.5 and 0.5
    // round to 128 each, a sum of 256, so the first becomes 127. Four zero weights put the full
    // 255 on the first joint.
    const auto largest = static_cast<std::size_t>(std::max_element(b.begin(), b.end()) - b.begin());
    b[largest] = static_cast<std::uint8_t>(std::clamp(b[largest] + 255 - sum, 0, 255));
    return b;
}

// Writes one primitive's attributes and indices to the builder and returns the JSON that points at
// them. Normals, colours and skinning are optional and leave no attribute when absent.
Json write_primitive(GlbBuilder& glb, const engine::ModelPrimitive& p) {
    std::vector<float> positions, normals;
    for (const vec3& v : p.positions) {
        const vec3 m = mirror(v);
        positions.insert(positions.end(), {m.x, m.y, m.z});
    }
    for (const vec3& v : p.normals) {
        const vec3 m = mirror(v);
        normals.insert(normals.end(), {m.x, m.y, m.z});
    }
    Json attributes{{"POSITION", glb.floats(positions, 3, "VEC3", kArrayBuffer, true)}};
    if (!normals.empty()) attributes["NORMAL"] = glb.floats(normals, 3, "VEC3", kArrayBuffer);
    if (!p.colors.empty()) {
        std::vector<std::uint8_t> colors;
        for (const vec4& c : p.colors) colors.insert(colors.end(), {unit_byte(c.r), unit_byte(c.g), unit_byte(c.b), unit_byte(c.a)});
        attributes["COLOR_0"] =
            glb.accessor(glb.view(colors.data(), colors.size(), kArrayBuffer), kUnsignedByte, p.colors.size(), "VEC4", true);
    }
    if (p.skinned()) {
        std::vector<std::uint8_t> joints, weights;
        for (std::size_t i = 0; i < p.joints.size(); ++i) {
            const glm::u16vec4 j = p.joints[i];
            joints.insert(joints.end(), {static_cast<std::uint8_t>(j.x), static_cast<std::uint8_t>(j.y),
                                         static_cast<std::uint8_t>(j.z), static_cast<std::uint8_t>(j.w)});
            const auto w = weight_bytes(p.weights[i]);
            weights.insert(weights.end(), w.begin(), w.end());
        }
        attributes["JOINTS_0"] =
            glb.accessor(glb.view(joints.data(), joints.size(), kArrayBuffer), kUnsignedByte, p.joints.size(), "VEC4");
        attributes["WEIGHTS_0"] = glb.accessor(glb.view(weights.data(), weights.size(), kArrayBuffer), kUnsignedByte,
                                               p.weights.size(), "VEC4", true);
    }
    // glTF's front faces wind the other way round once x is mirrored back.
    std::vector<std::uint32_t> indices = p.indices;
    // Swapping the last two corners turns (0, 1, 2) into (0, 2, 1). The bound skips an incomplete
    // triple at the end.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);
    int index_accessor = 0;
    // With 65535 vertices the highest index is 65534, which keeps 65535 out of the short indices;
    // glTF reserves that value as primitive restart.
    if (p.positions.size() <= 65535) {
        std::vector<std::uint16_t> small(indices.begin(), indices.end());
        index_accessor = glb.accessor(glb.view(small.data(), small.size() * 2, kElementBuffer), kUnsignedShort,
                                      small.size(), "SCALAR");
    } else {
        index_accessor = glb.accessor(glb.view(indices.data(), indices.size() * 4, kElementBuffer), kUnsignedInt,
                                      indices.size(), "SCALAR");
    }
    Json out{{"attributes", attributes}, {"indices", index_accessor}, {"mode", 4}};
    if (p.material >= 0) out["material"] = p.material;
    return out;
}

Json write_node(const engine::Model& model, std::size_t index) {
    const engine::ModelNode& n = model.nodes[index];
    const vec3 t = mirror(n.rest.translation);
    const engine::quat r = n.rest.rotation;
    // Mirroring x keeps a turn about x and reverses turns about y and z, hence the two negated
    // components: 30 degrees about y become -30. Scale, written below, is the same on both sides
    // of the mirror.
    Json node{{"name", n.name}, {"translation", {t.x, t.y, t.z}}, {"rotation", {r.x, -r.y, -r.z, r.w}}};
    if (n.rest.scale != vec3(1.0f)) node["scale"] = {n.rest.scale.x, n.rest.scale.y, n.rest.scale.z};
    if (n.mesh >= 0) node["mesh"] = n.mesh;
    if (n.skin >= 0) node["skin"] = n.skin;
    // Nodes know only their parent, so children are found by scanning the whole list. The key is
    // left out for a leaf, as glTF does not allow an empty children array.
    Json children = Json::array();
    for (std::size_t c = 0; c < model.nodes.size(); ++c)
        if (model.nodes[c].parent == static_cast<int>(index)) children.push_back(c);
    if (!children.empty()) node["children"] = children;
    if (!n.lods.empty()) node["extensions"] = {{"MSFT_lod", {{"ids", n.lods}}}};
    return node;
}

// Gives each channel its own sampler, with key times as input and values as output. Values are
// mirrored by the same rules as a node's rest pose, so that clip and skeleton agree.
Json write_clip(GlbBuilder& glb, const engine::AnimationClip& clip) {
    Json samplers = Json::array(), channels = Json::array();
    for (const engine::AnimationChannel& c : clip.channels) {
        const bool rotation = c.path == engine::AnimationChannel::Path::Rotation;
        std::vector<float> values;
        for (const vec4& v : c.values) {
            if (rotation) values.insert(values.end(), {v.x, -v.y, -v.z, v.w});
            else if (c.path == engine::AnimationChannel::Path::Translation) values.insert(values.end(), {-v.x, v.y, v.z});
            else values.insert(values.end(), {v.x, v.y, v.z});
        }
        const int input = glb.floats(c.times, 1, "SCALAR", 0, true);
        const int output = glb.floats(values, rotation ? 4 : 3, rotation ? "VEC4" : "VEC3", 0);
        samplers.push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
        const char* path = rotation ? "rotation" : (c.path == engine::AnimationChannel::Path::Translation ? "translation" : "scale");
        // The sampler was pushed just above, so the last index is its own.
        channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", c.node}, {"path", path}}}});
    }
    return {{"name", clip.name}, {"samplers", samplers}, {"channels", channels}};
}

}  // namespace

std::vector<std::uint8_t> write_glb(const engine::Model& model) {
    GlbBuilder glb;
    Json document;
    Json materials = Json::array();
    // Metalness is written out because glTF takes a missing factor as 1, fully metallic.
    for (const engine::ModelMaterial& m : model.materials)
        materials.push_back({{"name", m.name},
                             {"pbrMetallicRoughness",
                              {{"baseColorFactor", {m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a}},
                               {"metallicFactor", 0.0},
                               {"roughnessFactor", 0.8}}}});
    Json meshes = Json::array();
    for (const engine::ModelMesh& mesh : model.meshes) {
        Json primitives = Json::array();
        for (const engine::ModelPrimitive& p : mesh.primitives) primitives.push_back(write_primitive(glb, p));
        meshes.push_back({{"name", mesh.name}, {"primitives", primitives}});
    }
    Json nodes = Json::array(), roots = Json::array();
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        nodes.push_back(write_node(model, i));
        // Stand-ins for a lower level of detail are reached through their node's MSFT_lod only.
        if (model.nodes[i].parent < 0 && model.nodes[i].lod_of < 0) roots.push_back(i);
    }
    Json skins = Json::array();
    // The flip is its own inverse, so flip * m * flip expresses the same transform in mirrored
    // axes: a translation of (2, 1, 0) becomes (-2, 1, 0).
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), vec3(-1.0f, 1.0f, 1.0f));
    for (const engine::ModelSkin& s : model.skins) {
        std::vector<float> matrices;
        for (const glm::mat4& m : s.inverse_bind) {
            const glm::mat4 g = flip * m * flip;
            // Column by column, the order of both glm and glTF; k = 12 reads g[3][0], the x
            // translation.
            for (int k = 0; k < 16; ++k) matrices.push_back(g[k / 4][k % 4]);
        }
        Json skin{{"joints", s.joints}, {"inverseBindMatrices", glb.floats(matrices, 16, "MAT4", 0)}};
        if (!s.joints.empty()) skin["skeleton"] = s.joints.front();
        skins.push_back(std::move(skin));
    }
    Json animations = Json::array();
    for (const engine::AnimationClip& clip : model.clips) animations.push_back(write_clip(glb, clip));
    document["scene"] = 0;
    document["scenes"] = Json::array({Json{{"nodes", roots}}});
    document["nodes"] = nodes;
    document["meshes"] = meshes;
    // Materials, skins and animations appear only when there are some, since glTF arrays may not
    // be empty.
    if (!materials.empty()) document["materials"] = materials;
    if (!skins.empty()) document["skins"] = skins;
    if (!animations.empty()) document["animations"] = animations;
    if (model.lod_count() > 1) document["extensionsUsed"] = Json::array({"MSFT_lod"});
    return glb.finish(std::move(document));
}

}  // namespace models
