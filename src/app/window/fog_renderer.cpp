/*
 * Draws fog volumes with a shader that is given a copy of the scene's depth. The first draw to
 * find depth_ready_ unset copies the depth of the bound framebuffer, and later draws reuse the
 * result, so opaque meshes must be drawn before the first volume. The copy's texture and
 * framebuffer are kept and given new storage when the size or format changes. If the copy fails,
 * the fog is still drawn, with u_has_depth at 0.
 */
#include "app/window/fog_renderer.h"

#include "app/window/gl_api.h"

#include <glm/gtc/matrix_inverse.hpp>

#include "app/window/gl_program.h"
#include "app/window/mesh_cache.h"
#include "app/window/shader_sources.h"

namespace app {

namespace {

constexpr int kHighSteps = 24;
constexpr int kMediumSteps = 12;

engine::vec4 rgba(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }

/// The internal format a depth copy needs to match the bound framebuffer's depth; 0 when
/// it has none.
GLint bound_depth_format() {
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // The default framebuffer, number 0, calls its buffers GL_DEPTH and GL_STENCIL; a framebuffer
    // object has attachment points, and the wrong kind of name is a GL error.
    const GLenum attachment = bound == 0 ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    GLint type = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_NONE) return 0;
    GLint depth_bits = 0, stencil_bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth_bits);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, bound == 0 ? GL_STENCIL : GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil_bits);
    // A depth blit needs equal formats on both sides, so the copy's format is worked out from the
    // bit counts: 24 depth bits without stencil give GL_DEPTH_COMPONENT24.
    if (stencil_bits > 0) return GL_DEPTH24_STENCIL8;
    if (depth_bits == 16) return GL_DEPTH_COMPONENT16;
    if (depth_bits == 32) return GL_DEPTH_COMPONENT32F;
    return depth_bits > 0 ? GL_DEPTH_COMPONENT24 : 0;
}

}  // namespace

std::unique_ptr<FogRenderer> FogRenderer::create(TextureId texture_id, std::string& error) {
    std::unique_ptr<FogRenderer> r(new FogRenderer);
    r->program_ = make_program(fog_volume_sources(), "fog volume", error);
    if (!r->program_) return nullptr;
    r->texture_id_ = std::move(texture_id);
    return r;
}

FogRenderer::~FogRenderer() {
    // Names stay 0 until the first copy. The GL context must still be current here.
    if (depth_fbo_) glDeleteFramebuffers(1, &depth_fbo_);
    if (depth_texture_) glDeleteTextures(1, &depth_texture_);
}

bool FogRenderer::capture_depth() {
    // Read before the early return, because draw sends the viewport to the shader even when there
    // is no depth to copy.
    glGetIntegerv(GL_VIEWPORT, viewport_);
    const GLint format = bound_depth_format();
    if (format == 0) return false;
    const int width = viewport_[2], height = viewport_[3];
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Storage is made anew only on a change, so views of one size and format share it, while
    // alternating sizes reallocate at each switch.
    if (!depth_texture_ || width != depth_width_ || height != depth_height_ || format != depth_format_) {
        if (!depth_texture_) glGenTextures(1, &depth_texture_);
        if (!depth_fbo_) glGenFramebuffers(1, &depth_fbo_);
        glBindTexture(GL_TEXTURE_2D, depth_texture_);
        const bool stencil = format == GL_DEPTH24_STENCIL8;
        // No pixels are uploaded, yet GL still requires a layout and type that fit the internal
        // format.
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                     stencil ? GL_UNSIGNED_INT_24_8 : (format == GL_DEPTH_COMPONENT32F ? GL_FLOAT : GL_UNSIGNED_INT),
                     nullptr);
        // The texture has a single level, and the default minifying filter expects mipmaps;
        // nearest also avoids blending depths across an edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, depth_fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                               depth_texture_, 0);
        depth_width_ = width;
        depth_height_ = height;
        depth_format_ = format;
    }
    // Clears errors left by earlier calls, so the check after the blit reports on the copy alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depth_fbo_);
    // A view drawn into one region of its target has the scissor on, which would clip the copy.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const GLbitfield bits = format == GL_DEPTH24_STENCIL8 ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_DEPTH_BUFFER_BIT;
    // The viewport's region lands at the copy's origin: a view at (960, 0) of 960 x 1080 fills (0,
    // 0) to (960, 1080). Depth can only be blitted with GL_NEAREST.
    glBlitFramebuffer(viewport_[0], viewport_[1], viewport_[0] + width, viewport_[1] + height, 0, 0, width, height, bits,
                      GL_NEAREST);
    const bool ok = glGetError() == GL_NO_ERROR;  // a multisampled screen cannot be copied this way
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Sets both the read and the draw binding to the framebuffer that was bound for drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return ok;
}

void FogRenderer::draw(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material) {
    // One flag records the attempt and the other its success, so a failed copy is not tried again
    // for every volume.
    if (!depth_ready_) {
        depth_usable_ = capture_depth();
        depth_ready_ = true;
    }
    const GlProgram& p = *program_;
    p.use();
    p.set("u_model", model);
    p.set("u_normal_matrix", glm::mat3(glm::inverseTranspose(model)));
    p.set("u_model_inverse", glm::inverse(model));
    p.set("u_view", view_.view);
    p.set("u_view_projection", view_.projection * view_.view);
    p.set("u_eye", view_.position);
    p.set("u_near", view_.near_clip);
    p.set("u_far", view_.far_clip);
    p.set("u_viewport", engine::vec4(static_cast<float>(viewport_[0]), static_cast<float>(viewport_[1]),
                                     static_cast<float>(viewport_[2]), static_cast<float>(viewport_[3])));
    p.set("u_has_depth", depth_usable_ ? 1 : 0);
    p.set("u_scale_bias", material.get_vector("_FogScaleBias", {0.0f, 0.0f, 0.0f, 0.0008f}));
    p.set("u_density", material.get_float("_FogDensity", 0.001f));
    p.set("u_volume_color", rgba(material.get_color("_FogColor", {1.0f, 1.0f, 1.0f, 1.0f})));
    p.set("u_height_start", material.get_float("_FogHeightStart", 0.0f));
    p.set("u_height_width", material.get_float("_FogHeightWidth", 3.0f));
    p.set("u_height_based", material.is_keyword_enabled("DVF_HEIGHT_BASED") ? 1 : 0);
    // DVF_MEDIUM selects 12 steps; without that keyword the shader gets 24.
    p.set("u_steps", material.is_keyword_enabled("DVF_MEDIUM") ? kMediumSteps : kHighSteps);
    p.set("u_noise", 0);
    p.set("u_depth", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_id_(material.get_texture("_FogNoiseTex")));
    glActiveTexture(GL_TEXTURE1);
    // Binding 0 after a failed copy keeps an older view's depth from being sampled.
    glBindTexture(GL_TEXTURE_2D, depth_usable_ ? depth_texture_ : 0);
    glActiveTexture(GL_TEXTURE0);
    // The far side of the box: it is there whether the eye is outside the volume or in it.
    glDisable(GL_DEPTH_TEST);
    // The far faces often lie behind scene geometry, and a depth test would then discard fog
    // standing in front of it.
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // Dropping the front faces leaves one layer of a closed convex box, so a pixel is not fogged
    // twice by the same volume.
    glCullFace(GL_FRONT);
    glBindVertexArray(gpu.vao);
    glDrawElements(GL_TRIANGLES, gpu.index_count, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    // These are fixed values and not the caller's saved state: culling ends up off, depth testing
    // and writing on. Blending is left as the caller set it.
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

}  // namespace app
