// Packs a high-dynamic-range colour into 8-bit channels: rgb scaled by a shared multiplier
// kept in alpha (colour = rgb × a × 8). Pass 1 (linear colour space) stores the square root.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_main;
uniform int u_pass;
void main() {
    vec3 c = max(texture(u_main, v_uv).rgb, vec3(0.0));
    if (u_pass == 1) c = sqrt(c);
    c /= 8.0;
    float m = clamp(max(max(c.r, c.g), max(c.b, 1e-6)), 0.0, 1.0);
    m = ceil(m * 255.0) / 255.0;
    frag = vec4(clamp(c / m, 0.0, 1.0), m);
}
