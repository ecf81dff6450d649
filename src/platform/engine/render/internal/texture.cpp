/*
 * Holds RGBA pixel buffers and turns asset descriptions into textures and sprites. The two loaders
 * are registered with the asset library; the texture loader either decodes an image file or fills
 * a plain colour, whose alpha a vignette may then shape. Both ways end in set_pixels, which keeps
 * size, bytes and revision in step. Bad input throws before an asset is returned.
 */
#include "platform/engine/render/internal/texture.h"

#include "platform/engine/core/json.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <iterator>

#include <stb_image.h>

#include "platform/engine/assets/internal/asset_library.h"

namespace engine {

// Going through set_pixels means a texture built with pixels starts at revision 1, while a default
// one is at 0.
Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba) { set_pixels(width, height, std::move(rgba)); }

void Texture::set_pixels(int width, int height, std::vector<std::uint8_t> rgba) {
    // Casting the width first makes the whole product std::size_t, so large sizes do not overflow
    // int. A 0 x 0 texture with no bytes is accepted.
    assert(width >= 0 && height >= 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4 &&
           "texture pixels must be width x height x 4 bytes");
    width_ = width;
    height_ = height;
    rgba_ = std::move(rgba);
    ++revision_;
}

Color Texture::pixel(int x, int y) const {
    assert(x >= 0 && y >= 0 && x < width_ && y < height_ && "pixel outside the texture");
    // Rows follow each other at 4 bytes a pixel: in a texture 10 wide, pixel (3, 2) starts at byte
    // (2 * 10 + 3) * 4 = 92.
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return Color{rgba_[i] / 255.0f, rgba_[i + 1] / 255.0f, rgba_[i + 2] / 255.0f, rgba_[i + 3] / 255.0f};
}

namespace {

std::shared_ptr<Texture> decode_image_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError("cannot read " + path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, so the size computed below
    // is right for greyscale and RGB images too; channels receives the file's own count and is not
    // used.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) throw AssetError(path + " is not an image: " + stbi_failure_reason());
    // Copied because the decoder owns its buffer, which has to be released with stbi_image_free.
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return std::make_shared<Texture>(width, height, std::move(rgba));
}

/// Scales the alpha by a radial ramp: clear inside `inner`, full at `outer` (distances from
/// the centre, 1 at the middle of an edge), so a full-screen image darkens only the rim.
void apply_vignette(std::vector<std::uint8_t>& rgba, int width, int height, const Json& spec) {
    if (!spec.is_object()) throw FieldError("\"vignette\" must be {\"inner\": 0..1, \"outer\": above inner}");
    float inner = 0.5f, outer = 1.2f;
    if (spec.contains("inner")) FieldTraits<float>::from_json(inner, spec["inner"], nullptr);
    if (spec.contains("outer")) FieldTraits<float>::from_json(outer, spec["outer"], nullptr);
    // The negated comparisons also refuse NaN, and outer above inner keeps the division below from
    // being by zero.
    if (!(inner >= 0.0f) || !(outer > inner)) throw FieldError("a vignette needs 0 <= inner < outer");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Takes the pixel's centre and maps it to -1..1, which keeps the rim symmetric: at
            // width 4, x = 0 gives -0.75 and x = 3 gives 0.75. Each axis is scaled by its own
            // size, so the ramp is an ellipse on a wide image.
            const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
            const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f - 1.0f;
            const float t = std::clamp((std::sqrt(dx * dx + dy * dy) - inner) / (outer - inner), 0.0f, 1.0f);
            // Smoothstep, level at both ends so that no edge shows at inner or outer. With the
            // defaults, distance 0.675 gives t = 0.25 and a ramp of 0.15625, turning alpha 255
            // into 40 after rounding.
            const float ramp = t * t * (3.0f - 2.0f * t);
            std::uint8_t& a = rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 + 3];
            a = static_cast<std::uint8_t>(static_cast<float>(a) * ramp + 0.5f);
        }
}

std::shared_ptr<Texture> plain_texture(const Json& data) {
    int width = 1, height = 1;
    Color color;
    if (data.contains("width")) FieldTraits<int>::from_json(width, data["width"], nullptr);
    if (data.contains("height")) FieldTraits<int>::from_json(height, data["height"], nullptr);
    if (data.contains("color")) FieldTraits<Color>::from_json(color, data["color"], nullptr);
    // Tested before the buffer is allocated, which caps it at 4096 * 4096 * 4 bytes, or 64 MiB.
    if (width < 1 || height < 1 || width > 4096 || height > 4096)
        throw FieldError("a plain texture is 1..4096 pixels a side");
    const std::uint8_t px[4] = {static_cast<std::uint8_t>(color.r * 255.0f + 0.5f), static_cast<std::uint8_t>(color.g * 255.0f + 0.5f),
                                static_cast<std::uint8_t>(color.b * 255.0f + 0.5f), static_cast<std::uint8_t>(color.a * 255.0f + 0.5f)};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = px[i % 4];
    if (data.contains("vignette")) apply_vignette(rgba, width, height, data["vignette"]);
    return std::make_shared<Texture>(width, height, std::move(rgba));
}

// A file takes precedence: when it is given, the size, color and vignette keys are not read.
std::shared_ptr<Asset> load_texture(const AssetLibrary::Source& source) {
    if (source.data.contains("file")) {
        if (!source.data["file"].is_string()) throw FieldError("\"file\" must be a path in the data folder");
        return decode_image_file(data_file_path(source.data_dir, source.data["file"].get<std::string>()));
    }
    return plain_texture(source.data);
}

// Every key is optional and a missing one leaves the Sprite default. The texture is fetched by
// name through the library while the sprite itself is loading.
std::shared_ptr<Asset> load_sprite(const AssetLibrary::Source& source) {
    auto sprite = std::make_shared<Sprite>();
    const Json& data = source.data;
    if (data.contains("texture")) {
        if (!data["texture"].is_string()) throw FieldError("\"texture\" must name a texture asset");
        sprite->texture = source.library.get<Texture>(data["texture"].get<std::string>());
    }
    if (data.contains("rect")) FieldTraits<vec4>::from_json(sprite->rect, data["rect"], nullptr);
    if (data.contains("color")) FieldTraits<Color>::from_json(sprite->color, data["color"], nullptr);
    return sprite;
}

}  // namespace

void register_image_types() {
    AssetLibrary::register_kind(Texture::kKind, "textures", &load_texture);
    AssetLibrary::register_kind(Sprite::kKind, "sprites", &load_sprite);
}

}  // namespace engine
