/*
 * Draws meshes whose material names one of five effect shaders. create builds the programs,
 * begin_view stores the camera, the sun and the global cubemaps of a view, and draw picks a
 * program by shader name, fills its uniforms and issues the triangles. draw reads those stored
 * values, so begin_view has to run first for each view. Fog volumes are handed on to FogRenderer,
 * which sets its own uniforms and GL state.
 */
#include "app/window/effect_material_renderer.h"

#include "app/window/gl_api.h"

#include <glm/gtc/matrix_inverse.hpp>

#include "app/window/fog_renderer.h"
#include "app/window/gl_program.h"
#include "app/window/mesh_cache.h"
#include "app/window/render_target_renderer.h"
#include "app/window/shader_sources.h"

namespace app {

namespace {

// These must equal the strings of Material::shader(), as draws, see_through and draw all choose by
// them. The first four also label their programs in make_program.
constexpr std::string_view kReflective = "reflective";
constexpr std::string_view kCarPaint = "car_paint";
constexpr std::string_view kIllumination = "illumination";
constexpr std::string_view kProbeCube = "cubemap_cube";
constexpr std::string_view kFog = "volumetric_fog";

engine::vec4 rgba(const engine::Color& c) { return {c.r, c.g, c.b, c.a}; }
engine::vec3 rgb(const engine::Color& c, float scale = 1.0f) { return engine::vec3(c.r, c.g, c.b) * scale; }

// Ends on unit 0, so that a later bind which selects no unit does not replace the cubemap.
void bind_cube(int unit, unsigned texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace

std::unique_ptr<EffectMaterialRenderer> EffectMaterialRenderer::create(RenderTargetRenderer& targets,
                                                                       TextureId texture_id, std::string& error) {
    std::unique_ptr<EffectMaterialRenderer> r(new EffectMaterialRenderer(targets));
    // Holds a reference to the member, so the loop below fills the renderer's own pointers.
    struct Named {
        std::unique_ptr<GlProgram>& program;
        ShaderSources sources;
        std::string_view name;
    };
    const Named programs[] = {{r->reflective_, reflective_sources(), kReflective},
                              {r->car_paint_, car_paint_sources(), kCarPaint},
                              {r->illumination_, illumination_sources(), kIllumination},
                              {r->cube_, cubemap_cube_sources(), kProbeCube}};
    for (const Named& p : programs) {
        p.program = make_program(p.sources, p.name, error);
        // Returning here destroys `r` and with it the programs already built.
        if (!p.program) return nullptr;
    }
    r->fog_ = FogRenderer::create(std::move(texture_id), error);
    if (!r->fog_) return nullptr;
    return r;
}

EffectMaterialRenderer::EffectMaterialRenderer(RenderTargetRenderer& targets) : targets_(targets) {}

// Defined here because the header only declares the types its unique_ptrs own, and deleting them
// needs the full definitions.
EffectMaterialRenderer::~EffectMaterialRenderer() = default;

bool EffectMaterialRenderer::draws(const engine::Material& material) {
    const std::string& s = material.shader();
    return s == kReflective || s == kCarPaint || s == kIllumination || s == kProbeCube || s == kFog;
}

bool EffectMaterialRenderer::see_through(const engine::Material& material) { return material.shader() == kFog; }

// The first enabled directional light is the sun and further ones are ignored. Without one, the
// default colour of Sun stays and the direction comes from the skybox, or from a fixed vector if
// there is no skybox.
EffectMaterialRenderer::Sun EffectMaterialRenderer::sun_of(const engine::Graphics& graphics) {
    Sun sun;
    sun.ambient = rgb(graphics.ambient().color, graphics.ambient().intensity);
    for (const engine::Light* light : graphics.lights()) {
        if (!light->is_active_and_enabled() || light->type != engine::LightType::Directional) continue;
        sun.direction = glm::normalize(light->direction());
        sun.color = rgb(light->color, light->intensity);
        return sun;
    }
    engine::vec3 toward{0.3f, 0.8f, -0.4f};
    if (graphics.skybox()) {
        const engine::vec3 v(graphics.skybox()->get_vector("_SunDirection", {0.3f, 0.8f, -0.4f, 0.0f}));
        // A vector of almost no length cannot be normalised, so the fixed one is kept.
        if (glm::length(v) > 1e-5f) toward = v;
    }
    // The vector points towards the sun while Sun::direction runs the way the light travels: (0,
    // 1, 0) becomes (0, -1, 0).
    sun.direction = -glm::normalize(toward);
    return sun;
}

void EffectMaterialRenderer::begin_view(const engine::Graphics& graphics, const engine::ViewSnapshot& view) {
    view_ = view;
    sun_ = sun_of(graphics);
    cube_ldr_ = targets_.global_cube(graphics, "_Cube");
    cube_hdr_ = targets_.global_cube(graphics, "_CubeHDR");
    cube_blur_ = targets_.global_cube(graphics, "_CubeBlurHDR");
    fog_->begin_view(view);
}

void EffectMaterialRenderer::set_common(const GlProgram& p, const glm::mat4& model,
                                        const engine::Material& material) const {
    p.use();
    p.set("u_model", model);
    // The inverse transpose keeps normals perpendicular to a surface stretched unevenly: a scale
    // of (2, 1, 1) multiplies them by (0.5, 1, 1). The model matrix must be invertible.
    p.set("u_normal_matrix", glm::mat3(glm::inverseTranspose(model)));
    p.set("u_view", view_.view);
    p.set("u_view_projection", view_.projection * view_.view);
    p.set("u_eye", view_.position);
    p.set("u_ambient", sun_.ambient);
    p.set("u_sun_direction", sun_.direction);
    p.set("u_sun_color", sun_.color);
    p.set("u_color", rgba(material.color()));
}

void EffectMaterialRenderer::draw(const GpuMesh& gpu, const glm::mat4& model, const engine::Material& material) {
    const std::string& shader = material.shader();
    if (shader == kFog) {
        fog_->draw(gpu, model, material);
        return;
    }
    const GlProgram* program = nullptr;
    if (shader == kReflective) {
        program = reflective_.get();
        set_common(*program, model, material);
        program->set("u_reflectivity", material.get_float("_Reflectivity", 0.5f));
        program->set("u_roughness", material.get_float("_Roughness", 0.0f));
        // Sampler values are texture unit numbers and must match the units passed to bind_cube.
        program->set("u_cube_hdr", 1);
        program->set("u_cube_blur", 2);
        bind_cube(1, cube_hdr_);
        bind_cube(2, cube_blur_);
    } else if (shader == kCarPaint) {
        program = car_paint_.get();
        set_common(*program, model, material);
        // Without "_BackColor" both tones take the material's main colour.
        program->set("u_back_color", rgba(material.get_color("_BackColor", material.color())));
        program->set("u_cube", 1);
        bind_cube(1, cube_ldr_);
    } else if (shader == kIllumination) {
        program = illumination_.get();
        set_common(*program, model, material);
        // The defaults are black and an amount of 0, so a material that sets neither has no glow.
        program->set("u_illum_color", rgba(material.get_color("_IllumColor", {0.0f, 0.0f, 0.0f, 1.0f})));
        program->set("u_illum_amount", material.get_float("_IllumAmount", 0.0f));
    } else {
        // Any name not matched above ends here, so callers ask draws first, and a shader added
        // there needs its own branch in this chain.
        program = cube_.get();
        set_common(*program, model, material);
        // The cube's turn relative to the camera that looks at it, without its stretch.
        glm::mat3 turn(view_.view * model);
        // Each column is an axis of the cube in view space; dividing by its length removes the
        // scale, so (0, 3, 0) becomes (0, 1, 0). A scale of zero on an axis would leave nothing to
        // normalise.
        for (int i = 0; i < 3; ++i) turn[i] = glm::normalize(turn[i]);
        program->set("u_cube_rotation", turn);
        program->set("u_cube_static", 1);
        bind_cube(1, targets_.texture(material.get_render_texture("_CubeStatic")));
    }
    glBindVertexArray(gpu.vao);
    // The indices come from the element buffer recorded in the vertex array, so the null pointer
    // is an offset of 0 into it.
    glDrawElements(GL_TRIANGLES, gpu.index_count, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

}  // namespace app
