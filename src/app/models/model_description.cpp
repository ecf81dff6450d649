/*
 * Reads a model description from JSON and checks it on the way, stopping at the first bad field
 * with an exception that names its path. Fields wraps one JSON object together with that path and
 * supplies typed reads with fallbacks; from_json makes one for the top level and one for each bone
 * and shape. The order of reading matters: resolution comes before the detail levels, the palette
 * before shape paints, and bones before the shapes attached to them. Entries marked `mirror` are
 * expanded here into two, so the result holds both sides explicitly.
 */
#include "app/models/model_description.h"

#include <algorithm>
#include <stdexcept>

namespace models {

namespace {

using engine::Json;

// Typed access to one JSON object. An absent key gives the fallback, while a key of the wrong type
// throws rather than falling back.
class Fields {
public:
    Fields(const Json& data, std::string where) : data_(data), where_(std::move(where)) {}

    // Throws with the full path, such as "rex.json.bones[2].parent: ..."; an empty field name
    // leaves just the object's own path.
    [[noreturn]] void fail(const std::string& field, const std::string& what) const {
        throw std::runtime_error(where_ + (field.empty() ? "" : "." + field) + ": " + what);
    }
    bool has(const char* key) const { return data_.contains(key); }
    // Presence is tested first here and in the other readers, because indexing a const JSON object
    // with a missing key is not allowed.
    float number(const char* key, float fallback) const {
        if (!has(key)) return fallback;
        if (!data_[key].is_number()) fail(key, "expected a number");
        return data_[key].get<float>();
    }
    int integer(const char* key, int fallback) const {
        if (!has(key)) return fallback;
        if (!data_[key].is_number_integer()) fail(key, "expected a whole number");
        return data_[key].get<int>();
    }
    bool flag(const char* key) const {
        if (!has(key)) return false;
        if (!data_[key].is_boolean()) fail(key, "expected true or false");
        return data_[key].get<bool>();
    }
    std::string text(const char* key, const std::string& fallback) const {
        if (!has(key)) return fallback;
        if (!data_[key].is_string()) fail(key, "expected a string");
        return data_[key].get<std::string>();
    }
    vec3 vector(const char* key, vec3 fallback) const {
        if (!has(key)) return fallback;
        const Json& v = data_[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            fail(key, "expected three numbers");
        return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    }
    /// One number, or [from, to] for a tapering shape.
    std::pair<float, float> pair(const char* key, float fallback) const {
        if (!has(key)) return {fallback, fallback};
        const Json& v = data_[key];
        if (v.is_number()) return {v.get<float>(), v.get<float>()};
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            fail(key, "expected a number or two");
        return {v[0].get<float>(), v[1].get<float>()};
    }
    // Returns a reference, so the fallback is a static empty list that outlives the call. Callers
    // can loop over an absent list without a special case.
    const Json& array(const char* key) const {
        static const Json empty = Json::array();
        if (!has(key)) return empty;
        if (!data_[key].is_array()) fail(key, "expected a list");
        return data_[key];
    }

private:
    // Held by reference: the JSON must outlive this object.
    const Json& data_;
    std::string where_;
};

/// "thigh_l" -> "thigh_r"; names without a side stay.
std::string other_side(const std::string& name) {
    if (name.size() > 2 && name.ends_with("_l")) return name.substr(0, name.size() - 2) + "_r";
    if (name.size() > 2 && name.ends_with("_r")) return name.substr(0, name.size() - 2) + "_l";
    return name;
}

// Reflects a point across the plane x = 0, the model's left-right symmetry plane.
vec3 mirrored(vec3 v) { return {-v.x, v.y, v.z}; }

ShapeDescription::Type shape_type(const Fields& f, const std::string& type) {
    if (type == "capsule") return ShapeDescription::Type::Capsule;
    if (type == "ellipsoid") return ShapeDescription::Type::Ellipsoid;
    if (type == "box") return ShapeDescription::Type::Box;
    if (type == "cylinder") return ShapeDescription::Type::Cylinder;
    f.fail("type", "\"" + type + "\" is not capsule, ellipsoid, box or cylinder");
}

}  // namespace

// Returns a complete description or throws; no partly read one gets out.
ModelDescription ModelDescription::from_json(const Json& data, const std::string& source) {
    if (!data.is_object()) throw std::runtime_error(source + ": expected an object");
    const Fields top(data, source);
    ModelDescription d;
    d.name = top.text("name", "");
    if (d.name.empty()) top.fail("name", "missing");
    d.resolution = top.integer("resolution", 64);
    if (d.resolution < 8 || d.resolution > 256) top.fail("resolution", "must be 8 to 256");
    // Integer arithmetic rounds down: 64 gives 38 and 22. The floors matter for small grids, where
    // 8 would give 4 and 2 but becomes 6 and 4.
    d.lod_resolutions = {std::max(d.resolution * 3 / 5, 6), std::max(d.resolution * 7 / 20, 4)};
    if (top.has("lods")) {
        d.lod_resolutions.clear();
        const Json& lods = top.array("lods");
        // Each level must be coarser than the one before, starting from the full resolution: at
        // 64, [40, 20] passes and [40, 40] fails. An empty list means no lower levels.
        int finer = d.resolution;
        for (std::size_t i = 0; i < lods.size(); ++i) {
            if (!lods[i].is_number_integer()) top.fail("lods[" + std::to_string(i) + "]", "expected a whole number");
            const int cells = lods[i].get<int>();
            if (cells < 4 || cells >= finer) top.fail("lods[" + std::to_string(i) + "]", "must be 4 or more and below the level before");
            d.lod_resolutions.push_back(cells);
            finer = cells;
        }
    }
    d.lod_growth = top.number("lod_growth", 0.15f);
    if (d.lod_growth < 0.0f || d.lod_growth > 1.0f) top.fail("lod_growth", "must be 0 to 1");
    d.lying_height = top.number("lying_height", 0.3f);
    d.strides_per_walk = top.number("strides_per_walk", 2.0f);
    if (top.has("palette")) {
        if (!data["palette"].is_object()) top.fail("palette", "expected names with colours");
        for (const auto& [name, value] : data["palette"].items()) {
            if (!value.is_array() || value.size() < 3) top.fail("palette." + name, "expected [r, g, b]");
            for (const Json& c : value)
                if (!c.is_number()) top.fail("palette." + name, "expected numbers");
            // Only the first three numbers are used, and alpha is fixed at 1. That keeps palette
            // colours apart from the negative alpha with which color_of reports an unknown name.
            d.palette.emplace_back(name, engine::Color{value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), 1.0f});
        }
    }
    if (top.has("pattern")) {
        const Fields p(data["pattern"], source + ".pattern");
        d.pattern.type = p.text("type", "none");
        if (d.pattern.type != "none" && d.pattern.type != "stripes" && d.pattern.type != "spots" && d.pattern.type != "bands")
            p.fail("type", "\"" + d.pattern.type + "\" is not stripes, spots, bands or none");
        d.pattern.scale = p.number("scale", 0.3f);
        if (d.pattern.scale <= 0.0f) p.fail("scale", "must be above 0");
        d.pattern.amount = p.number("amount", 0.5f);
    }
    const Json& bones = top.array("bones");
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const Fields f(bones[i], source + ".bones[" + std::to_string(i) + "]");
        BoneDescription b;
        b.name = f.text("name", "");
        if (b.name.empty()) f.fail("name", "missing");
        // Looks through the bones stored so far, which include the mirrored copies of earlier
        // entries.
        if (d.bone_index(b.name) >= 0) f.fail("name", "\"" + b.name + "\" is used twice");
        b.parent = f.text("parent", "");
        // Requiring an earlier bone puts parents before their children and rules out cycles. It
        // also means the first bone cannot name a parent, so with the next check the skeleton has
        // exactly one root.
        if (!b.parent.empty() && d.bone_index(b.parent) < 0)
            f.fail("parent", "\"" + b.parent + "\" is not an earlier bone");
        if (b.parent.empty() && !d.bones.empty()) f.fail("parent", "only the first bone may have none");
        b.head = f.vector("head", vec3(0.0f));
        b.role = f.text("role", "none");
        b.phase = f.number("phase", 0.0f);
        b.swing = f.number("swing", 0.0f);
        d.bones.push_back(b);
        if (f.flag("mirror")) {
            // The copy hangs from the other side's parent, or from the same one if that has no
            // side: "shin_l" under "thigh_l" gives "shin_r" under "thigh_r", while a "hips" parent
            // is shared.
            BoneDescription m = b;
            m.name = other_side(b.name);
            m.parent = other_side(b.parent);
            m.head = mirrored(b.head);
            // Half a cycle later, so that left and right alternate. The sum is not wrapped: 0.7
            // becomes 1.2.
            m.phase = b.phase + 0.5f;
            if (m.name == b.name) f.fail("mirror", "the name must end in _l or _r");
            d.bones.push_back(m);
        }
    }
    // Counted after mirroring, so a mirrored entry uses two of the 48.
    if (d.bones.size() > 48) top.fail("bones", "at most 48 bones");
    const Json& shapes = top.array("shapes");
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Fields f(shapes[i], source + ".shapes[" + std::to_string(i) + "]");
        ShapeDescription s;
        s.type = shape_type(f, f.text("type", "capsule"));
        // Without a bone of its own a shape follows the root. In a model without bones the name is
        // not checked.
        s.bone = f.text("bone", d.bones.empty() ? "" : d.bones.front().name);
        if (!d.bones.empty() && d.bone_index(s.bone) < 0) f.fail("bone", "\"" + s.bone + "\" is not a bone");
        s.from = f.vector("from", vec3(0.0f));
        s.to = f.vector("to", vec3(0.0f));
        std::tie(s.radius_from, s.radius_to) = f.pair("radius", 0.1f);
        if (s.radius_from <= 0.0f || s.radius_to <= 0.0f) f.fail("radius", "must be above 0");
        s.center = f.vector("center", vec3(0.0f));
        s.size = f.vector("size", vec3(0.1f));
        if (s.size.x <= 0.0f || s.size.y <= 0.0f || s.size.z <= 0.0f) f.fail("size", "must be above 0");
        s.rotation = f.vector("rotation", vec3(0.0f));
        s.round = f.number("round", 0.0f);
        s.blend = f.number("blend", 0.0f);
        s.subtract = f.flag("subtract");
        s.paint = f.text("paint", "skin");
        // Paint defaults to "skin", so a palette needs that entry as soon as one solid shape
        // leaves paint out. Shapes that cut away are exempt.
        if (!s.subtract && d.color_of(s.paint).a < 0.0f)
            f.fail("paint", "\"" + s.paint + "\" is not in the palette");
        d.shapes.push_back(s);
        if (f.flag("mirror")) {
            ShapeDescription m = s;
            // A shape on a bone without a side, such as a "head", keeps that bone and is only
            // reflected, which gives a pair of eyes from one entry.
            m.bone = other_side(s.bone);
            m.from = mirrored(s.from);
            m.to = mirrored(s.to);
            m.center = mirrored(s.center);
            // A reflection in x keeps the turn about x and reverses the other two: (10, 20, 30)
            // becomes (10, -20, -30).
            m.rotation = {s.rotation.x, -s.rotation.y, -s.rotation.z};
            if (!d.bones.empty() && d.bone_index(m.bone) < 0) f.fail("bone", "\"" + m.bone + "\" has no mirrored bone");
            d.shapes.push_back(m);
        }
    }
    if (d.shapes.empty()) top.fail("shapes", "a model needs at least one shape");
    return d;
}

// The first match wins. An unknown name gives magenta with alpha -1, and from_json tests for that
// negative alpha.
engine::Color ModelDescription::color_of(const std::string& paint) const {
    for (const auto& [name, color] : palette)
        if (name == paint) return color;
    return {1.0f, 0.0f, 1.0f, -1.0f};
}

// A linear search that returns -1 for an unknown name; the index is the bone's place in `bones`.
int ModelDescription::bone_index(const std::string& name) const {
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace models
