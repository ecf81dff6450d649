// Separable Gaussian blur: pass 0 across, pass 1 down; u_blur_size is the tap spacing in
// texture units. The nine taps of the kernel are read as five: each outer pair of taps is
// one filtered read between them, at the pair's weighted offset with their summed weight.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_main;
uniform int u_pass;
uniform float u_blur_size;
void main() {
    vec2 step = u_pass == 0 ? vec2(u_blur_size, 0.0) : vec2(0.0, u_blur_size);
    vec2 near = step * 1.3846154;
    vec2 far = step * 3.2307692;
    frag = texture(u_main, v_uv) * 0.227027 + (texture(u_main, v_uv + near) + texture(u_main, v_uv - near)) * 0.3162162 +
           (texture(u_main, v_uv + far) + texture(u_main, v_uv - far)) * 0.0702703;
}
