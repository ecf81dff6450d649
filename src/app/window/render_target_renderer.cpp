/*
 * Gives each engine render texture a GL texture, framebuffer and depth buffer on first use, and
 * carries out the frame's render requests into them. render() walks the requests in order, offers
 * each position to the probe face renderer, and draws singly what that does not take; cameras with
 * a flat target of their own follow. Scene views and full-view passes share one GL context, so
 * passes end by restoring the scene's state, and render() gives back the caller's framebuffer and
 * viewport. Targets are keyed by address and watched through a weak owner, so collect() can free
 * those whose texture is gone.
 */
#include "app/window/render_target_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>

#include "app/window/probe_face_renderer.h"
#include "app/window/probe_kernel.h"
#include "app/window/probe_passes.h"

namespace app {

namespace {

// The sized internal format of a colour texture and the component type that goes with it; GL ES
// checks the pair even when no pixels are uploaded.
struct GlFormat {
    GLint internal;
    GLenum type;
};

// Depth shares the 8-bit colour format with ARGB32, because every target here has a colour
// texture.
GlFormat gl_format(engine::RenderTextureFormat format) {
    switch (format) {
        case engine::RenderTextureFormat::ARGBHalf: return {GL_RGBA16F, GL_HALF_FLOAT};
        case engine::RenderTextureFormat::ARGBFloat: return {GL_RGBA32F, GL_FLOAT};
        case engine::RenderTextureFormat::ARGB32:
        case engine::RenderTextureFormat::Depth: break;
    }
    return {GL_RGBA8, GL_UNSIGNED_BYTE};
}

// There are no mipmaps, and GL's default minifying filter needs them: without the linear filter
// set here the texture would be incomplete and could not be sampled.
void set_filtering(GLenum kind) {
    glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(kind, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(kind, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (kind == GL_TEXTURE_CUBE_MAP) glTexParameteri(kind, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// Storage is left undefined, so the caller has to clear or fill it. Cube faces are square and take
// `width` for both sides, ignoring `height`. The new texture stays bound to `kind`.
unsigned make_color(GLenum kind, int width, int height, const GlFormat& f) {
    unsigned id = 0;
    glGenTextures(1, &id);
    glBindTexture(kind, id);
    if (kind == GL_TEXTURE_CUBE_MAP) {
        for (int face = 0; face < engine::kCubeFaceCount; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, f.internal, width, width, 0, GL_RGBA, f.type, nullptr);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, width, height, 0, GL_RGBA, f.type, nullptr);
    }
    set_filtering(kind);
    return id;
}

/// Clears what the bound framebuffer holds to transparent black (a target never drawn).
void clear_black() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Undoes what a probe pass turns off, except blending, which stays off. Depth writes must be back
// on before a depth clear, since glClear obeys the depth mask. Clockwise triangles are the front
// faces.
void restore_scene_state() {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
}

/// An overlay is drawn over the whole view with blending off: what the scene drew under it
/// never shows (the cube copies of a probe are such views).
bool hides_scene(const std::optional<engine::ScreenQuad>& overlay) { return overlay && overlay->material; }

/// Things under this many pixels across (at the target's width over a 90° view) are left out.
constexpr float kSmallestAngle = 1.5f;

// Asks for the names one by one, as core profiles have no single extension string. The match is on
// the whole name, so a longer name that merely begins alike does not count.
bool has_extension(std::string_view name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))); e && name == e)
            return true;
    return false;
}

}  // namespace

engine::GraphicsCapabilities driver_capabilities() {
    engine::GraphicsCapabilities device;
    // Contexts older than 3.0 do not know these queries and leave the values alone, so the zeros
    // lead to the lowest levels below.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
#ifdef DINOHUNT_GLES
    device.shader_level = major >= 3 ? 35 : 20;
    device.supports_half_float = has_extension("GL_EXT_color_buffer_half_float") || has_extension("GL_EXT_color_buffer_float");
#else
    // For example, 4.1 gives 50, 3.3 gives 40 and 3.2 gives 30.
    device.shader_level = major >= 4 ? 50 : (major == 3 && minor >= 3 ? 40 : 30);
    device.supports_half_float = major >= 3 || has_extension("GL_ARB_half_float_pixel");
#endif
    device.supports_render_textures = major >= 3;
    return device;
}

std::unique_ptr<RenderTargetRenderer> RenderTargetRenderer::create(std::string& error) {
    std::unique_ptr<RenderTargetRenderer> r(new RenderTargetRenderer);
    r->passes_ = ProbePasses::create(error);
    if (!r->passes_) return nullptr;
    // The face renderer keeps references to this object and to the passes, so the passes have to
    // be made first.
    r->faces_ = std::make_unique<ProbeFaceRenderer>(*r, *r->passes_);
    // Stands in wherever a cube is asked for and none is set; see global_cube(). make_color()
    // leaves it bound, which the uploads below rely on.
    r->black_cube_ = make_color(GL_TEXTURE_CUBE_MAP, 1, 1, gl_format(engine::RenderTextureFormat::ARGB32));
    const unsigned char black[4] = {0, 0, 0, 0};
    for (int face = 0; face < engine::kCubeFaceCount; ++face)
        glTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
#ifndef DINOHUNT_GLES
    // Lets filtering blend across the edges between cube faces, where seams would otherwise show.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);  // always on in GL ES 3
#endif
    return r;
}

RenderTargetRenderer::~RenderTargetRenderer() {
    // Goes first, while the passes and targets it refers to still exist.
    faces_.reset();
    for (auto& [key, t] : targets_) release(t);
    if (black_cube_) glDeleteTextures(1, &black_cube_);
}

// The depth buffer is deleted once, as the twin framebuffer borrows it. The handles are not
// zeroed, so the caller must overwrite or drop the entry afterwards.
void RenderTargetRenderer::release(Target& t) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
    if (t.twin) {
        glDeleteFramebuffers(1, &t.twin_fbo);
        glDeleteTextures(1, &t.twin);
    }
}

// Leaves its own framebuffer bound and the viewport possibly changed; target_of() puts both back.
void RenderTargetRenderer::make(Target& t, const engine::RenderTexture& texture) {
    t.width = texture.width();
    t.height = texture.height();
    t.cube = texture.is_cube();
    const GLenum kind = t.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    t.color = make_color(kind, t.width, t.height, gl_format(texture.format()));
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    // Every target gets a depth buffer, so scenes drawn into it are depth tested even when
    // the engine asked for none (a pass over it never reads it).
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    // Anything but 16 bits, 0 included, gets 24.
    glRenderbufferStorage(GL_RENDERBUFFER, texture.depth_bits() == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                          t.width, t.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    // A cube has one framebuffer, so its faces are attached and cleared in turn.
    if (t.cube) {
        for (int face = 0; face < engine::kCubeFaceCount; ++face) {
            bind_face(t, face);
            clear_black();
        }
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        clear_black();
    }
}

// Finds or makes the GL side of a texture. Callers hold the reference while asking for another
// target, as draw_blit() does with its source, so the map must keep references valid when entries
// are added.
RenderTargetRenderer::Target& RenderTargetRenderer::target_of(const std::shared_ptr<engine::RenderTexture>& texture) {
    Target& t = targets_[texture.get()];
    if (t.color && t.owner.expired()) {  // an address reused by a new target
        release(t);
        t = Target{};
    }
    if (!t.color) {
        // Made in the middle of someone's drawing: their framebuffer and viewport come back.
        GLint bound = 0, viewport[4] = {};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_VIEWPORT, viewport);
        make(t, *texture);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    // The owner is weak: the entry does not keep the engine's texture alive.
    t.owner = texture;
    return t;
}

unsigned RenderTargetRenderer::texture(const std::shared_ptr<engine::RenderTexture>& target) {
    return target ? target_of(target).color : 0;
}

// Falls back to the black cube when the name is unset or holds a flat texture, so a cube sampler
// is not handed a texture of the wrong kind.
unsigned RenderTargetRenderer::global_cube(const engine::Graphics& graphics, std::string_view name) {
    const std::shared_ptr<engine::RenderTexture> cube = graphics.global_render_texture(name);
    return cube && cube->is_cube() ? texture(cube) : black_cube_;
}

void RenderTargetRenderer::bind_flat(Target& t) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, t.width, t.height);
}

// All faces of a cube share one depth buffer, so depth left by the previous face must be cleared
// before a scene is drawn.
void RenderTargetRenderer::bind_face(Target& t, int face) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, t.color, 0);
    glViewport(0, 0, t.width, t.width);
}

void RenderTargetRenderer::render(const engine::Graphics& graphics, const DrawScene& draw_scene) {
    const auto& requests = graphics.render_requests();
    bool any_camera = false;
    for (const engine::Camera* camera : graphics.cameras()) any_camera |= camera->target_texture != nullptr;
    // Nothing to draw into a target: leave before touching or querying GL state.
    if (requests.empty() && !any_camera) return;
    GLint bound = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const DrawView draw_view = [this, &draw_scene](const engine::ViewSnapshot& view, int width) {
        draw_target_view(view, width, draw_scene);
    };
    for (std::size_t i = 0; i < requests.size();) {
        // A chain may span several requests, and the returned count skips them all; 0 means this
        // request is drawn by itself. Order is kept because later requests may read what earlier
        // ones drew.
        if (const std::size_t drawn = faces_->draw(requests, i, draw_view)) {
            i += drawn;
            continue;
        }
        draw_request(requests[i++], draw_scene);
    }
    // Cameras with their own target come after the requests and so can see this frame's results.
    // They go through draw_camera() as requests without an overlay.
    for (const engine::Camera* camera : graphics.cameras()) {
        if (!camera->target_texture || camera->target_texture->is_cube()) continue;
        engine::RenderRequest r;
        r.target = camera->target_texture;
        r.view = engine::view_snapshot(*camera);
        draw_camera(r, draw_scene);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    restore_scene_state();
}

void RenderTargetRenderer::draw_request(const engine::RenderRequest& request, const DrawScene& draw_scene) {
    switch (request.kind) {
        case engine::RenderRequestKind::Camera: draw_camera(request, draw_scene); break;
        case engine::RenderRequestKind::CubeFaces: draw_cube_faces(request, draw_scene); break;
        case engine::RenderRequestKind::Blit: draw_blit(request); break;
    }
}

void RenderTargetRenderer::draw_camera(const engine::RenderRequest& request, const DrawScene& draw_scene) {
    Target& t = target_of(request.target);
    bind_flat(t);
    // With an overlay that has a material the scene is skipped entirely, and just the overlay's
    // pass is drawn.
    if (!hides_scene(request.overlay)) draw_target_view(request.view, t.width, draw_scene);
    if (request.overlay) draw_overlay(*request.overlay, false);
}

void RenderTargetRenderer::draw_target_view(const engine::ViewSnapshot& camera, int width, const DrawScene& draw_scene) {
    restore_scene_state();
    glClear(GL_DEPTH_BUFFER_BIT);  // a camera that clears nothing still starts a new depth
    engine::ViewSnapshot view = camera;
    // The limit shrinks as the target widens: 1.5 / 128 is about 0.0117, and at 256 across it is
    // half that. It is set on a copy, leaving the caller's view as it was.
    view.prepare_culling(kSmallestAngle / static_cast<float>(width));
    draw_scene(view);
}

// A cube face stores its image upside down to how a camera draws it: the face views are
// mirrored top to bottom, which also turns their triangles' winding.
void RenderTargetRenderer::draw_cube_faces(const engine::RenderRequest& request, const DrawScene& draw_scene) {
    Target& t = target_of(request.target);
    for (int face = 0; face < engine::kCubeFaceCount; ++face) {
        // Bit n of the mask selects face n: a mask of 5 draws faces 0 and 2.
        if (!(request.face_mask & (1 << face))) continue;
        bind_face(t, face);
        if (hides_scene(request.overlay)) {
            draw_overlay(*request.overlay, true);
            continue;
        }
        engine::ViewSnapshot view = engine::cube_face_view(request.view, request.view.position, static_cast<engine::CubeFace>(face));
        // Scaling on the left of the projection negates y in clip space, after everything else, so
        // the view itself need not change.
        view.projection = glm::scale(glm::mat4(1.0f), {1.0f, -1.0f, 1.0f}) * view.projection;
        view.prepare_culling(kSmallestAngle / static_cast<float>(t.width));
        restore_scene_state();
        // Has to follow restore_scene_state(), which sets the clockwise winding again.
        glFrontFace(GL_CCW);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_scene(view);
    }
    restore_scene_state();
}

// The result holds the texture id of this moment. A later blit of the target onto itself swaps
// ids, so a Source should not be kept past it.
RenderTargetRenderer::Source RenderTargetRenderer::readable(const std::shared_ptr<engine::RenderTexture>& source) {
    if (!source) return {};
    const Target& t = target_of(source);
    return {t.color, t.width, t.height};
}

void RenderTargetRenderer::make_twin(Target& t, const engine::RenderTexture& texture) {
    t.twin = make_color(GL_TEXTURE_2D, t.width, t.height, gl_format(texture.format()));
    glGenFramebuffers(1, &t.twin_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.twin_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.twin, 0);
    // Sharing the depth buffer works because the twin has the target's size and the two are never
    // drawn into at once.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
}

// A pass over a target itself draws into its twin, reading the target, and the two then
// trade places: no copy, and the target holds the result under its own name.
void RenderTargetRenderer::draw_blit(const engine::RenderRequest& request) {
    Target& t = target_of(request.target);
    // Distinct textures need no twin: the source is looked up, then the target is bound and drawn.
    if (request.source != request.target) {
        const Source source = readable(request.source);
        bind_flat(t);
        draw_pass(*request.material, request.pass, source, 0.0f, false);
        return;
    }
    if (!t.twin) make_twin(t, *request.target);
    glBindFramebuffer(GL_FRAMEBUFFER, t.twin_fbo);
    glViewport(0, 0, t.width, t.height);
    // Reading a texture while drawing into it is undefined in GL, hence the second image.
    draw_pass(*request.material, request.pass, {t.color, t.width, t.height}, 0.0f, false);
    // Colour and framebuffer must swap together to stay a pair. The target's texture id changes
    // here, so users should ask texture() again rather than store it; a second such blit brings
    // the first id back.
    std::swap(t.color, t.twin);
    std::swap(t.fbo, t.twin_fbo);
}

// Draws into the framebuffer and viewport the caller has bound. A cube face needs the image turned
// upside down, which `into_cube_face` passes on as flip_v.
void RenderTargetRenderer::draw_overlay(const engine::ScreenQuad& quad, bool into_cube_face) {
    if (!quad.material) return;
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    const Source source = readable(quad.material->get_render_texture(engine::Material::kMainTexture));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    draw_pass(*quad.material, quad.pass, source, quad.inset, into_cube_face);
}

// Yields just the modes that a material can name; FaceSteps and EncodedCopy do not come from here.
ProbePassMode RenderTargetRenderer::mode_of(const engine::Material& material) {
    const std::string& shader = material.shader();
    if (shader == "cubemap_encode") return ProbePassMode::Encode;
    if (shader == "cubemap_blur") return ProbePassMode::Blur;
    if (shader == "cubemap_shadow") return ProbePassMode::Shadow;
    return ProbePassMode::Copy;  // a plain copy for any other material
}

void RenderTargetRenderer::draw_pass(const engine::Material& material, int pass, const Source& source, float inset,
                                     bool flip_v) {
    const ProbePassMode mode = mode_of(material);
    if (mode == ProbePassMode::Blur) {
        // "blurSize" is the tap spacing in the source's texture units.
        const float spacing = material.get_float("blurSize", 0.0f) * static_cast<float>(pass == 0 ? source.width : source.height);
        kernel_ = blur_step_kernel(spacing);
    }
    // The same number goes to both `pass` and `encode_pass`, since the material's pass means a
    // direction or a colour space depending on the mode. The size is at least 1 by 1, which covers
    // an empty source. `kernel_` is a member, so the pointer outlasts the call; modes other than
    // Blur just pass along the last kernel.
    passes_->draw(source.texture, {.mode = mode,
                                   .pass = pass,
                                   .encode_pass = pass,
                                   .inset = inset,
                                   .flip_v = flip_v,
                                   .source_texels = {std::max(source.width, 1), std::max(source.height, 1)},
                                   .kernel = &kernel_});
    restore_scene_state();
}

// The texture is not entered among the targets, so neither collect() nor the destructor frees it:
// the caller owns it. Its contents start undefined.
unsigned RenderTargetRenderer::make_texture(int width, int height, engine::RenderTextureFormat format) {
    return make_color(GL_TEXTURE_2D, width, height, gl_format(format));
}

// Frees targets whose engine texture no longer exists. Needs the GL context current, and should
// not run while a Target reference is held, as erasing an entry ends it.
void RenderTargetRenderer::collect() {
    for (auto it = targets_.begin(); it != targets_.end();) {
        if (!it->second.owner.expired()) {
            ++it;
            continue;
        }
        release(it->second);
        it = targets_.erase(it);
    }
}

}  // namespace app
