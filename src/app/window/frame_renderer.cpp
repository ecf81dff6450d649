#include "app/window/frame_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/window/gl_program.h"
#include "app/window/gl_renderer.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"

namespace app {

namespace {

/// Mesa's processor rasterisers name themselves so.
bool software_driver() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name) return false;
    const std::string renderer(name);
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("Software") != std::string::npos;
}

/// Colour storage in the order a software driver keeps its window's pixels (blue first), which
/// its texture reads and writes handle without reordering. The unsized format lets the driver
/// take the order of the data; GL ES has no such order to ask for.
void allocate_color(int width, int height) {
#ifdef DINOHUNT_GLES
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
#else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
#endif
}

int scaled(int size, float scale) { return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale))); }

}  // namespace

std::unique_ptr<FrameRenderer> FrameRenderer::create(std::string& error) {
    std::unique_ptr<FrameRenderer> r(new FrameRenderer);
    r->scene_ = GlRenderer::create(error);
    if (!r->scene_) return nullptr;
    GlRenderer* scene = r->scene_.get();
    r->stretch_ = make_program(stretch_shader_sources(), "stretch", error);
    if (!r->stretch_) return nullptr;
    glGenVertexArrays(1, &r->stretch_vao_);
    r->ui_ = UiRenderer::create([scene](const std::shared_ptr<engine::Texture>& t) { return scene->texture_id(t); }, error);
    if (!r->ui_) return nullptr;
    if (software_driver()) r->scene_scale_ = kSoftwareSceneScale;
    return r;
}

FrameRenderer::~FrameRenderer() {
    release(frame_);
    release(scene_target_);
    if (stretch_vao_) glDeleteVertexArrays(1, &stretch_vao_);
}

void FrameRenderer::release(Target& target) {
    if (!target.fbo) return;
    glDeleteFramebuffers(1, &target.fbo);
    glDeleteTextures(1, &target.color);
    if (target.depth) glDeleteRenderbuffers(1, &target.depth);
    target = Target{};
}

void FrameRenderer::ensure(Target& target, int width, int height, bool depth) {
    if (target.fbo && width == target.width && height == target.height && depth == (target.depth != 0)) return;
    if (!target.fbo) {
        glGenFramebuffers(1, &target.fbo);
        glGenTextures(1, &target.color);
    }
    glBindTexture(GL_TEXTURE_2D, target.color);
    allocate_color(width, height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
    if (depth && !target.depth) glGenRenderbuffers(1, &target.depth);
    if (!depth && target.depth) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &target.depth);
        target.depth = 0;
    }
    if (depth) {
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    }
    target.width = width;
    target.height = height;
}

void FrameRenderer::render(const engine::Engine& engine, const UiFrame& frame, double real_time, bool offscreen) {
    const int width = scaled(frame.width, scene_scale_), height = scaled(frame.height, scene_scale_);
    const bool stretched = width != frame.width || height != frame.height;
    // A stretched scene has a depth buffer of its own, so the frame under the HUD needs none;
    // without one a software driver copies the stretch's pixels about twice as fast. The
    // window's framebuffer has none either (GlDisplay): a scene drawn at the full size goes
    // into the renderer's own frame, with depth, and is copied to the window.
    const bool own_frame = offscreen || !stretched;
    if (own_frame) ensure(frame_, frame.width, frame.height, !stretched);
    const unsigned out = own_frame ? frame_.fbo : 0;
    if (!stretched) {
        glBindFramebuffer(GL_FRAMEBUFFER, out);
        scene_->render(engine, frame.width, frame.height, real_time);
    } else {
        ensure(scene_target_, width, height, true);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_target_.fbo);
        scene_->render(engine, width, height, real_time);
        glBindFramebuffer(GL_FRAMEBUFFER, out);
        glViewport(0, 0, frame.width, frame.height);
        stretch_scene();
    }
    ui_->render(engine, frame);
    if (own_frame && !offscreen) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, frame.width, frame.height, 0, 0, frame.width, frame.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

void FrameRenderer::stretch_scene() const {
    // Every pixel is written: no depth, no blending, no culling for the one triangle.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    stretch_->use();
    stretch_->set("u_scene", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, scene_target_.color);
    glBindVertexArray(stretch_vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

Image8 FrameRenderer::read_pixels(int width, int height, bool offscreen) const {
    Image8 image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(height));
    readback_.resize(image.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen ? frame_.fbo : 0);
    if (!offscreen) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, readback_.data());
    // GL rows run from the bottom, images from the top: one copy turns them round.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.rgba.data() + static_cast<std::size_t>(y) * row,
                    readback_.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;  // screenshots are opaque
    return image;
}

std::size_t FrameRenderer::triangles_drawn() const { return scene_->triangles_drawn(); }

}  // namespace app
