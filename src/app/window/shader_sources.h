#pragma once

#include <span>
#include <string>
#include <string_view>

namespace app {

/// A shader program's two stages as written in `shaders/`, without the version line that
/// the build's GL profile decides.
struct ShaderSources {
    std::string_view vertex;
    std::string_view fragment;
    /// Vertex outputs written, interleaved in this order, into a bound transform feedback
    /// buffer; none for a program that only draws.
    std::span<const char* const> captured = {};
};

/// The scene's lit surfaces, the terrain, the sun's shadow casters and the sky.
[[nodiscard]] ShaderSources lit_shader_sources();
[[nodiscard]] ShaderSources terrain_shader_sources();
[[nodiscard]] ShaderSources shadow_shader_sources();
/// The casters' depth-only fragment stage: any vertex shader that feeds the lit one's
/// outputs (a skinned one, say) links with it into a shadow caster program.
[[nodiscard]] std::string_view shadow_fragment_source();
[[nodiscard]] ShaderSources sky_shader_sources();
/// The smaller scene filtered up over the whole frame.
[[nodiscard]] ShaderSources stretch_shader_sources();
/// Bends skinned models into world space, its outputs ("s_position", "s_normal") captured
/// into a buffer: the skinning vertex stage with the casters' empty fragment stage (a GL ES
/// program links only with both).
[[nodiscard]] ShaderSources skinned_shader_sources();

/// The reflection probe's passes over a render target, each one full-view triangle: the
/// copy onto a cube face, the high-dynamic-range encode, the separable blur, the shadow, and
/// the point-wise steps of a face folded into one; `#define PROBE_MODE` picks one (else the
/// copy).
[[nodiscard]] ShaderSources cubemap_pass_sources();
/// Scene materials drawn by the effect renderers: the probe's cube, surfaces that mirror
/// the global cubemaps, car paint, glowing surfaces and fog volumes.
[[nodiscard]] ShaderSources cubemap_cube_sources();
[[nodiscard]] ShaderSources reflective_sources();
[[nodiscard]] ShaderSources car_paint_sources();
[[nodiscard]] ShaderSources illumination_sources();
[[nodiscard]] ShaderSources fog_volume_sources();

/// The version line and default precisions of this build's profile: desktop GLSL 3.30
/// core, or GLSL ES 3.00 when built with DINOHUNT_GLES.
[[nodiscard]] std::string_view shader_profile();

/// The lighting shared by the lit surfaces (sun, shadow map, point lights, fog), compiled
/// after the profile and before every fragment stage.
[[nodiscard]] std::string_view lighting_library();

/// The version string the UI library's GL backend takes for its own shaders.
[[nodiscard]] const char* ui_shader_version();

}  // namespace app
