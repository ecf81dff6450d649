/*
 * Builds one program per pass mode from a single shader source, told apart by the PROBE_MODE
 * define. A pass is then one triangle over whatever framebuffer and viewport the caller has bound.
 * Depth test, depth writes, culling and blending are left off, so a caller that goes on to draw a
 * scene must turn them back on.
 */
#include "app/window/probe_passes.h"

#include "app/window/gl_api.h"

#include "app/window/gl_program.h"
#include "app/window/shader_sources.h"

#include <string>

namespace app {

std::unique_ptr<ProbePasses> ProbePasses::create(std::string& error) {
    std::unique_ptr<ProbePasses> p(new ProbePasses);
    for (int mode = 0; mode < kModes; ++mode) {
        const std::string defines = "#define PROBE_MODE " + std::to_string(mode) + "\n";
        // The index has to equal the ProbePassMode value, since draw() casts the mode to pick its
        // program.
        auto& program = p->programs_[mode];
        program = make_program(cubemap_pass_sources(), "cubemap pass " + std::to_string(mode), error, defines);
        if (!program) return nullptr;
    }
    glGenVertexArrays(1, &p->empty_vao_);
    return p;
}

ProbePasses::~ProbePasses() {
    if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
}

void ProbePasses::draw(unsigned source, const ProbePass& pass) const {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const GlProgram& p = *programs_[static_cast<int>(pass.mode)];
    p.use();
    p.set("u_main", 0);
    p.set("u_pass", pass.pass);
    p.set("u_encode_pass", pass.encode_pass);
    p.set("u_shade", pass.shade ? 1 : 0);
    p.set("u_inset", pass.inset);
    p.set("u_flip_v", pass.flip_v ? 1 : 0);
    p.set("u_source_rect", pass.source_rect);
    p.set("u_source_texels", pass.source_texels);
    p.set("u_fetch_offset", pass.fetch_offset);
    p.set("u_fetch_box", pass.fetch_box);
    // Without a kernel the program keeps the reads it was last given; with one, just the first
    // `reads` entries are uploaded.
    if (pass.kernel) {
        p.set("u_reads", pass.kernel->reads);
        p.set("u_read_offsets", pass.kernel->offsets, pass.kernel->reads);
        p.set("u_read_weights", pass.kernel->weights, pass.kernel->reads);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glBindVertexArray(empty_vao_);
    // No attributes are fed in, so the corners can only come from the vertex index.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace app
