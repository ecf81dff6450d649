/*
 * Draws several faces of a cube map together where the render requests ask for them one by one.
 * match() reads one face's run of requests into a Chain; draw() gathers chains that can share
 * passes, and chain k then owns region k of every scratch atlas until the results are copied to
 * the cube faces. The order in draw() matters: plan_blur() decides how wide the blurred span is,
 * that width picks the scratch atlases, and draw_blur() runs the plan left in blur_plan_. Chains
 * point into the request list, so they hold only while that list is unchanged.
 */
#include "app/window/probe_face_renderer.h"

#include "app/window/gl_api.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "app/window/probe_passes.h"

namespace app {

namespace {

// Three by two regions give each of a cube's six faces one of its own.
constexpr int kAtlasColumns = 3;
constexpr int kAtlasRows = 2;
glm::ivec2 region_origin(std::size_t index, int region) {
    const int i = static_cast<int>(index);
    // Regions fill a row before the next: with regions 128 across, index 4 starts at (128, 128).
    return {(i % kAtlasColumns) * region, (i / kAtlasColumns) * region};
}

/// Where region `index` lies in its atlas, in texture units.
glm::vec4 region_rect(std::size_t index, int region) {
    const glm::ivec2 o = region_origin(index, region);
    const float width = static_cast<float>(kAtlasColumns * region), height = static_cast<float>(kAtlasRows * region);
    // Origin, then size: index 4 of 128-texel regions gives (1/3, 1/2, 1/3, 1/2) in the 384 by 256
    // atlas.
    return {static_cast<float>(o.x) / width, static_cast<float>(o.y) / height, static_cast<float>(region) / width,
            static_cast<float>(region) / height};
}

void set_region(std::size_t index, int region, bool scissor) {
    const glm::ivec2 o = region_origin(index, region);
    glViewport(o.x, o.y, region, region);
    // Only sets the rectangle; the caller turns the scissor test on and off.
    if (scissor) glScissor(o.x, o.y, region, region);
}

bool is_shader(const engine::Material* material, std::string_view shader) { return material && material->shader() == shader; }

/// A copy onto one cube face of `source`, as the probe's encoding camera draws it.
bool is_face_copy(const engine::RenderRequest& r, const engine::RenderTexture* source, int size) {
    if (r.kind != engine::RenderRequestKind::CubeFaces || !r.target || !r.target->is_cube() || !r.overlay) return false;
    // Exactly one face: mask 4 (face 2) passes, while 0 and 6 (two faces) do not.
    if (!std::has_single_bit(static_cast<unsigned>(r.face_mask)) || r.face_mask >= (1 << engine::kCubeFaceCount)) return false;
    // A `size` of 0 accepts a cube of any size.
    if (size > 0 && r.target->width() != size) return false;
    const engine::Material* m = r.overlay->material.get();
    // The probe's own shaders do more than copy, so an overlay drawn with one of them does not
    // count.
    if (!m || is_shader(m, "cubemap_encode") || is_shader(m, "cubemap_blur") || is_shader(m, "cubemap_shadow")) return false;
    return m->get_render_texture(engine::Material::kMainTexture).get() == source;
}

// A camera drawn to a square flat target with no overlay material, since an overlay would change
// the image after the view.
bool is_view(const engine::RenderRequest& r) {
    return r.kind == engine::RenderRequestKind::Camera && r.target && !r.target->is_cube() &&
           r.target->width() == r.target->height() && !(r.overlay && r.overlay->material);
}

bool is_pass(const engine::RenderRequest& r, const engine::RenderTexture* source, std::string_view shader) {
    return r.kind == engine::RenderRequestKind::Blit && r.source.get() == source && r.target &&
           is_shader(r.material.get(), shader);
}

// Both ends are included, so a span holds high - low + 1 texels.
struct Span {
    int low = 0, high = 0;
};

/// Texels of a blur image `image` across that the inset copy onto a face `face` across reads.
Span inset_copy_reads(int image, int face, float inset) {
    // Half a face pixel's step in the source: the outermost samples lie at pixel centres, that far
    // inside the inset edge.
    const float half_pixel = (1.0f - 2.0f * inset) * 0.5f / static_cast<float>(face);
    const float first = (inset + half_pixel) * static_cast<float>(image) - 0.5f;
    const float last = (1.0f - inset - half_pixel) * static_cast<float>(image) - 0.5f;
    // A filtered read takes the texel at the floor and the one after it. An image 128 across
    // copied to a face 64 across with an inset of 0.25 samples from 32.0 to 95.0, so it reads
    // texels 32 to 96.
    return {std::clamp(static_cast<int>(std::floor(first)), 0, image - 1),
            std::clamp(static_cast<int>(std::floor(last)) + 1, 0, image - 1)};
}

}  // namespace

// The blur and the final copy take their settings from the first chain alone, so those must agree,
// as must all targets. `shaded` may differ, because draw_face_steps() passes it for each chain.
bool ProbeFaceRenderer::Chain::batches_with(const Chain& o) const {
    const auto same_target = [](const engine::RenderRequest* a, const engine::RenderRequest* b) {
        return a->target == b->target;
    };
    return same_target(view, o.view) && same_target(plain, o.plain) && same_target(encode, o.encode) &&
           same_target(hdr, o.hdr) && same_target(cube_view, o.cube_view) && same_target(blur_encode, o.blur_encode) &&
           same_target(blur_copy, o.blur_copy) && encode->pass == o.encode->pass &&
           blur_encode->pass == o.blur_encode->pass && blur_copy->overlay->pass == o.blur_copy->overlay->pass &&
           blur_copy->overlay->inset == o.blur_copy->overlay->inset && blur_count == o.blur_count && blurs == o.blurs;
}

// Neither list outgrows its reserve: draw() stops at one chain a face, and match() refuses more
// than kMaxBlurSteps steps.
ProbeFaceRenderer::ProbeFaceRenderer(RenderTargetRenderer& targets, const ProbePasses& passes)
    : targets_(targets), passes_(passes) {
    chains_.reserve(engine::kCubeFaceCount);
    blur_plan_.reserve(kMaxBlurSteps);
}

// Deletes GL objects, so the context must still be current here.
ProbeFaceRenderer::~ProbeFaceRenderer() {
    for (Scratch& s : scratch_)
        for (Atlas* a : {&s.faces, &s.coded, &s.blur[0], &s.blur[1], &s.blurred}) release(*a);
}

// Takes the requests strictly in order: view, an optional shadow pass, plain copy, encode, copy of
// the encoded image, second view, blur steps, encode, last copy. The first one that does not fit
// ends the match, leaving `c` half filled, so it may be read only when this returns true.
bool ProbeFaceRenderer::match(const std::vector<engine::RenderRequest>& requests, std::size_t first, Chain& c) {
    std::size_t i = first;
    // Null past the end of the list, so a run that is cut short fails its next test.
    const auto next = [&]() -> const engine::RenderRequest* { return i < requests.size() ? &requests[i++] : nullptr; };
    c = Chain{};
    c.view = next();
    if (!c.view || !is_view(*c.view)) return false;
    const engine::RenderTexture* image = c.view->target.get();
    const int size = image->width();
    // The shadow pass writes back into the view's own image. It is optional, so it is looked at
    // before being taken.
    if (i < requests.size() && is_pass(requests[i], image, "cubemap_shadow") && requests[i].target.get() == image) {
        c.shaded = true;
        ++i;
    }
    // Pass 0, no inset and equal sizes make this a texel-for-texel copy, which draw() can replace
    // with a framebuffer copy.
    c.plain = next();
    if (!c.plain || !is_face_copy(*c.plain, image, size) || c.plain->overlay->pass != 0 || c.plain->overlay->inset != 0.0f)
        return false;
    // The mask has one bit, so its trailing zeros give the face: mask 4 is face 2.
    c.face = std::countr_zero(static_cast<unsigned>(c.plain->face_mask));
    c.encode = next();
    // The encoded image must be a separate flat texture of the same size, because the plain and
    // encoded results are written side by side in one pass.
    if (!c.encode || !is_pass(*c.encode, image, "cubemap_encode") || c.encode->target.get() == image ||
        c.encode->target->is_cube() || c.encode->target->width() != size || c.encode->target->height() != size)
        return false;
    c.hdr = next();
    if (!c.hdr || !is_face_copy(*c.hdr, c.encode->target.get(), size) || c.hdr->face_mask != c.plain->face_mask ||
        c.hdr->overlay->pass != 0 || c.hdr->overlay->inset != 0.0f)
        return false;
    c.cube_view = next();
    if (!c.cube_view || !is_view(*c.cube_view)) return false;
    const engine::RenderTexture* blur_image = c.cube_view->target.get();
    // The second view has to have an image of its own, apart from the first view's and its encoded
    // copy.
    if (blur_image == image || blur_image == c.encode->target.get()) return false;
    while (i < requests.size() && is_pass(requests[i], blur_image, "cubemap_blur") &&
           requests[i].target.get() == blur_image && (requests[i].pass == 0 || requests[i].pass == 1)) {
        // One step too many refuses the whole chain, as leaving steps out would change the
        // picture.
        if (c.blur_count == kMaxBlurSteps) return false;
        // "blurSize" is the spacing in the blur image's texture units.
        const float spacing = requests[i].material->get_float("blurSize", 0.0f) * static_cast<float>(blur_image->width());
        // The spacing is kept in texels: a "blurSize" of 1/128 on an image 128 across is 1.
        c.blurs[static_cast<std::size_t>(c.blur_count++)] = {requests[i].pass, spacing};
        ++i;
    }
    c.blur_encode = next();
    if (!c.blur_encode || !is_pass(*c.blur_encode, blur_image, "cubemap_encode") ||
        c.blur_encode->target.get() == blur_image || c.blur_encode->target->is_cube() ||
        c.blur_encode->target->width() != blur_image->width() || c.blur_encode->target->height() != blur_image->height())
        return false;
    c.blur_copy = next();
    // The last cube may differ in size from the blur image, hence the 0. The inset test is written
    // as a negated range so that a NaN fails too, and an inset below one half leaves some of the
    // image to copy.
    if (!c.blur_copy || !is_face_copy(*c.blur_copy, c.blur_encode->target.get(), 0) ||
        c.blur_copy->face_mask != c.plain->face_mask || c.blur_copy->overlay->pass > 1 ||
        !(c.blur_copy->overlay->inset >= 0.0f && c.blur_copy->overlay->inset < 0.5f))
        return false;
    // Counts the optional requests too, so draw() knows where the next chain would begin.
    c.length = i - first;
    return true;
}

// Returns how many requests, from `first` on, it has drawn; 0 means that none were, and they are
// left to the caller.
std::size_t ProbeFaceRenderer::draw(const std::vector<engine::RenderRequest>& requests, std::size_t first,
                                    const RenderTargetRenderer::DrawView& draw_view) {
    chains_.clear();
    std::size_t spanned = 0;
    unsigned faces = 0;
    Chain chain;
    while (chains_.size() < static_cast<std::size_t>(engine::kCubeFaceCount) && match(requests, first + spanned, chain)) {
        // Comparing with the first chain is enough, as each one already taken agreed with it.
        if (!chains_.empty() && !chain.batches_with(chains_.front())) break;
        if (faces & (1u << chain.face)) break;  // a face twice: the second sees the first
        faces |= 1u << chain.face;
        spanned += chain.length;
        chains_.push_back(chain);
    }
    if (chains_.empty()) return 0;

    // Sizes, inset and blur steps are the same in every chain, so the first stands for all.
    const Chain& c = chains_.front();
    const int image = c.cube_view->target->width();
    const Span reads = inset_copy_reads(image, c.blur_copy->target->width(), c.blur_copy->overlay->inset);
    // The blur runs over the whole span; only its middle, the copy's texels, comes out right.
    const int reach = plan_blur(c, image, reads.low, reads.high);
    // Reads of 32 to 96 with a reach of 10 give texels 22 to 106, a region 85 across. Where the
    // span is cut at the image's edge, the region's edge is the image's edge too, so clamping
    // there gives the same result.
    const int low = std::max(reads.low - reach, 0), high = std::min(reads.high + reach, image - 1);

    // The cubes' textures first: making one binds a framebuffer of its own.
    const unsigned plain_cube = targets_.texture(c.plain->target);
    const unsigned hdr_cube = targets_.texture(c.hdr->target);
    const unsigned blur_cube = targets_.texture(c.blur_copy->target);
    // May make atlases, which binds framebuffers, so it comes before the first drawing step.
    const Scratch& s = scratch_for(c, high - low + 1);

    draw_views(s, draw_view);
    draw_face_steps(s);
    // Colour 0 of the coded atlas holds the encoded face and colour 1 the plain one.
    copy_to_faces(s.coded, 0, hdr_cube);
    copy_to_faces(s.coded, 1, plain_cube);
    draw_cube_views(s, low, draw_view);
    draw_blurred_faces(s, draw_blur(s), low, high);
    copy_to_faces(s.blurred, 0, blur_cube);
    return spanned;
}

// Each view is sent to the driver's raster threads as soon as it is drawn: they fill its
// pixels while this thread works out the next view's vertices.
void ProbeFaceRenderer::draw_views(const Scratch& s, const RenderTargetRenderer::DrawView& draw_view) const {
    glBindFramebuffer(GL_FRAMEBUFFER, s.faces.fbo);
    glEnable(GL_SCISSOR_TEST);
    for (std::size_t k = 0; k < chains_.size(); ++k) {
        // A clear ignores the viewport; the scissor stops one made for this view from wiping the
        // regions drawn before it.
        set_region(k, s.face_size, true);
        draw_view(chains_[k].view->view, s.face_size);
        glFlush();
    }
    // The passes that follow set only a viewport, and the last view's scissor rectangle would cut
    // them off.
    glDisable(GL_SCISSOR_TEST);
}

// Shadow, plain copy and encode read the same texel of the face's image: one pass, two
// targets. Both are written turned upside down, as a cube face stores them.
void ProbeFaceRenderer::draw_face_steps(const Scratch& s) const {
    glBindFramebuffer(GL_FRAMEBUFFER, s.coded.fbo);
    const float size = static_cast<float>(s.face_size);
    for (std::size_t k = 0; k < chains_.size(); ++k) {
        set_region(k, s.face_size, false);
        // Region k is read and region k is written, in atlases with the same layout, so texels
        // line up one to one.
        passes_.draw(s.faces.color[0], {.mode = ProbePassMode::FaceSteps,
                                        .encode_pass = chains_[k].encode->pass,
                                        .shade = chains_[k].shaded,
                                        .flip_v = true,
                                        .source_rect = region_rect(k, s.face_size),
                                        .source_texels = {size, size}});
    }
}

// The cube view is drawn as the whole blur image would be, its viewport placed so that the
// span of it the blur needs falls on the face's region; the scissor keeps the rest out.
void ProbeFaceRenderer::draw_cube_views(const Scratch& s, int low, const RenderTargetRenderer::DrawView& draw_view) const {
    glBindFramebuffer(GL_FRAMEBUFFER, s.blur[0].fbo);
    glEnable(GL_SCISSOR_TEST);
    for (std::size_t k = 0; k < chains_.size(); ++k) {
        const int image = chains_[k].cube_view->target->width();
        const glm::ivec2 o = region_origin(k, s.blur_region);
        // With `low` 22 and regions 85 across, region 1 puts its viewport at x = 63, so image
        // texel 22 lands on 85, the region's first column. The viewport may start below zero.
        glViewport(o.x - low, o.y - low, image, image);
        glScissor(o.x, o.y, s.blur_region, s.blur_region);
        // The view is told the whole image's size, not the region's, because that is the size its
        // viewport has.
        draw_view(chains_[k].cube_view->view, image);
    }
    glDisable(GL_SCISSOR_TEST);
}

// Steps one after the other, each clamped at the image's edge, or the steps of each axis
// folded into one pass (the two axes' blurs commute): the same wherever no step's reads
// reach the edge.
int ProbeFaceRenderer::plan_blur(const Chain& c, int image, int first_read, int last_read) {
    blur_plan_.clear();
    int stepwise = 0;
    for (int i = 0; i < c.blur_count; ++i) {
        const BlurStep& step = c.blurs[static_cast<std::size_t>(i)];
        const BlurPass& p = blur_plan_.emplace_back(BlurPass{step.pass, blur_step_kernel(step.spacing)});
        // Each step reads what the one before wrote, so their reaches add up: 3 and then 5 need 8
        // texels of margin. Steps on both axes are summed, which is at least what either axis
        // needs.
        stepwise += p.kernel.reach;
    }
    // Near the edge the order of clamping matters, so the separate steps stay in the plan. For
    // reads of 32 to 96 in an image 128 across, a reach of 31 ends on texel 127 and may fold,
    // while 32 may not.
    if (first_read - stepwise < 0 || last_read + stepwise > image - 1) return stepwise;
    std::array<std::array<float, kMaxBlurSteps>, 2> axes{};
    std::array<std::size_t, 2> counts{};
    for (int i = 0; i < c.blur_count; ++i) {
        const BlurStep& step = c.blurs[static_cast<std::size_t>(i)];
        // match() lets through only passes 0 and 1, so this index stays within the two axes.
        const auto axis = static_cast<std::size_t>(step.pass);
        axes[axis][counts[axis]++] = step.spacing;
    }
    std::array<BlurPass, 2> folded;
    int reach = 0;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        folded[axis].pass = static_cast<int>(axis);
        // The plan still holds the separate steps at this point, so giving up here leaves a usable
        // plan and its matching reach.
        if (!fold_blur_steps(std::span(axes[axis].data(), counts[axis]), folded[axis].kernel)) return stepwise;
        // The larger, not the sum: each folded pass widens the reads along its own axis only, and
        // the span has the same margin on both. Reaches of 10 and 6 need 10.
        reach = std::max(reach, folded[axis].kernel.reach);
    }
    blur_plan_.clear();
    for (std::size_t axis = 0; axis < 2; ++axis)
        if (counts[axis] > 0) blur_plan_.push_back(folded[axis]);
    return reach;
}

// Swaps the two blur atlases after each pass, since a pass cannot read the texture it is writing.
// An empty plan returns the first atlas, the second views as drawn; one pass ends in the second
// atlas and two end back in the first.
const ProbeFaceRenderer::Atlas& ProbeFaceRenderer::draw_blur(const Scratch& s) const {
    const float region = static_cast<float>(s.blur_region);
    int from = 0;
    for (const BlurPass& b : blur_plan_) {
        glBindFramebuffer(GL_FRAMEBUFFER, s.blur[1 - from].fbo);
        for (std::size_t k = 0; k < chains_.size(); ++k) {
            set_region(k, s.blur_region, false);
            // Every chain goes through one pass before the next begins, and the kernel pointer
            // stays good because the plan does not change while it runs.
            passes_.draw(s.blur[from].color[0], {.mode = ProbePassMode::Blur,
                                                 .pass = b.pass,
                                                 .source_rect = region_rect(k, s.blur_region),
                                                 .source_texels = {region, region},
                                                 .kernel = &b.kernel});
        }
        from = 1 - from;
    }
    return s.blur[from];
}

void ProbeFaceRenderer::draw_blurred_faces(const Scratch& s, const Atlas& blurred, int low, int high) const {
    glBindFramebuffer(GL_FRAMEBUFFER, s.blurred.fbo);
    const Chain& c = chains_.front();
    const float image = static_cast<float>(c.cube_view->target->width());
    for (std::size_t k = 0; k < chains_.size(); ++k) {
        set_region(k, s.blur_face, false);
        const glm::ivec2 o = region_origin(k, s.blur_region);
        // Coordinates are worked out as if the whole blur image were there, which keeps the inset
        // right; the offset then moves them into the atlas. With `low` 22 and regions 85 across,
        // region 1 has an x offset of 63, taking image texel 22 to 85. The box is in image texels
        // and marks the span that was really drawn.
        passes_.draw(blurred.color[0],
                     {.mode = ProbePassMode::EncodedCopy,
                      .pass = c.blur_copy->overlay->pass,
                      .encode_pass = c.blur_encode->pass,
                      .inset = c.blur_copy->overlay->inset,
                      .flip_v = true,
                      .source_texels = {image, image},
                      .fetch_offset = {static_cast<float>(o.x - low), static_cast<float>(o.y - low)},
                      .fetch_box = {static_cast<float>(low), static_cast<float>(low), static_cast<float>(high),
                                    static_cast<float>(high)}});
    }
}

// The atlas region must be as wide as the cube's face. match() ensures this for the first two
// cubes, and the blurred atlas is made to the last cube's width.
void ProbeFaceRenderer::copy_to_faces(const Atlas& atlas, int color, unsigned cube) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, atlas.fbo);
    glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + color));
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    for (std::size_t k = 0; k < chains_.size(); ++k) {
        const glm::ivec2 o = region_origin(k, atlas.region);
        // GL numbers the six face targets in a row from positive X, so adding the face index picks
        // the target. Only mip level 0 is written.
        glCopyTexSubImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + chains_[k].face), 0, 0, 0, o.x, o.y,
                            atlas.region, atlas.region);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // The read buffer is part of the atlas framebuffer's state, so it is put back for the next
    // reader.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Atlases are kept for each set of sizes and formats and are freed only by the destructor. The
// blur region's width is part of the key, so a new inset or blur reach can add another set.
ProbeFaceRenderer::Scratch& ProbeFaceRenderer::scratch_for(const Chain& c, int blur_region) {
    const int face_size = c.view->target->width();
    const int blur_face = c.blur_copy->target->width();
    const engine::RenderTextureFormat image_format = c.view->target->format();
    const engine::RenderTextureFormat blur_format = c.cube_view->target->format();
    for (Scratch& s : scratch_)
        if (s.face_size == face_size && s.blur_region == blur_region && s.blur_face == blur_face &&
            s.image_format == image_format && s.blur_format == blur_format)
            return s;
    Scratch s;
    s.face_size = face_size;
    s.blur_region = blur_region;
    s.blur_face = blur_face;
    s.image_format = image_format;
    s.blur_format = blur_format;
    // Only the atlases that views are drawn into, this one and the first blur atlas, get a depth
    // buffer; the others take flat passes.
    s.faces = make_atlas(face_size, image_format, 1, true);
    // Two colours, so that one pass can write the encoded and the plain face together.
    s.coded = make_atlas(face_size, engine::RenderTextureFormat::ARGB32, 2, false);
    s.blur[0] = make_atlas(blur_region, blur_format, 1, true);
    s.blur[1] = make_atlas(blur_region, blur_format, 1, false);
    s.blurred = make_atlas(blur_face, engine::RenderTextureFormat::ARGB32, 1, false);
    scratch_.push_back(s);
    return scratch_.back();
}

// Leaves the new framebuffer bound, so callers must bind their own afterwards.
ProbeFaceRenderer::Atlas ProbeFaceRenderer::make_atlas(int region, engine::RenderTextureFormat format, int colors,
                                                       bool depth) {
    Atlas a;
    a.region = region;
    const int width = kAtlasColumns * region, height = kAtlasRows * region;
    glGenFramebuffers(1, &a.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, a.fbo);
    GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    for (int i = 0; i < colors; ++i) {
        a.color[i] = RenderTargetRenderer::make_texture(width, height, format);
        glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, a.color[i], 0);
    }
    // A new framebuffer writes to colour 0 only; without this call a second colour would stay
    // empty.
    glDrawBuffers(colors, buffers);
    if (depth) {
        glGenRenderbuffers(1, &a.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, a.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, a.depth);
    }
    return a;
}

// GL ignores the name 0 in these calls, so one function serves atlases with or without a second
// colour or a depth buffer.
void ProbeFaceRenderer::release(Atlas& a) {
    glDeleteFramebuffers(1, &a.fbo);
    glDeleteTextures(2, a.color);
    glDeleteRenderbuffers(1, &a.depth);
    a = Atlas{};
}

}  // namespace app
