// Two-tone car paint: "_Color" facing the viewer, "_BackColor" toward the edges, under a
// clear coat that mirrors the "_Cube" reflection cubemap.
in vec3 v_world;
in vec3 v_normal;
in vec3 v_view;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform vec4 u_color;
uniform vec4 u_back_color;
uniform samplerCube u_cube;
void main() {
    vec3 n = normalize(v_normal);
    vec3 to_eye = normalize(u_eye - v_world);
    float facing = max(dot(n, to_eye), 0.0);
    vec3 paint = mix(u_back_color.rgb, u_color.rgb, pow(facing, 1.5));
    float sun = max(dot(n, -u_sun_direction), 0.0);
    vec3 h = normalize(to_eye - u_sun_direction);
    float gloss = pow(max(dot(n, h), 0.0), 80.0);
    vec3 lit = paint * (u_ambient + u_sun_color * sun) + u_sun_color * gloss;
    vec3 env = texture(u_cube, reflect(-to_eye, n)).rgb;
    float coat = 0.08 + 0.6 * pow(1.0 - facing, 4.0);
    frag = vec4(mix(lit, env, coat), 1.0);
}
