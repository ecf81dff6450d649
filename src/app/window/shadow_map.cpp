#include "app/window/shadow_map.h"

#include "app/window/gl_api.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "app/window/gl_program.h"
#include "app/window/mesh_cache.h"

namespace app {

namespace {

/// How far behind the box the light's eye stands, so casters above it (tree crowns on a
/// hill) still cast into it.
constexpr float kDepthReach = 120.0f;

}  // namespace

std::unique_ptr<ShadowMap> ShadowMap::create(int size, std::string& error) {
    std::unique_ptr<ShadowMap> map(new ShadowMap);
    map->casters_ = make_program(shadow_shader_sources(), "shadow caster", error);
    if (!map->casters_) return nullptr;
    map->size_ = size;
    glGenTextures(1, &map->texture_);
    glBindTexture(GL_TEXTURE_2D, map->texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Linear filtering with comparison: each lookup blends four depth tests.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &map->fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, map->fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map->texture_, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        error = "WINDOW: the shadow map's framebuffer is incomplete";
        return nullptr;
    }
    return map;
}

ShadowMap::~ShadowMap() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
}

void ShadowMap::fit(const engine::vec3& sun_direction, const engine::vec3& eye, const engine::vec3& forward,
                    float radius) {
    const engine::vec3 dir = glm::normalize(sun_direction);
    const engine::vec3 up = std::abs(dir.y) > 0.99f ? engine::vec3(0.0f, 0.0f, 1.0f) : engine::vec3(0.0f, 1.0f, 0.0f);
    engine::vec3 flat_forward(forward.x, 0.0f, forward.z);
    if (glm::length(flat_forward) > 1e-4f) flat_forward = glm::normalize(flat_forward);
    const engine::vec3 focus = eye + flat_forward * (radius * 0.6f);
    // The light's view turns with the sun only; the focus moves in whole texels within it.
    const glm::mat4 turn = glm::lookAt(engine::vec3(0.0f), dir, up);
    engine::vec3 f = engine::vec3(turn * engine::vec4(focus, 1.0f));
    const float texel = 2.0f * radius / static_cast<float>(size_);
    f.x = std::floor(f.x / texel) * texel;
    f.y = std::floor(f.y / texel) * texel;
    centre_ = engine::vec3(glm::inverse(turn) * engine::vec4(f, 1.0f));
    radius_ = radius;
    view_ = glm::lookAt(centre_ - dir * kDepthReach, centre_, up);
    view_projection_ = glm::ortho(-radius, radius, -radius, radius, 0.0f, kDepthReach + radius) * view_;
}

glm::mat4 ShadowMap::texture_matrix() const {
    const glm::mat4 to_unit = glm::translate(glm::mat4(1.0f), engine::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), engine::vec3(0.5f));
    return to_unit * view_projection_;
}

bool ShadowMap::covers(const engine::vec3& centre, float radius) const {
    const engine::vec3 p = engine::vec3(view_ * engine::vec4(centre, 1.0f));
    return std::abs(p.x) <= radius_ + radius && std::abs(p.y) <= radius_ + radius && -p.z + radius >= 0.0f &&
           -p.z - radius <= kDepthReach + radius_;
}

void ShadowMap::begin() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Outer faces culled: the depth stored is that of the caster's far side, so its own lit
    // side does not shadow itself; a slope bias covers the thin parts. The light's view is
    // right-handed where the scene's cameras are left-handed, which turns the screen winding
    // of every face round: outer faces run anticlockwise here.
    glFrontFace(GL_CCW);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    casters_->use();
    casters_->set("u_view_projection", view_projection_);
}

void ShadowMap::draw_caster(const GpuMesh& gpu, const glm::mat4& model) const {
    casters_->set("u_model", model);
    glBindVertexArray(gpu.vao);
    glDrawElements(GL_TRIANGLES, gpu.index_count, GL_UNSIGNED_INT, nullptr);
}

void ShadowMap::end(unsigned previous, int width, int height) const {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glBindFramebuffer(GL_FRAMEBUFFER, previous);
    glViewport(0, 0, width, height);
}

}  // namespace app
