#include "app/window/frame_renderer.h"

#include "app/window/gl_api.h"

#include <cstring>

#include "app/window/gl_renderer.h"
#include "platform/engine.h"
#include "platform/engine/render/render.h"

namespace app {

std::unique_ptr<FrameRenderer> FrameRenderer::create(std::string& error) {
    std::unique_ptr<FrameRenderer> r(new FrameRenderer);
    r->scene_ = GlRenderer::create(error);
    if (!r->scene_) return nullptr;
    GlRenderer* scene = r->scene_.get();
    r->ui_ = UiRenderer::create([scene](const std::shared_ptr<engine::Texture>& t) { return scene->texture_id(t); }, error);
    if (!r->ui_) return nullptr;
    return r;
}

FrameRenderer::~FrameRenderer() {
    if (fbo_) {
        glDeleteFramebuffers(1, &fbo_);
        glDeleteRenderbuffers(1, &color_);
        glDeleteRenderbuffers(1, &depth_);
    }
}

void FrameRenderer::ensure_target(int width, int height) {
    if (fbo_ && width == target_width_ && height == target_height_) return;
    if (!fbo_) {
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glGenRenderbuffers(1, &depth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    target_width_ = width;
    target_height_ = height;
}

void FrameRenderer::render(const engine::Engine& engine, const UiFrame& frame, double real_time, bool offscreen) {
    if (offscreen) ensure_target(frame.width, frame.height);
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen ? fbo_ : 0);
    scene_->render(engine, frame.width, frame.height, real_time);
    ui_->render(engine, frame);
}

Image8 FrameRenderer::read_pixels(int width, int height, bool offscreen) const {
    Image8 image;
    image.width = width;
    image.height = height;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    image.rgba.resize(row * static_cast<std::size_t>(height));
    readback_.resize(image.rgba.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen ? fbo_ : 0);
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
