#include "app/window/frame_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

int scaled(int size, float scale) { return std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * scale))); }

}  // namespace

std::unique_ptr<FrameRenderer> FrameRenderer::create(std::string& error) {
    std::unique_ptr<FrameRenderer> r(new FrameRenderer);
    r->scene_ = GlRenderer::create(error);
    if (!r->scene_) return nullptr;
    GlRenderer* scene = r->scene_.get();
    r->ui_ = UiRenderer::create([scene](const std::shared_ptr<engine::Texture>& t) { return scene->texture_id(t); }, error);
    if (!r->ui_) return nullptr;
    if (software_driver()) r->scene_scale_ = kSoftwareSceneScale;
    return r;
}

FrameRenderer::~FrameRenderer() {
    release(frame_);
    release(scene_target_);
}

void FrameRenderer::release(Target& target) {
    if (!target.fbo) return;
    glDeleteFramebuffers(1, &target.fbo);
    glDeleteRenderbuffers(1, &target.color);
    glDeleteRenderbuffers(1, &target.depth);
    target = Target{};
}

void FrameRenderer::ensure(Target& target, int width, int height) {
    if (target.fbo && width == target.width && height == target.height) return;
    if (!target.fbo) {
        glGenFramebuffers(1, &target.fbo);
        glGenRenderbuffers(1, &target.color);
        glGenRenderbuffers(1, &target.depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, target.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
    target.width = width;
    target.height = height;
}

void FrameRenderer::render(const engine::Engine& engine, const UiFrame& frame, double real_time, bool offscreen) {
    if (offscreen) ensure(frame_, frame.width, frame.height);
    const unsigned out = offscreen ? frame_.fbo : 0;
    const int width = scaled(frame.width, scene_scale_), height = scaled(frame.height, scene_scale_);
    if (width == frame.width && height == frame.height) {
        glBindFramebuffer(GL_FRAMEBUFFER, out);
        scene_->render(engine, frame.width, frame.height, real_time);
    } else {
        ensure(scene_target_, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, scene_target_.fbo);
        scene_->render(engine, width, height, real_time);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_target_.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out);
        glBlitFramebuffer(0, 0, width, height, 0, 0, frame.width, frame.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, out);
        glViewport(0, 0, frame.width, frame.height);
    }
    ui_->render(engine, frame);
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
