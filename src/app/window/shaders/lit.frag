in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
out vec4 frag;
uniform vec4 u_color;
uniform int u_lit;
uniform int u_has_texture;
uniform sampler2D u_texture;
uniform vec3 u_ambient;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform int u_point_count;
uniform vec3 u_point_position[4];
uniform vec3 u_point_color[4];
uniform float u_point_range[4];
void main() {
    vec4 base = u_color * v_color;
    if (u_has_texture == 1) base *= texture(u_texture, v_uv);
    if (u_lit == 0) { frag = base; return; }
    vec3 n = normalize(v_normal);
    // Half-Lambert keeps the unlit side readable without shadows.
    float sun = max(dot(n, -u_sun_direction), 0.0) * 0.8 + 0.2 * (0.5 + 0.5 * dot(n, -u_sun_direction));
    vec3 light = u_ambient + u_sun_color * sun;
    for (int i = 0; i < u_point_count; ++i) {
        vec3 to = u_point_position[i] - v_world;
        float d = length(to);
        float fall = clamp(1.0 - d / max(u_point_range[i], 0.001), 0.0, 1.0);
        light += u_point_color[i] * max(dot(n, to / max(d, 0.0001)), 0.0) * fall * fall;
    }
    frag = vec4(base.rgb * light, base.a);
}
