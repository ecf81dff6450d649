#pragma once

#include <memory>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "app/window/probe_kernel.h"

namespace app {

class GlProgram;

/// What a reflection probe's pass does to the image it reads (shaders/cubemap_pass.frag).
enum class ProbePassMode {
    Copy = 0,
    Encode = 1,
    /// Along the axis `pass` names, by `kernel`.
    Blur = 2,
    Shadow = 3,
    /// Shadow (when `shade`), encode into draw buffer 0 and the plain colour into buffer 1.
    FaceSteps = 4,
    /// A copy of the encoded image read from the image before encoding.
    EncodedCopy = 5,
};

/// One pass's settings; the defaults read the whole of a source texture.
struct ProbePass {
    ProbePassMode mode = ProbePassMode::Copy;
    /// Copy and EncodedCopy: 1 turns the image half a turn. Blur: 0 across, 1 down.
    int pass = 0;
    /// 0 gamma, 1 linear colour space.
    int encode_pass = 0;
    bool shade = false;
    /// Texture coordinates run from `inset` to 1 − `inset` over the view.
    float inset = 0.0f;
    /// Turns the image upside down (a cube face stores its rows top first).
    bool flip_v = false;
    /// Where the image lies in its texture (origin and size, texture units).
    glm::vec4 source_rect{0.0f, 0.0f, 1.0f, 1.0f};
    /// The image's size in texels.
    glm::vec2 source_texels{1.0f};
    /// EncodedCopy: image texel (x, y) is texture texel (x, y) + fetch_offset; reads stay
    /// within image texels fetch_box.xy to fetch_box.zw.
    glm::vec2 fetch_offset{0.0f};
    glm::vec4 fetch_box{0.0f};
    /// Blur: the kernel.
    const ProbeKernel* kernel = nullptr;
};

/// The reflection probe's pass program: one full-view triangle per pass into the bound
/// framebuffer's viewport. Needs the GL context for its life.
class ProbePasses {
public:
    /// Null with `error` filled ("WINDOW: ...") when the shader fails.
    [[nodiscard]] static std::unique_ptr<ProbePasses> create(std::string& error);
    ~ProbePasses();
    ProbePasses(const ProbePasses&) = delete;
    ProbePasses& operator=(const ProbePasses&) = delete;

    /// Draws `pass` reading `source` (a 2D texture) with depth test, culling and blending off;
    /// they stay off.
    void draw(unsigned source, const ProbePass& pass) const;

private:
    ProbePasses() = default;
    static constexpr int kModes = 6;
    std::unique_ptr<GlProgram> programs_[kModes];
    unsigned empty_vao_ = 0;
};

}  // namespace app
