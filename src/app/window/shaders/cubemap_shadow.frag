// The downward face of a reflection probe: darkens the ground right below the probe, where
// the object carrying it would shade it.
in vec2 v_uv;
out vec4 frag;
uniform sampler2D u_main;
void main() {
    vec4 c = texture(u_main, v_uv);
    float shade = mix(0.35, 1.0, smoothstep(0.05, 0.45, length(v_uv - vec2(0.5))));
    frag = vec4(c.rgb * shade, c.a);
}
