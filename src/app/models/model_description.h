#pragma once

#include <string>
#include <vector>

#include "platform/engine/core/core.h"
#include "platform/engine/core/json.h"

namespace models {

using engine::vec3;
using engine::vec4;

/// A bone of a creature's skeleton: it starts at `head` (model space, rest pose) and
/// turns about that point. `role` says how the generated clips move it.
struct BoneDescription {
    std::string name;
    std::string parent;
    vec3 head{0.0f};
    std::string role = "none";
    /// Fraction of a stride cycle this bone lags (legs in pairs, tail waves).
    float phase = 0.0f;
    /// Degrees of its main swing; 0 takes the role's default.
    float swing = 0.0f;
};

/// One signed-distance primitive; the shapes are joined with a smooth union of `blend`
/// metres (or cut away when `subtract`). `paint` is a palette name ("skin" takes the
/// species' pattern and belly) or the shape's own colour.
struct ShapeDescription {
    enum class Type { Capsule, Ellipsoid, Box, Cylinder };
    Type type = Type::Capsule;
    std::string bone;
    vec3 from{0.0f}, to{0.0f};      // capsule and cylinder axis
    float radius_from = 0.1f, radius_to = 0.1f;
    vec3 center{0.0f}, size{0.1f};  // ellipsoid radii or box half sizes
    vec3 rotation{0.0f};            // degrees, for ellipsoids and boxes
    float round = 0.0f;             // box corner radius
    float blend = 0.0f;
    bool subtract = false;
    std::string paint = "skin";
};

struct PatternDescription {
    std::string type = "none";  // "stripes", "spots", "bands" or "none"
    float scale = 0.3f;         // metres between stripes or spots
    float amount = 0.5f;        // share of the skin the pattern covers
};

/// A model as written in `data/models/<name>.json`: skeleton, shapes and colouring.
struct ModelDescription {
    std::string name;
    /// Grid cells along the longest side of the model's box.
    int resolution = 64;
    /// Grid cells of each lower level of detail, coarsest last (the same skeleton and
    /// colouring, meshed coarser): by default three fifths and seven twentieths of `resolution`.
    std::vector<int> lod_resolutions;
    /// How far outside the shapes the lower levels are meshed, in their grid cells: enough
    /// to keep thin parts (legs, a trunk) whole on a coarse grid, little enough not to show
    /// as bulk.
    float lod_growth = 0.15f;
    std::vector<BoneDescription> bones;
    std::vector<ShapeDescription> shapes;
    std::vector<std::pair<std::string, engine::Color>> palette;
    PatternDescription pattern;
    /// How high the hips lie once the death clip ends (the body on its side).
    float lying_height = 0.3f;
    /// Lengths of the generated clips are one pass of the animator's state, whatever its
    /// length in seconds; strides per pass:
    float strides_per_walk = 2.0f;

    /// Reads a description; throws engine::FieldError-style std::runtime_error naming the
    /// field ("shapes[3].radius: ...") and `source`.
    [[nodiscard]] static ModelDescription from_json(const engine::Json& data, const std::string& source);
    [[nodiscard]] engine::Color color_of(const std::string& paint) const;
    [[nodiscard]] int bone_index(const std::string& name) const;
};

}  // namespace models
