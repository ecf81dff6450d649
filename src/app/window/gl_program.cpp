#include "app/window/gl_program.h"

#include "app/window/gl_api.h"

#include <glm/gtc/type_ptr.hpp>

namespace app {

namespace {

unsigned compile(GLenum kind, std::string_view defines, std::string_view source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const std::string_view profile = shader_profile();
    const std::string_view library = kind == GL_FRAGMENT_SHADER ? lighting_library() : std::string_view("");
    const char* texts[] = {profile.data(), defines.data(), library.data(), source.data()};
    const GLint lengths[] = {static_cast<GLint>(profile.size()), static_cast<GLint>(defines.size()),
                             static_cast<GLint>(library.size()), static_cast<GLint>(source.size())};
    glShaderSource(shader, 4, texts, lengths);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GlProgram::GlProgram(const ShaderSources& sources, std::string& error) : GlProgram(sources, "", error) {}

GlProgram::GlProgram(const ShaderSources& sources, std::string_view defines, std::string& error) {
    const unsigned vs = compile(GL_VERTEX_SHADER, defines, sources.vertex, error);
    const unsigned fs = vs ? compile(GL_FRAGMENT_SHADER, defines, sources.fragment, error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    if (!sources.captured.empty())
        glTransformFeedbackVaryings(id_, static_cast<GLsizei>(sources.captured.size()), sources.captured.data(),
                                    GL_INTERLEAVED_ATTRIBS);
    glLinkProgram(id_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(id_);
        id_ = 0;
    }
}

GlProgram::~GlProgram() {
    if (id_) glDeleteProgram(id_);
}

void GlProgram::use() const { glUseProgram(id_); }
int GlProgram::location(const char* name) const {
    // Looked up once per name: the driver's lookup by string is slow enough to show when
    // hundreds of draws set their uniforms each frame.
    if (auto it = locations_.find(std::string_view(name)); it != locations_.end()) return it->second;
    const int found = glGetUniformLocation(id_, name);
    locations_.emplace(name, found);
    return found;
}
void GlProgram::set(const char* name, int value) const { glUniform1i(location(name), value); }
void GlProgram::set(const char* name, float value) const { glUniform1f(location(name), value); }
void GlProgram::set(const char* name, const engine::vec2& v) const { glUniform2fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const engine::vec3& v) const { glUniform3fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const engine::vec4& v) const { glUniform4fv(location(name), 1, glm::value_ptr(v)); }
void GlProgram::set(const char* name, const glm::mat3& m) const {
    glUniformMatrix3fv(location(name), 1, GL_FALSE, glm::value_ptr(m));
}
void GlProgram::set(const char* name, const glm::mat4& m) const {
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(m));
}

void GlProgram::set(const char* name, const float* values, int count) const {
    if (count > 0) glUniform1fv(location(name), count, values);
}

void GlProgram::set(const char* name, const glm::mat4* values, int count) const {
    if (count > 0) glUniformMatrix4fv(location(name), count, GL_FALSE, glm::value_ptr(values[0]));
}

void GlProgram::set(const char* name, const engine::vec4* values, int count) const {
    if (count > 0) glUniform4fv(location(name), count, glm::value_ptr(values[0]));
}

}  // namespace app
