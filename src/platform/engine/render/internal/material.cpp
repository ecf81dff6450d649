/*
 * Stores a material's shader name, its keywords and four maps of properties looked up by name.
 * Setters insert or overwrite, and getters return a fallback or null when a name is unset. Loading
 * from JSON checks the top-level keys and then fills a new material section by section, naming the
 * section and property in any error met while reading a value. Texture entries are shared
 * pointers, so copies of a material share their images but not their property maps.
 */
#include "platform/engine/render/internal/material.h"

#include "platform/engine/core/json.h"

#include <string>

namespace engine {

namespace {

// Overwrites an existing value in place and builds a std::string key only when the name is new.
template <class Map, class V>
void put(Map& map, std::string_view name, V value) {
    if (auto it = map.find(name); it != map.end())
        it->second = std::move(value);
    else
        map.emplace(std::string(name), std::move(value));
}

// Returns a copy, so the result stays valid after the map changes or a temporary fallback is gone.
template <class Map, class V>
V lookup(const Map& map, std::string_view name, const V& fallback) {
    const auto it = map.find(name);
    return it == map.end() ? fallback : it->second;
}

/// Runs `read` and prefixes any FieldError with "section.property: ".
template <class F>
void in_property(std::string_view section, std::string_view property, F&& read) {
    // Any std::exception is caught, not only FieldError, so errors from the JSON library or the
    // asset library also come out as a FieldError that names the property.
    try {
        read();
    } catch (const std::exception& e) {
        throw FieldError(std::string(section) + "." + std::string(property) + ": " + e.what());
    }
}

const Json& section(const Json& data, const char* key) {
    // The static empty object lets a missing section be returned by reference and looped over zero
    // times. Otherwise the reference points into `data`, which must outlive its use.
    static const Json empty = Json::object();
    if (!data.contains(key)) return empty;
    const Json& s = data[key];
    if (!s.is_object()) throw FieldError(std::string(key) + ": expected an object of properties, got " + s.dump());
    return s;
}

ShaderTexture read_texture(const Json& j, AssetLibrary& library) {
    if (!j.is_string()) throw FieldError("expected \"texture:name\" or \"render_texture:name\", got " + j.dump());
    const auto ref = j.get<std::string>();
    // Splits at the first colon, so "texture:a:b" gives the kind "texture" and the name "a:b". A
    // reference with no colon, such as "wood", leaves both parts empty and reaches the throw at
    // the end, as does one with an empty name.
    const auto colon = ref.find(':');
    const std::string kind = colon == std::string::npos ? "" : ref.substr(0, colon);
    const std::string name = colon == std::string::npos ? "" : ref.substr(colon + 1);
    if (kind == Texture::kKind && !name.empty()) return library.get<Texture>(name);
    if (kind == RenderTexture::kKind && !name.empty()) return library.get<RenderTexture>(name);
    throw FieldError("expected \"texture:name\" or \"render_texture:name\", got \"" + ref + "\"");
}

}  // namespace

void Material::set_color(std::string_view name, const Color& value) { put(colors_, name, value); }
Color Material::get_color(std::string_view name, const Color& fallback) const { return lookup(colors_, name, fallback); }
void Material::set_float(std::string_view name, float value) { put(floats_, name, value); }
float Material::get_float(std::string_view name, float fallback) const { return lookup(floats_, name, fallback); }
void Material::set_vector(std::string_view name, const vec4& value) { put(vectors_, name, value); }
vec4 Material::get_vector(std::string_view name, const vec4& fallback) const {
    return lookup(vectors_, name, fallback);
}

void Material::set_texture(std::string_view name, std::shared_ptr<Texture> texture) {
    // A null pointer removes the entry whichever kind it holds, so clearing an image also clears a
    // render texture set under the same name.
    if (!texture) {
        if (auto it = textures_.find(name); it != textures_.end()) textures_.erase(it);
        return;
    }
    put(textures_, name, ShaderTexture(std::move(texture)));
}

void Material::set_texture(std::string_view name, std::shared_ptr<RenderTexture> texture) {
    if (!texture) {
        if (auto it = textures_.find(name); it != textures_.end()) textures_.erase(it);
        return;
    }
    put(textures_, name, ShaderTexture(std::move(texture)));
}

std::shared_ptr<Texture> Material::get_texture(std::string_view name) const {
    const auto it = textures_.find(name);
    if (it == textures_.end()) return nullptr;
    // The map holds either kind of texture, and get_if gives null for the other one, so a render
    // texture under this name reads as no image.
    const auto* image = std::get_if<std::shared_ptr<Texture>>(&it->second);
    return image ? *image : nullptr;
}

std::shared_ptr<RenderTexture> Material::get_render_texture(std::string_view name) const {
    const auto it = textures_.find(name);
    if (it == textures_.end()) return nullptr;
    const auto* target = std::get_if<std::shared_ptr<RenderTexture>>(&it->second);
    return target ? *target : nullptr;
}

// The four maps are independent, so one name may be both a colour and a float. Keywords aren't
// counted as properties.
bool Material::has_property(std::string_view name) const {
    return colors_.contains(name) || floats_.contains(name) || vectors_.contains(name) || textures_.contains(name);
}

void Material::enable_keyword(std::string_view keyword) {
    // Enabling a keyword twice has no further effect, so a single disable turns it off.
    if (!keywords_.contains(keyword)) keywords_.emplace(keyword);
}

void Material::disable_keyword(std::string_view keyword) {
    if (auto it = keywords_.find(keyword); it != keywords_.end()) keywords_.erase(it);
}

bool Material::is_keyword_enabled(std::string_view keyword) const { return keywords_.contains(keyword); }

std::shared_ptr<Material> Material::clone() const {
    // The copy has its own property maps and keywords, so changing them leaves the original alone.
    // Cloning a clone adds the suffix again, giving "Wood (Instance) (Instance)".
    auto copy = std::make_shared<Material>(*this);
    copy->set_name(name() + " (Instance)");
    return copy;
}

std::shared_ptr<Material> Material::from_json(const Json& data, AssetLibrary& library) {
    if (!data.is_object()) throw FieldError("expected an object {\"shader\": ...}, got " + data.dump());
    // Unknown keys are an error, so a slip such as "color" for "colors" is reported and not
    // silently ignored.
    for (const auto& [key, value] : data.items())
        if (key != "shader" && key != "colors" && key != "floats" && key != "vectors" && key != "textures" &&
            key != "keywords")
            throw FieldError("unknown key \"" + key + "\" (expected shader, colors, floats, vectors, textures, keywords)");
    // The shader is the only required key; the other sections may be left out. Its name is only
    // checked to be a string here.
    if (!data.contains("shader")) throw FieldError("missing \"shader\"");
    auto m = std::make_shared<Material>();
    if (!data["shader"].is_string()) throw FieldError("shader: expected a shader name, got " + data["shader"].dump());
    m->shader_ = data["shader"].get<std::string>();
    // Lambdas below capture the items by reference: structured bindings cannot be captured
    // by every compiler we build with.
    for (const auto& item : section(data, "colors").items())
        in_property("colors", item.key(), [&, &name = item.key(), &value = item.value()] {
            Color c;
            FieldTraits<Color>::from_json(c, value, nullptr);
            m->set_color(name, c);
        });
    for (const auto& item : section(data, "floats").items())
        in_property("floats", item.key(), [&, &name = item.key(), &value = item.value()] { m->set_float(name, detail::json_float(value)); });
    for (const auto& item : section(data, "vectors").items())
        in_property("vectors", item.key(), [&, &name = item.key(), &value = item.value()] {
            // Vectors may leave out trailing components: [x, y, z] reads as [x, y, z, 0].
            if (!value.is_array() || value.empty() || value.size() > 4)
                throw FieldError("expected [x, y(, z(, w))], got " + value.dump());
            // Starting from zeros is what fills the missing components: [1, 2] becomes (1, 2, 0,
            // 0), so w is 0 unless given.
            vec4 v(0.0f);
            for (std::size_t i = 0; i < value.size(); ++i) v[static_cast<int>(i)] = detail::json_float(value[i]);
            m->set_vector(name, v);
        });
    // read_texture has already chosen the kind and returns the combined type, so the result goes
    // straight into the map and not through the set_texture overloads, which each take one kind.
    for (const auto& item : section(data, "textures").items())
        in_property("textures", item.key(), [&, &name = item.key(), &value = item.value()] { m->textures_.insert_or_assign(name, read_texture(value, library)); });
    if (data.contains("keywords")) {
        const Json& k = data["keywords"];
        if (!k.is_array()) throw FieldError("keywords: expected an array of names, got " + k.dump());
        for (std::size_t i = 0; i < k.size(); ++i) {
            if (!k[i].is_string())
                throw FieldError("keywords: element " + std::to_string(i) + " is not a string: " + k[i].dump());
            // Repeated names in the array are harmless, since enable_keyword skips those already
            // on.
            m->enable_keyword(k[i].get<std::string>());
        }
    }
    // Every failure above throws, so a caller never receives a partly read material.
    return m;
}

}  // namespace engine
