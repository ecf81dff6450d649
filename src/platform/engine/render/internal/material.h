#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/assets/internal/asset.h"
#include "platform/engine/assets/internal/asset_library.h"
#include "platform/engine/core/internal/math.h"
#include "platform/engine/render/internal/render_texture.h"
#include "platform/engine/render/internal/texture.h"

namespace engine {

/// A shader name with named properties (colours, floats, vectors, textures) and keywords,
/// read by the window renderer when it draws. Shared between renderers through
/// std::shared_ptr, so a change shows on every user; `clone()` makes a per-object copy.
/// May be changed in any frame phase. Loaded as "material:name" from
/// `data/assets/materials/<name>.json`:
/// `{"shader": "...", "colors": {"_Color": [r, g, b, a]}, "floats": {...}, "vectors": {...},
///   "textures": {"_MainTex": "texture:name"}, "keywords": [...]}`.
class Material : public Asset {
public:
    static constexpr const char* kKind = "material";
    /// The property `color()` and `main_texture()` stand for.
    static constexpr const char* kMainColor = "_Color";
    static constexpr const char* kMainTexture = "_MainTex";

    /// A material of the "standard" shader with no properties.
    Material() = default;
    explicit Material(std::string shader) : shader_(std::move(shader)) {}

    [[nodiscard]] const std::string& shader() const { return shader_; }
    void set_shader(std::string shader) { shader_ = std::move(shader); }

    void set_color(std::string_view name, const Color& value);
    /// `fallback` when the material has no such colour.
    [[nodiscard]] Color get_color(std::string_view name, const Color& fallback = {0, 0, 0, 0}) const;
    void set_float(std::string_view name, float value);
    [[nodiscard]] float get_float(std::string_view name, float fallback = 0.0f) const;
    void set_vector(std::string_view name, const vec4& value);
    [[nodiscard]] vec4 get_vector(std::string_view name, const vec4& fallback = vec4(0.0f)) const;
    /// A null texture removes the property.
    void set_texture(std::string_view name, std::shared_ptr<Texture> texture);
    void set_texture(std::string_view name, std::shared_ptr<RenderTexture> texture);
    /// The image under `name`; null when unset or when it holds a render target.
    [[nodiscard]] std::shared_ptr<Texture> get_texture(std::string_view name) const;
    /// The render target under `name`; null when unset or when it holds an image.
    [[nodiscard]] std::shared_ptr<RenderTexture> get_render_texture(std::string_view name) const;
    /// Any property (of any kind) by that name.
    [[nodiscard]] bool has_property(std::string_view name) const;

    /// "_Color", white when unset.
    [[nodiscard]] Color color() const { return get_color(kMainColor, Color{}); }
    void set_color(const Color& value) { set_color(kMainColor, value); }
    [[nodiscard]] std::shared_ptr<Texture> main_texture() const { return get_texture(kMainTexture); }

    void enable_keyword(std::string_view keyword);
    void disable_keyword(std::string_view keyword);
    [[nodiscard]] bool is_keyword_enabled(std::string_view keyword) const;

    /// Every property, by name in sorted order (what the window uploads).
    [[nodiscard]] const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
    [[nodiscard]] const std::map<std::string, float, std::less<>>& floats() const { return floats_; }
    [[nodiscard]] const std::map<std::string, vec4, std::less<>>& vectors() const { return vectors_; }
    [[nodiscard]] const std::map<std::string, ShaderTexture, std::less<>>& textures() const { return textures_; }
    [[nodiscard]] const std::set<std::string, std::less<>>& keywords() const { return keywords_; }

    /// A copy with every property and keyword, named "<name> (Instance)", for one object to
    /// change alone. Textures stay shared.
    [[nodiscard]] std::shared_ptr<Material> clone() const;

    /// The loader for "material" assets: resolves "texture:name" and "render_texture:name"
    /// through the library; throws FieldError naming the section and property.
    [[nodiscard]] static std::shared_ptr<Material> from_json(const Json& data, AssetLibrary& library);

private:
    std::string shader_ = "standard";
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, vec4, std::less<>> vectors_;
    std::map<std::string, ShaderTexture, std::less<>> textures_;
    std::set<std::string, std::less<>> keywords_;
};

}  // namespace engine
