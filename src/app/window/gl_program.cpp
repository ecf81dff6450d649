/*
 * Compiles GLSL sources into one program per set of lighting parts and sets uniforms by name on
 * the chosen one. The constructor links the full build first, and select() adds narrower builds on
 * demand, falling back on the full one when a link fails. Builds are kept until destruction, each
 * with its own cache of uniform locations. The setters look names up in the selected build but GL
 * writes to the bound one, so callers go select(), use(), then set().
 */
#include "app/window/gl_program.h"

#include "app/window/gl_api.h"

#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

namespace app {

namespace {

/// The lighting library's switches for `features`; empty for every part.
std::string defines_of(const LightingFeatures& features) {
    // With point lights off, shadows on and fog mode 2 this gives the point light switch and
    // "#define LIGHTING_FOG_MODE 2". Mode 0 is written out too; only a negative mode leaves the
    // choice to the uniform.
    std::string out;
    if (!features.point_lights) out += "#define LIGHTING_NO_POINT_LIGHTS\n";
    if (!features.shadows) out += "#define LIGHTING_NO_SHADOWS\n";
    if (features.fog_mode >= 0) out += "#define LIGHTING_FOG_MODE " + std::to_string(features.fog_mode) + "\n";
    return out;
}

/// `defines` go into both stages, the lighting `switches` into the fragment stage, which
/// alone has the lighting library.
unsigned compile(GLenum kind, std::string_view source, std::string_view defines, const std::string& lighting,
                 std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const std::string_view profile = shader_profile();
    const bool fragment = kind == GL_FRAGMENT_SHADER;
    const std::string switches = std::string(defines) + (fragment ? lighting : std::string());
    const std::string_view library = fragment ? lighting_library() : std::string_view("");
    // The order matters: GLSL wants the version line ahead of everything else, and the switches
    // must be defined before the library and source that test them.
    const char* texts[] = {profile.data(), switches.data(), library.data(), source.data()};
    // Lengths are passed because a string_view need not end in a null character.
    const GLint lengths[] = {static_cast<GLint>(profile.size()), static_cast<GLint>(switches.size()),
                             static_cast<GLint>(library.size()), static_cast<GLint>(source.size())};
    glShaderSource(shader, 4, texts, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(fragment ? "fragment" : "vertex") + " shader: " + log;
        glDeleteShader(shader);
        // GL never names a shader 0, so link() can take it as failure.
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::GlProgram(const ShaderSources& sources, std::string_view defines, std::string& error)
    : vertex_(sources.vertex), fragment_(sources.fragment), defines_(defines), captured_(sources.captured) {
    // Default features yield no switches, so this is the full build, and it stays at the front of
    // builds_ where select() expects it. If it fails, current_ stays null and valid() is false.
    if (auto everything = link(LightingFeatures{}, error)) {
        current_ = everything.get();
        builds_.push_back(std::move(everything));
    }
}

GlProgram::~GlProgram() {
    for (const auto& build : builds_)
        if (build->id) glDeleteProgram(build->id);
}

std::unique_ptr<GlProgram::Linked> GlProgram::link(const LightingFeatures& features, std::string& error) const {
    const std::string lighting = defines_of(features);
    const unsigned vs = compile(GL_VERTEX_SHADER, vertex_, defines_, lighting, error);
    // The fragment stage is skipped after a vertex failure, so the error keeps the vertex log.
    const unsigned fs = vs ? compile(GL_FRAGMENT_SHADER, fragment_, defines_, lighting, error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return nullptr;
    }
    auto linked = std::make_unique<Linked>();
    linked->features = features;
    linked->id = glCreateProgram();
    glAttachShader(linked->id, vs);
    glAttachShader(linked->id, fs);
    // GL takes up the captured outputs at link time, so they must be named before glLinkProgram.
    if (!captured_.empty())
        glTransformFeedbackVaryings(linked->id, static_cast<GLsizei>(captured_.size()), captured_.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(linked->id);
    // Attached shaders are only marked for deletion here; GL frees them along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(linked->id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(linked->id, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(linked->id);
        return nullptr;
    }
    return linked;
}

void GlProgram::select(const LightingFeatures& features) {
    // After a failed build current_ is the full one, whose features differ from those asked for,
    // so the same request passes this test and finds the remembered failure below.
    if (!current_ || current_->features == features) return;
    const auto found = std::find_if(builds_.begin(), builds_.end(),
                                    [&](const auto& build) { return build->features == features; });
    if (found != builds_.end()) {
        current_ = (*found)->id ? found->get() : builds_.front().get();
        return;
    }
    // The log stays local: a failed variant is not reported to the caller.
    std::string error;
    auto built = link(features, error);
    if (!built) {
        // It should not fail, being the full build with parts left out; if it does, the full
        // build draws instead and the failure is remembered, not tried again every frame.
        built = std::make_unique<Linked>();
        built->features = features;
    }
    // current_ points at the heap object, not at the vector's slot, so it survives the move and
    // any later growth of builds_.
    current_ = built->id ? built.get() : builds_.front().get();
    builds_.push_back(std::move(built));
}

std::unique_ptr<GlProgram> make_program(const ShaderSources& sources, std::string_view what, std::string& error,
                                        std::string_view defines) {
    auto program = std::make_unique<GlProgram>(sources, defines, error);
    if (program->valid()) return program;
    // The stage's own prefix is kept inside, as in "WINDOW: stretch shader: fragment shader: ..."
    // when "stretch" fails to compile its fragment stage.
    error = "WINDOW: " + std::string(what) + " shader: " + error;
    return nullptr;
}

void GlProgram::use() const { glUseProgram(current_ ? current_->id : 0); }

int GlProgram::location(const char* name) const {
    // Looked up once per name: the driver's lookup by string is slow enough to show when
    // hundreds of draws set their uniforms each frame.
    if (!current_) return -1;
    auto& locations = current_->locations;
    if (auto it = locations.find(std::string_view(name)); it != locations.end()) return it->second;
    const int found = glGetUniformLocation(current_->id, name);
    // A name the build does not use is cached as -1 like any other, and GL silently ignores a
    // uniform set at -1. This is common in builds with lighting parts left out.
    locations.emplace(name, found);
    return found;
}
void GlProgram::set(const char* name, int value) const { glUniform1i(location(name), value); }
void GlProgram::set(const char* name, float value) const { glUniform1f(location(name), value); }
void GlProgram::set(const char* name, const engine::vec2& v) const { glUniform2fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const engine::vec3& v) const { glUniform3fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const engine::vec4& v) const { glUniform4fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const glm::mat3& m) const {
    // No transpose is asked for, since glm stores matrices by column as GL reads them.
    glUniformMatrix3fv(location(name), 1, GL_FALSE, glm::value_ptr(m));
}
void GlProgram::set(const char* name, const glm::mat4& m) const {
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(m));
}

void GlProgram::set(const char* name, const float* values, int count) const {
    // A count of zero or less leaves the uniform's earlier values in place.
    if (count > 0) glUniform1fv(location(name), count, values);
}

void GlProgram::set(const char* name, const glm::mat4* values, int count) const {
    // The check also guards values[0], which must not be read from an empty array.
    if (count > 0) glUniformMatrix4fv(location(name), count, GL_FALSE, glm::value_ptr(values[0]));
}

void GlProgram::set(const char* name, const engine::vec4* values, int count) const {
    if (count > 0) glUniform4fv(location(name), count, glm::value_ptr(values[0]));
}

}  // namespace app
