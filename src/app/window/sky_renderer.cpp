#include "app/window/sky_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "app/window/gl_program.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

constexpr const char* kVertex = R"(#version 330 core
out vec2 v_ndc;
void main() {
    // Wound clockwise on the screen, as the renderer's meshes are, so back-face culling keeps it.
    vec2 p = vec2((gl_VertexID == 2) ? 3.0 : -1.0, (gl_VertexID == 1) ? 3.0 : -1.0);
    v_ndc = p;
    gl_Position = vec4(p, 1.0, 1.0);  // on the far plane: behind everything drawn
}
)";

constexpr const char* kFragment = R"(#version 330 core
in vec2 v_ndc;
out vec4 frag;
uniform mat4 u_inverse_view_projection;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform vec3 u_sun_direction;
uniform float u_sun_size;
void main() {
    vec4 near = u_inverse_view_projection * vec4(v_ndc, -1.0, 1.0);
    vec4 far = u_inverse_view_projection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 horizon = mix(u_sky, vec3(1.0), 0.45);
    vec3 colour = dir.y >= 0.0 ? mix(horizon, u_sky, pow(dir.y, 0.6))
                               : mix(horizon * 0.8 + u_ground * 0.2, u_ground, min(1.0, -dir.y * 6.0));
    float d = dot(dir, normalize(u_sun_direction));
    float angle = acos(clamp(d, -1.0, 1.0));
    float disc = 1.0 - smoothstep(u_sun_size * 0.85, u_sun_size, angle);
    float glow = pow(max(d, 0.0), 48.0) * 0.35;
    colour += vec3(1.0, 0.95, 0.8) * (glow + disc * (dir.y > -0.02 ? 1.0 : 0.0));
    frag = vec4(min(colour, vec3(1.0)), 1.0);
}
)";

engine::vec3 rgb(const engine::Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

std::unique_ptr<SkyRenderer> SkyRenderer::create(std::string& error) {
    std::unique_ptr<SkyRenderer> sky(new SkyRenderer);
    sky->program_ = std::make_unique<GlProgram>(kVertex, kFragment, error);
    if (!sky->program_->valid()) {
        error = "WINDOW: sky shader: " + error;
        return nullptr;
    }
    glGenVertexArrays(1, &sky->vao_);
    return sky;
}

SkyRenderer::~SkyRenderer() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void SkyRenderer::draw(const engine::Material& sky, const glm::mat4& view_projection) const {
    program_->use();
    program_->set("u_inverse_view_projection", glm::inverse(view_projection));
    program_->set("u_sky", rgb(sky.get_color("_SkyTint", {0.45f, 0.62f, 0.85f, 1.0f})));
    program_->set("u_ground", rgb(sky.get_color("_GroundColor", {0.37f, 0.35f, 0.30f, 1.0f})));
    engine::vec3 sun(sky.get_vector("_SunDirection", {0.3f, 0.6f, 0.4f, 0.0f}));
    if (glm::length(sun) < 1e-5f) sun = {0.3f, 0.6f, 0.4f};
    program_->set("u_sun_direction", sun);
    program_->set("u_sun_size", std::max(sky.get_float("_SunSize", 0.04f), 0.005f));
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace app
