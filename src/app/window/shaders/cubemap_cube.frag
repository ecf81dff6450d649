// The reflection probe's cube, seen by its encoding camera for the blur: it shows the
// encoded cubemap re-projected. The view ray is taken into the cube's frame; the blurred
// quad later keeps only the middle 0.19 of this 45° view, which kSpread widens to a face.
in vec3 v_world;
in vec3 v_normal;
in vec3 v_view;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform samplerCube u_cube_static;
uniform mat3 u_cube_rotation;
const float kSpread = 12.71;
void main() {
    vec3 ray = vec3(v_view.xy * kSpread, v_view.z);
    vec4 e = texture(u_cube_static, transpose(u_cube_rotation) * ray);
    frag = vec4(e.rgb * e.a * 8.0, 1.0);
}
