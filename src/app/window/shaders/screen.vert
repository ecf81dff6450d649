// One triangle covering the view; texture coordinates run from u_inset to 1 - u_inset.
// A cube face stores its rows top first (GL's cube convention), so u_flip_v turns the
// image over when it is drawn into one.
uniform float u_inset;
uniform int u_flip_v;
out vec2 v_uv;
void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec2 uv = corner * 0.5 + 0.5;
    if (u_flip_v == 1) uv.y = 1.0 - uv.y;
    v_uv = mix(vec2(u_inset), vec2(1.0 - u_inset), uv);
    gl_Position = vec4(corner, 0.0, 1.0);
}
