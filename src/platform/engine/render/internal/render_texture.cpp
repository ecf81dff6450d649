/*
 * Builds render targets from sizes or from JSON and keeps the record of what was drawn into them;
 * no pixels are handled here. The JSON path tests every value and throws FieldError before it
 * constructs anything, because the constructor and set_cube only assert, and asserts are compiled
 * out under NDEBUG. After a draw, mark_rendered moves the revision that readers compare.
 */
#include "platform/engine/render/internal/render_texture.h"

#include "platform/engine/core/json.h"

#include <bit>
#include <cassert>
#include <string>

namespace engine {

namespace {

bool valid_depth(int bits) { return bits == 0 || bits == 16 || bits == 24 || bits == 32; }

// An absent key gives the fallback. A FieldError from the conversion is rethrown with the key in
// front, since the conversion is handed only the value.
int read_int(const Json& data, const char* key, int fallback) {
    if (!data.contains(key)) return fallback;
    int v = 0;
    try {
        FieldTraits<int>::from_json(v, data[key], nullptr);
    } catch (const FieldError& e) {
        throw FieldError(std::string(key) + ": " + e.what());
    }
    return v;
}

}  // namespace

vec3 cube_face_direction(CubeFace face) {
    switch (face) {
        case CubeFace::PositiveX: return kRight;
        case CubeFace::NegativeX: return -kRight;
        case CubeFace::PositiveY: return kUp;
        case CubeFace::NegativeY: return -kUp;
        case CubeFace::PositiveZ: return kForward;
        case CubeFace::NegativeZ: return -kForward;
    }
    // Reached only by a value outside the six enumerators, such as a bad cast.
    return kForward;
}

RenderTexture::RenderTexture(int width, int height, int depth_bits, RenderTextureFormat format)
    : width_(width), height_(height), depth_bits_(depth_bits), format_(format) {
    assert(width > 0 && height > 0 && "render texture sizes must be positive");
    assert(valid_depth(depth_bits) && "render texture depth must be 0, 16, 24 or 32 bits");
}

void RenderTexture::set_cube(bool cube) {
    assert((!cube || width_ == height_) && "a cube render texture must be square");
    is_cube_ = cube;
}

void RenderTexture::mark_rendered(int face_mask) {
    // Moves for flat targets too, and even when the mask is empty; the face record below is for
    // cubes.
    ++revision_;
    if (!is_cube_) return;
    // Bits beyond the six faces are dropped before counting: mask 67 (binary 1000011) becomes 3,
    // which adds 2 to the count even if both faces were rendered before.
    face_mask &= kAllCubeFaces;
    rendered_faces_ |= face_mask;
    face_renders_ += static_cast<std::uint64_t>(std::popcount(static_cast<unsigned>(face_mask)));
}

std::shared_ptr<RenderTexture> RenderTexture::from_json(const Json& data) {
    if (!data.is_object()) throw FieldError("expected an object {\"width\", \"height\", ...}, got " + data.dump());
    // Unknown keys are refused so that a misspelt one fails instead of silently leaving its
    // default in force.
    for (const auto& [key, value] : data.items())
        if (key != "width" && key != "height" && key != "depth" && key != "format" && key != "cube")
            throw FieldError("unknown key \"" + key + "\" (expected width, height, depth, format, cube)");
    const int width = read_int(data, "width", 256);
    const int height = read_int(data, "height", 256);
    const int depth = read_int(data, "depth", 24);
    if (width <= 0 || height <= 0)
        throw FieldError("width and height must be positive, got " + std::to_string(width) + " x " +
                         std::to_string(height));
    if (!valid_depth(depth)) throw FieldError("depth: expected 0, 16, 24 or 32, got " + std::to_string(depth));
    auto format = RenderTextureFormat::ARGB32;
    bool cube = false;
    try {
        if (data.contains("format")) FieldTraits<RenderTextureFormat>::from_json(format, data["format"], nullptr);
    } catch (const FieldError& e) {
        throw FieldError(std::string("format: ") + e.what());
    }
    try {
        if (data.contains("cube")) FieldTraits<bool>::from_json(cube, data["cube"], nullptr);
    } catch (const FieldError& e) {
        throw FieldError(std::string("cube: ") + e.what());
    }
    // Tested on the final sizes, defaults included: a cube with width 512 and no height fails,
    // since the height is 256.
    if (cube && width != height) throw FieldError("cube: a cube render texture must be square");
    auto texture = std::make_shared<RenderTexture>(width, height, depth, format);
    texture->set_cube(cube);
    return texture;
}

}  // namespace engine
