#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>

#include "app/window/shader_sources.h"
#include "platform/engine/core/core.h"

namespace app {

/// A linked GLSL program with uniform setters by name. Needs a current GL context for
/// its whole life.
class GlProgram {
public:
    /// Compiles both stages under this build's profile line and links; on failure `error`
    /// holds the driver's log and the program is invalid.
    GlProgram(const ShaderSources& sources, std::string& error);
    /// As above with `defines` (`#define` lines) right after the profile line in both stages:
    /// a variant of the sources.
    GlProgram(const ShaderSources& sources, std::string_view defines, std::string& error);
    ~GlProgram();
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;

    [[nodiscard]] bool valid() const { return id_ != 0; }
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
    [[nodiscard]] int location(const char* name) const;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    unsigned id_ = 0;
    mutable std::unordered_map<std::string, int, NameHash, std::equal_to<>> locations_;
};

}  // namespace app
