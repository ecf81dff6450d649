#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "app/window/probe_kernel.h"
#include "app/window/render_target_renderer.h"

namespace app {

class ProbePasses;

/// Carries out a reflection probe's face chains of one frame together. A chain is what the
/// probe asks for per face: the face's view into its image, perhaps the shadow over it; the
/// image copied onto a face of the plain cube; the image encoded, and that copied onto a face
/// of the encoded cube; the probe's cube seen into the blur image, blurred in place, encoded
/// and copied, inset, onto a face of the blurred cube. Step by step each is a render target
/// draw of its own, and on a software driver a draw into another target costs far more than
/// its pixels. Here each step is one target draw for all the frame's faces, in regions of
/// scratch atlases that are then copied onto the cubes; the point-wise steps are one draw;
/// and the blur covers only the part of the picture the inset copy reads.
///
/// The cubes get what the steps one by one give them, but that the face views see the
/// probe's cubes as they were before this frame's faces (a reflection in a reflection is a
/// frame late) and the blur sees all this frame's faces. The probe's intermediate targets are
/// not drawn into: nothing but the chain reads them. Needs the GL context for its life.
class ProbeFaceRenderer {
public:
    ProbeFaceRenderer(RenderTargetRenderer& targets, const ProbePasses& passes);
    ~ProbeFaceRenderer();
    ProbeFaceRenderer(const ProbeFaceRenderer&) = delete;
    ProbeFaceRenderer& operator=(const ProbeFaceRenderer&) = delete;

    /// Draws the face chains that begin at `first`, if any, and returns how many requests
    /// they spanned (0: no chain begins there).
    [[nodiscard]] std::size_t draw(const std::vector<engine::RenderRequest>& requests, std::size_t first,
                                   const RenderTargetRenderer::DrawView& draw_view);

private:
    static constexpr int kMaxBlurSteps = 8;
    struct BlurStep {
        int pass = 0;
        /// Tap spacing in texels.
        float spacing = 0.0f;
        bool operator==(const BlurStep&) const = default;
    };
    /// One blur pass over the atlas: a step, or all of an axis's steps folded.
    struct BlurPass {
        int pass = 0;
        ProbeKernel kernel;
    };
    /// One face's requests, in the order the probe makes them.
    struct Chain {
        int face = 0;
        std::size_t length = 0;
        bool shaded = false;
        const engine::RenderRequest* view = nullptr;
        const engine::RenderRequest* plain = nullptr;
        const engine::RenderRequest* encode = nullptr;
        const engine::RenderRequest* hdr = nullptr;
        const engine::RenderRequest* cube_view = nullptr;
        std::array<BlurStep, kMaxBlurSteps> blurs{};
        int blur_count = 0;
        const engine::RenderRequest* blur_encode = nullptr;
        const engine::RenderRequest* blur_copy = nullptr;
        /// Same targets and settings: the two can share draws.
        [[nodiscard]] bool batches_with(const Chain& other) const;
    };
    /// A scratch atlas: a 3 × 2 grid of square regions, one per face.
    struct Atlas {
        int region = 0;
        unsigned color[2] = {0, 0};
        unsigned depth = 0, fbo = 0;
    };
    /// The atlases for one probe's sizes and formats.
    struct Scratch {
        int face_size = 0, blur_region = 0, blur_face = 0;
        engine::RenderTextureFormat image_format{}, blur_format{};
        Atlas faces, coded, blur[2], blurred;
    };

    [[nodiscard]] static bool match(const std::vector<engine::RenderRequest>& requests, std::size_t first, Chain& chain);
    /// Plans the blur passes and returns how far from the texels it keeps they read.
    [[nodiscard]] int plan_blur(const Chain& chain, int image, int first_read, int last_read);
    [[nodiscard]] Scratch& scratch_for(const Chain& chain, int blur_region);
    [[nodiscard]] static Atlas make_atlas(int region, engine::RenderTextureFormat format, int colors, bool depth);
    static void release(Atlas& atlas);
    void draw_views(const Scratch& s, const RenderTargetRenderer::DrawView& draw_view) const;
    void draw_face_steps(const Scratch& s) const;
    void draw_cube_views(const Scratch& s, int low, const RenderTargetRenderer::DrawView& draw_view) const;
    /// Returns the atlas that holds the blurred pictures.
    [[nodiscard]] const Atlas& draw_blur(const Scratch& s) const;
    void draw_blurred_faces(const Scratch& s, const Atlas& blurred, int low, int high) const;
    /// Copies each chain's region of `atlas` (colour `color`) onto its face of `cube`.
    void copy_to_faces(const Atlas& atlas, int color, unsigned cube) const;

    RenderTargetRenderer& targets_;
    const ProbePasses& passes_;
    std::vector<Chain> chains_;
    std::vector<BlurPass> blur_plan_;
    std::vector<Scratch> scratch_;
};

}  // namespace app
