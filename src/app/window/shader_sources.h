#pragma once

#include <string>
#include <string_view>

namespace app {

/// A shader program's two stages as written in `shaders/`, without the version line that
/// the build's GL profile decides.
struct ShaderSources {
    std::string_view vertex;
    std::string_view fragment;
};

/// The scene's lit surfaces and the sky.
[[nodiscard]] ShaderSources lit_shader_sources();
[[nodiscard]] ShaderSources sky_shader_sources();
/// Skinned and rigid models: their own vertex stage, the lit surfaces' fragment stage.
[[nodiscard]] ShaderSources skinned_shader_sources();

/// The version line and default precisions of this build's profile: desktop GLSL 3.30
/// core, or GLSL ES 3.00 when built with DINOHUNT_GLES.
[[nodiscard]] std::string_view shader_profile();

/// The version string the UI library's GL backend takes for its own shaders.
[[nodiscard]] const char* ui_shader_version();

}  // namespace app
