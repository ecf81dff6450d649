#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "app/window/shader_sources.h"
#include "platform/engine/core/core.h"

namespace app {

/// The parts of the shared lighting a view needs. A software driver runs every branch of a
/// fragment shader for every pixel, taken or not, so a lit program is compiled once for each
/// set of parts it is used with, leaving out the others.
struct LightingFeatures {
    /// The loop over u_point_count point lights.
    bool point_lights = true;
    /// The lookup in the sun's shadow map.
    bool shadows = true;
    /// The fog's formula: 0 none, 1 linear, 2 exponential, 3 exponential squared, or -1 for the
    /// one u_fog_mode names.
    int fog_mode = -1;

    bool operator==(const LightingFeatures&) const = default;
};

/// A linked GLSL program with uniform setters by name. Needs a current GL context for
/// its whole life.
class GlProgram {
public:
    /// Compiles both stages under this build's profile line, then `defines` (`#define` lines,
    /// a variant of the sources) in both, and links, with every lighting part in; on failure
    /// `error` holds the driver's log and the program is invalid.
    GlProgram(const ShaderSources& sources, std::string_view defines, std::string& error);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    [[nodiscard]] bool valid() const { return current_ != nullptr; }
    /// Makes the program built with `features` the one use() binds and the setters reach,
    /// building it on first use. Uniforms are the program's own: set them after selecting.
    /// When that build fails the one with every part stays selected.
    void select(const LightingFeatures& features);
    void use() const;
    void set(const char* name, int value) const;
    void set(const char* name, float value) const;
    void set(const char* name, const engine::vec2& value) const;
    void set(const char* name, const engine::vec3& value) const;
    void set(const char* name, const engine::vec4& value) const;
    void set(const char* name, const glm::mat3& value) const;
    void set(const char* name, const glm::mat4& value) const;
    /// A uniform array of `count` floats.
    void set(const char* name, const float* values, int count) const;
    /// A uniform array of `count` matrices.
    void set(const char* name, const glm::mat4* values, int count) const;
    /// A uniform array of `count` four-vectors.
    void set(const char* name, const engine::vec4* values, int count) const;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    /// One linked build and the uniform locations found in it.
    struct Linked {
        LightingFeatures features;
        unsigned id = 0;
        mutable std::unordered_map<std::string, int, NameHash, std::equal_to<>> locations;
    };
    [[nodiscard]] int location(const char* name) const;
    [[nodiscard]] std::unique_ptr<Linked> link(const LightingFeatures& features, std::string& error) const;

    std::string vertex_, fragment_, defines_;
    // Outputs captured into a buffer, from the sources' static list.
    std::span<const char* const> captured_;
    std::vector<std::unique_ptr<Linked>> builds_;
    const Linked* current_ = nullptr;
};

/// The program built from `sources` with `defines` (as the constructor takes them), or null
/// with `error` reading "WINDOW: <what> shader: " and the driver's log.
[[nodiscard]] std::unique_ptr<GlProgram> make_program(const ShaderSources& sources, std::string_view what,
                                                      std::string& error, std::string_view defines = {});

}  // namespace app
