/*
 * Draws the sky as a single triangle without vertex buffers, coloured from a material's
 * properties, with a default for each one missing, and from the frame's time, fog and detail
 * texture. Creation must succeed first, as drawing relies on its program and vertex array. Depth
 * and blend state are left as the caller set them.
 */
#include "app/window/sky_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cmath>

#include "app/window/gl_program.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

engine::vec3 rgb(const engine::Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

std::unique_ptr<SkyRenderer> SkyRenderer::create(std::string& error) {
    std::unique_ptr<SkyRenderer> sky(new SkyRenderer);
    sky->program_ = make_program(sky_shader_sources(), "sky", error);
    if (!sky->program_) return nullptr;
    // Holds no attributes, but a core profile refuses to draw with no vertex array bound.
    glGenVertexArrays(1, &sky->vao_);
    return sky;
}

SkyRenderer::~SkyRenderer() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

void SkyRenderer::draw(const engine::Material& sky, const glm::mat4& view_projection, const SkyFrame& frame) const {
    program_->use();
    program_->set("u_inverse_view_projection", glm::inverse(view_projection));
    program_->set("u_sky", rgb(sky.get_color("_SkyTint", {0.45f, 0.62f, 0.85f, 1.0f})));
    program_->set("u_ground", rgb(sky.get_color("_GroundColor", {0.37f, 0.35f, 0.30f, 1.0f})));
    engine::vec3 sun(sky.get_vector("_SunDirection", {0.3f, 0.6f, 0.4f, 0.0f}));
    // A zero vector has no direction, so the default stands in; the length is otherwise passed on
    // as it is.
    if (glm::length(sun) < 1e-5f) sun = {0.3f, 0.6f, 0.4f};
    program_->set("u_to_sun", sun);
    // Worked out here once rather than for every pixel.
    const float sun_size = std::max(sky.get_float("_SunSize", 0.04f), 0.005f);
    // Cosines fall as angles grow, so the outer edge comes first: size 0.04 gives about 0.99920
    // and 0.99942. The 0.005 floor keeps the two apart.
    program_->set("u_sun_edges", engine::vec2(std::cos(sun_size), std::cos(sun_size * 0.85f)));
    program_->set("u_cloud_cover", std::clamp(sky.get_float("_CloudCover", 0.45f), 0.0f, 1.0f));
    program_->set("u_time", frame.time);
    // The sampler's texture unit, matching GL_TEXTURE1 below.
    program_->set("u_detail", 1);
    program_->set("u_fog_mode", frame.fog_mode);
    program_->set("u_fog_color", frame.fog_color);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, frame.detail_texture);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace app
