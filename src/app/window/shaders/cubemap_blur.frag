// Separable Gaussian blur: pass 0 across, pass 1 down; u_blur_size is the tap spacing in
// texture units.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_main;
uniform int u_pass;
uniform float u_blur_size;
void main() {
    vec2 step = u_pass == 0 ? vec2(u_blur_size, 0.0) : vec2(0.0, u_blur_size);
    float w[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
    vec4 sum = texture(u_main, v_uv) * w[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(u_main, v_uv + step * float(i)) * w[i];
        sum += texture(u_main, v_uv - step * float(i)) * w[i];
    }
    frag = sum;
}
